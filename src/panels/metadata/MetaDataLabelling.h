#pragma once
// Labelling cells from the user interface: the map's slider panel and context menu give the cells
// of the global selection "Selection" a label in a category, or add an empty category.
#include <QString>

#include <cstdint>

// The index of the first category (from 1 on) named exactly `name`; 0, the placeholder's index,
// when there is none.
int32_t findMetaDataCategory(const QString& name);

// Asks for a label and a colour and gives them to every cell of "Selection" in the named category,
// then rebuilds the category's cluster set. Cancelling either question labels nothing; a category
// that does not exist labels nothing.
void labelSelectionInMetaData(const QString& categoryName);

// Asks for the name of a new category (asking again while the name is taken) and appends it with
// every cell unlabelled. Returns the name; an empty string, and no category, when cancelled.
QString createMetaDataCategory();
