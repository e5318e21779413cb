#pragma once
// Direct access to the stored bfloat16 rows behind a list of points, for the statistics loops of
// the derived data: one pointer per point, resolved once before a loop instead of per value.
#include "PointRef.h"

#include <cstdint>
#include <vector>

// The dimension count of the data manager's merged header; 0 before the first file.
uint32_t mergedDimensionCount();

// Per point, its row in the data manager's containers, or null when the point's file or row does
// not exist or the row holds fewer than `columns` values. Callers leave null rows out.
std::vector<const uint16_t*> storedRows(const std::vector<PointRef>& points, uint64_t columns);
