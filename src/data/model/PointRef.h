#pragma once
// Reference to one data point: a row of one loaded file. Element of selections, cluster members,
// presets and link sets.
#include <cstdint>

struct PointRef
{
    int16_t file = 0; // index into the data manager's loaded files
    uint64_t row = 0; // row of that file's container
};

inline bool operator==(const PointRef& a, const PointRef& b)
{
    return a.file == b.file && a.row == b.row;
}

inline bool operator!=(const PointRef& a, const PointRef& b)
{
    return !(a == b);
}

// Order of the link sets: by file, then by row.
inline bool operator<(const PointRef& a, const PointRef& b)
{
    return a.file != b.file ? a.file < b.file : a.row < b.row;
}
