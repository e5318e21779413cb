#pragma once
// Point references written as (file, row) pairs in tests.
#include "data/model/PointRef.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

inline std::vector<PointRef> refs(std::initializer_list<std::pair<int, int>> items)
{
    std::vector<PointRef> out;
    for (const auto& item : items)
        out.push_back(PointRef{int16_t(item.first), uint64_t(item.second)});
    return out;
}
