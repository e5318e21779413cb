#pragma once
// The transform applied to values as they are stored in a container, and its application to one
// value or one stored row.
#include <cstddef>
#include <cstdint>
#include <vector>

struct ValueTransform
{
    enum Type : int32_t {
        None = 0,
        Log2PlusOne = 1,        // log2(x + 1)
        SquareRoot = 2,         // sqrt(x)
        Asinh = 3,              // asinh(x / cofactor)
        VarianceStabilizing = 4 // whole container only (applyTransform)
    };

    int32_t type = None;
    double cofactor = 0.0; // divisor of Asinh, ignored by the others
};

// Transforms one value and stores it as bfloat16 at `column` of `row`. Types outside 0..4 store
// nothing; VarianceStabilizing throws std::out_of_range. A column beyond the row is ignored.
void transformValue(uint16_t* row, size_t length, uint32_t column, float value,
                    const ValueTransform& transform);
template <class Allocator>
void transformValue(std::vector<uint16_t, Allocator>& row, uint32_t column, float value,
                    const ValueTransform& transform)
{
    transformValue(row.data(), row.size(), column, value, transform);
}

// Transforms the stored values of one row in place, optionally normalised to counts per million
// first. Zeros are never touched. VarianceStabilizing throws std::out_of_range.
void transformRow(uint16_t* row, size_t length, const ValueTransform& transform,
                  bool countsPerMillion);
template <class Allocator>
void transformRow(std::vector<uint16_t, Allocator>& row, const ValueTransform& transform,
                  bool countsPerMillion)
{
    transformRow(row.data(), row.size(), transform, countsPerMillion);
}

// v / sum × 10^6 in double, 0 when the sum is 0.
inline float countsPerMillion(double value, double sum)
{
    return static_cast<float>(sum != 0.0 ? value / sum * 1000000.0 : 0.0);
}
