/*
 * Encodes values as the bfloat16 patterns a container stores, transforming them on the way in or
 * later in place. Both entry points share one helper for types 1 to 3 and throw for type 4, which
 * needs statistics over whole columns.
 */
#include "data/model/ValueTransform.h"

#include "data/model/Bfloat16.h"

#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void throwInvalidType()
{
    throw std::out_of_range("invalid transform type");
}

// Applies types 1..3 to x; false when the type leaves the value as it is.
bool transformed(float x, const ValueTransform& transform, float& result)
{
    switch (transform.type) {
    case ValueTransform::Log2PlusOne:
        result = std::log2(x + 1.0f);
        return true;
    case ValueTransform::SquareRoot:
        result = std::sqrt(x);
        return true;
    case ValueTransform::Asinh:
        result = static_cast<float>(std::asinh(static_cast<double>(x) / transform.cofactor));
        return true;
    case ValueTransform::VarianceStabilizing:
        throwInvalidType();
    // None and unknown types end here, so callers test for None first when the plain value is
    // still to be stored.
    default:
        return false;
    }
}

} // namespace

void transformValue(uint16_t* row, size_t length, uint32_t column, float value,
                    const ValueTransform& transform)
{
    float result = value;
    if (transform.type != ValueTransform::None && !transformed(value, transform, result))
        return;
    if (column < length)
        floatToBfloat16(row[column], result);
}

void transformRow(uint16_t* row, size_t length, const ValueTransform& transform,
                  bool countsPerMillion)
{
    uint16_t* const end = row + length;
    // Checked before any value changes, so a throw leaves the row as it was.
    if (transform.type == ValueTransform::VarianceStabilizing)
        throwInvalidType();

    if (!countsPerMillion) {
        if (transform.type == ValueTransform::None)
            return;
        for (uint16_t* stored = row; stored != end; ++stored) {
            const float v = bfloat16ToFloat(*stored);
            float result;
            if (v != 0.0f && transformed(v, transform, result))
                floatToBfloat16(*stored, result);
        }
        return;
    }

    // The sum has to be complete before the second loop, which overwrites the values it is made
    // of.
    double sum = 0.0;
    for (const uint16_t* stored = row; stored != end; ++stored)
        sum += bfloat16ToFloat(*stored);
    for (uint16_t* stored = row; stored != end; ++stored) {
        const float v = bfloat16ToFloat(*stored);
        if (v == 0.0f)
            continue;
        // The qualifier reaches the function hidden by the flag of the same name. A 2 in a row
        // summing to 8 becomes 250000, which Log2PlusOne turns into about 17.93.
        float result = ::countsPerMillion(v, sum);
        if (transform.type != ValueTransform::None && !transformed(result, transform, result))
            continue;
        floatToBfloat16(*stored, result);
    }
}
