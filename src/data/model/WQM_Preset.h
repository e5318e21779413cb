#pragma once
// A named group of cells and markers of a built-in dataset, read from its "presets.txt". Presets
// form a hierarchy by level (0 is the root); each level below the root becomes one cluster set,
// and the t-SNE settings offer their dimensions as marker presets.
#include "data/model/PointRef.h"

#include <QString>

#include <cstdint>
#include <vector>

struct WQM_Preset
{
    // Also the name of the preset's point selection.
    QString name;
    // Dimension indices of the merged header; sorted ascending unless the preset is a leaf.
    std::vector<int32_t> dimensions;
    // Items of file 0.
    std::vector<PointRef> cells;
    int32_t level = 0;
    int32_t leaf = 0; // used as bool
    // "#" and six hexadecimal digits, or empty for a colour chosen by the hierarchy.
    QString colour;
};
