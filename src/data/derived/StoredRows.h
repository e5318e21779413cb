#pragma once
// Direct access to the stored bfloat16 rows behind a list of points, for the statistics loops of
// the derived data: one pointer per point, resolved once before a loop instead of per value.
#include "data/model/PointRef.h"

#include <cstdint>
#include <vector>

// The statistics loops read a block of neighbouring dimensions of every point per iteration, so a
// worker streams whole cache lines of each stored row instead of fetching a line per value.
constexpr uint32_t kValuesPerCacheLine = 32;

// The width of such blocks for a loop over `dimensions`: wide blocks cut the fetches of rows
// scattered in memory, at least four blocks per thread keep a dynamic schedule balanced. A
// multiple of kValuesPerCacheLine, at most 512.
uint32_t dimensionBlockWidth(uint32_t dimensions);

// True for the patterns of +0 and -0.
inline bool isStoredZero(uint16_t pattern)
{
    return (pattern & 0x7FFFu) == 0;
}

// True for the patterns of infinities and NaN.
inline bool isStoredNonFinite(uint16_t pattern)
{
    return (pattern & 0x7F80u) == 0x7F80u;
}

// The dimension count of the data manager's merged header; 0 before the first file.
uint32_t mergedDimensionCount();

// Per point, its row in the data manager's containers, or null when the point's file or row does
// not exist or the row holds fewer than `columns` values. Callers leave null rows out.
std::vector<const uint16_t*> storedRows(const std::vector<PointRef>& points, uint64_t columns);
