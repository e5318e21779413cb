/*
 * Turns seeds into repeatable random numbers and computes exp and log with fixed series.
 * streamSeed mixes a seed with two numbers, the result fills the state of a Xoshiro256, and its
 * uniform, below and normal draw from next(); normal also needs detLog. The functions reduce their
 * argument to a small range, sum a series from the highest term down and scale back. The order of
 * the operations is part of the result: rearranging a sum can change the last bits and so the
 * generated data.
 */
#include "DeterministicRandom.h"

#include <cmath>
#include <limits>

namespace scgen {

namespace {

// ln 2 split so that k * kLn2Hi is exact for |k| < 2^20.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kSqrtHalf = 0.70710678118654752440;

// Reciprocals 1/n for the series below; divisions would dominate their cost. Constant folding
// rounds them exactly as IEEE division does, so they are the same on every platform.
struct Reciprocals
{
    double value[24];
    constexpr Reciprocals() : value()
    {
        value[0] = 0.0;
        for (int n = 1; n < 24; ++n)
            value[n] = 1.0 / n;
    }
};
constexpr Reciprocals kInverse;

// 2 * atanh(s) for |s| <= 0.18, i.e. log((1 + s) / (1 - s)).
double twiceAtanh(double s)
{
    // Sums 1 + s2/3 + ... + s2^11/23 from the inside out. At |s| = 0.18 the first omitted term is
    // about 5e-20, far below double precision.
    const double s2 = s * s;
    double sum = kInverse.value[23];
    for (int k = 21; k >= 1; k -= 2)
        sum = kInverse.value[k] + s2 * sum;
    return 2.0 * s * sum;
}

} // namespace

std::uint64_t splitMix64(std::uint64_t& state)
{
    // The caller's state is advanced, so repeated calls give successive numbers.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t streamSeed(std::uint64_t seed, std::uint64_t purpose, std::uint64_t index)
{
    // Each number is mixed in fully before the next one enters, so swapping purpose and index
    // leads to a different seed.
    std::uint64_t state = seed;
    std::uint64_t mixed = splitMix64(state);
    state = mixed ^ (purpose * 0xD1B54A32D192ED03ULL);
    mixed = splitMix64(state);
    state = mixed ^ (index * 0xAEF17502108EF2D9ULL);
    return splitMix64(state);
}

Xoshiro256::Xoshiro256(std::uint64_t seed)
{
    // An all-zero state would stay zero forever. It cannot arise: splitMix64 maps four different
    // states to four different words.
    std::uint64_t state = seed;
    for (std::uint64_t& word : m_s)
        word = splitMix64(state);
}

double Xoshiro256::uniform()
{
    // The top 53 bits divided by 2^53; the largest result is 1 - 2^-53.
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

std::uint32_t Xoshiro256::below(std::uint32_t n)
{
    // Scales the upper 32 bits x to x * n / 2^32: with n = 10 and x = 2^31 the result is 5.
    return static_cast<std::uint32_t>(((next() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
}

double Xoshiro256::normal()
{
    // One accepted point yields two normals. The second is kept for the next call, which then
    // draws nothing from next().
    if (m_hasSpare) {
        m_hasSpare = false;
        return m_spareNormal;
    }
    // Draws points in the square until one lies inside the unit circle. Zero is refused because
    // the factor would divide by it.
    double u = 0.0, v = 0.0, s = 0.0;
    do {
        u = 2.0 * uniform() - 1.0;
        v = 2.0 * uniform() - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double factor = std::sqrt(-2.0 * detLog(s) / s);
    m_spareNormal = v * factor;
    m_hasSpare = true;
    return u * factor;
}

double detExp(double x)
{
    if (std::isnan(x))
        return x;
    if (x > 709.0)
        return std::numeric_limits<double>::infinity();
    if (x < -745.0)
        return 0.0;
    // Writes x as k * ln 2 + r with |r| at most about 0.35. For x = 1, k is 1 and r is 0.307; the
    // series gives 1.359 and ldexp doubles it to 2.718.
    const double k = std::floor(x * kInvLn2 + 0.5);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;
    double sum = 1.0;
    for (int n = 13; n >= 1; --n)
        sum = 1.0 + sum * r * kInverse.value[n];
    return std::ldexp(sum, static_cast<int>(k));
}

double detExpm1(double x)
{
    // Close to zero, detExp(x) - 1 would cancel most digits, so the series starts at x itself.
    if (std::fabs(x) >= 0.5)
        return detExp(x) - 1.0;
    double sum = 1.0;
    for (int n = 17; n >= 2; --n)
        sum = 1.0 + sum * x * kInverse.value[n];
    return x * sum;
}

double detLog(double x)
{
    if (std::isnan(x) || x < 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0)
        return -std::numeric_limits<double>::infinity();
    if (std::isinf(x))
        return x;
    int exponent = 0;
    double m = std::frexp(x, &exponent);
    // Moves m into [0.707, 1.414), which keeps s within 0.172, inside the range of twiceAtanh. For
    // x = 8, frexp gives 0.5 and 4, which become 1 and 3, so the result is 3 * ln 2.
    if (m < kSqrtHalf) {
        m *= 2.0;
        --exponent;
    }
    const double e = exponent;
    return e * kLn2Hi + (twiceAtanh((m - 1.0) / (m + 1.0)) + e * kLn2Lo);
}

double detLog1p(double x)
{
    // Here s for 1 + x is x / (2 + x), which avoids the rounding of 1 + x that would lose the low
    // digits of a small x.
    if (std::fabs(x) < 0.25)
        return twiceAtanh(x / (2.0 + x));
    return detLog(1.0 + x);
}

} // namespace scgen
