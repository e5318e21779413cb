#pragma once
// The 16-bit value format of the containers: the upper half of an IEEE-754 single, rounded to
// nearest with ties to even. Every place that stores a value goes through floatToBfloat16, so the
// same float always yields the same pattern.
#include <cstdint>
#include <cstring>

inline void floatToBfloat16(uint16_t& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint16_t upper = static_cast<uint16_t>(bits >> 16);
    const uint32_t exponent = bits & 0x7F800000u;
    if (exponent == 0) {
        // Subnormals are flushed to a zero of the same sign.
        out = upper & 0x8000u;
    } else if (exponent == 0x7F800000u) {
        // Infinity keeps its pattern; a NaN is made quiet so that dropping the lower half can
        // never turn it into an infinity.
        out = (bits & 0x007FFFFFu) == 0 ? upper : static_cast<uint16_t>(upper | 0x0040u);
    } else {
        // A carry out of the mantissa moves into the exponent, so values beyond the largest
        // finite bfloat16 become infinity.
        out = static_cast<uint16_t>((bits + 0x7FFFu + ((bits >> 16) & 1u)) >> 16);
    }
}

inline float bfloat16ToFloat(uint16_t pattern)
{
    const uint32_t bits = static_cast<uint32_t>(pattern) << 16;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
