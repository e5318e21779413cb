#pragma once
// A row view over several loaded files: row i is the item that points[i] names. The point
// renderer and the two-dimensional plot read their values through it.
#include "data/model/PointRef.h"

#include <cstdint>
#include <vector>

class WQM_DataManager;

class WQM_VirtualDataContainer
{
public:
    // The value of row i at `column`; 0 without an owner, and 0 after a message when i or the
    // point it names is out of range.
    float get(uint64_t i, uint32_t column) const;
    // True when row i's item has links to items of other files.
    bool isLinked(uint64_t i) const;

    WQM_DataManager* owner = nullptr; // not owned, may be null
    std::vector<PointRef> points;
    uint64_t count = 0; // kept by the view's users
};
