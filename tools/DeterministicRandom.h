#pragma once
// Random numbers and the few transcendental functions the generator needs, built only from integer
// arithmetic and IEEE-754 basic operations so that a seed gives the same data set with any
// compiler, standard library and thread count.
#include <cstdint>

namespace scgen {

// One step of splitmix64; also the mixer that derives independent stream seeds.
std::uint64_t splitMix64(std::uint64_t& state);

// Seed of stream (purpose, index) under a user seed: distinct purposes and indices give
// statistically independent streams.
std::uint64_t streamSeed(std::uint64_t seed, std::uint64_t purpose, std::uint64_t index);

// xoshiro256**: fast, small state, good equidistribution.
class Xoshiro256
{
public:
    explicit Xoshiro256(std::uint64_t seed);

    std::uint64_t next()
    {
        const std::uint64_t result = rotl(m_s[1] * 5, 7) * 9;
        const std::uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }

    // Uniform in [0, 1) with 53 random bits.
    double uniform();
    // Uniform integer in [0, n) for n >= 1 (multiply-shift; bias below 2^-32 for n < 2^32).
    std::uint32_t below(std::uint32_t n);
    // Standard normal (Marsaglia's polar method).
    double normal();

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t m_s[4];
    double m_spareNormal = 0.0;
    bool m_hasSpare = false;
};

// Portable replacements for the <cmath> functions whose results differ between libraries.
double detExp(double x);
double detExpm1(double x);
double detLog(double x);
double detLog1p(double x);

} // namespace scgen
