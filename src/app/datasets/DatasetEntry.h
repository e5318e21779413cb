#pragma once
// One entry of the built-in dataset list offered at start-up.
#include <QString>

struct DatasetEntry
{
    // The button text and the key by which the choice is recognised.
    QString name;
    // 1 single-species dataset, 2 multi-species comparison, 3 test data.
    int kind = 0;
    // HTML shown as the button's tool tip and What's This text.
    QString description;
};
