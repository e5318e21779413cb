#include "data/util/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

float roundToDecimals(double x, int n)
{
    // 10^|n| by repeated squaring.
    double base = 10.0;
    double p = 1.0;
    for (unsigned e = static_cast<unsigned>(std::abs(static_cast<long long>(n))); e != 0; e >>= 1) {
        if (e & 1u)
            p *= base;
        base *= base;
    }
    // Beyond double's range the arithmetic below would give inf / inf or 0 * inf (NaN): a value
    // has no digits left at so fine a place, and every finite value rounds to 0 at so coarse a one.
    if (std::isfinite(x) && !std::isfinite(p))
        return n >= 0 ? static_cast<float>(x) : 0.0f;
    const double scaled = n >= 0 ? x * p : x / p;
    if (std::isfinite(x) && !std::isfinite(scaled))
        return static_cast<float>(x);
    const double rounded = std::floor(scaled + 0.5);
    return static_cast<float>(n >= 0 ? rounded / p : rounded * p);
}

std::string doubleToFixedString(double x)
{
    // Locale-independent (Qt sets the C library's locale from the environment, so printf would
    // write a comma in many countries). Large enough for DBL_MAX in fixed notation.
    char buffer[400];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string floatToFixedString(float x)
{
    return doubleToFixedString(static_cast<double>(x));
}
