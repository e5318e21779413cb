#pragma once
// Helpers of the tests of the value containers and transforms.
#include "data/model/Bfloat16.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace valuefixture {

// The bfloat16 pattern a container stores for `value`.
inline uint16_t pattern(double value)
{
    uint16_t p;
    floatToBfloat16(p, static_cast<float>(value));
    return p;
}

// The message of the std::out_of_range that f() throws, so a test can tell which check fired.
template <class F> std::string outOfRangeMessage(F&& f)
{
    try {
        f();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "no std::out_of_range";
}

} // namespace valuefixture
