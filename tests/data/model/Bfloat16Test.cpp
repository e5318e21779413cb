/*
 * Tests the conversion between float and bfloat16, which keeps the upper 16 bits of a float: the
 * sign, the 8 exponent bits and 7 mantissa bits. Storing rounds to nearest with ties to even,
 * turns subnormals into signed zeros and keeps NaN a NaN; widening is exact. A table of chosen
 * values, a comparison with a separate reference over the float patterns and a round trip of all
 * stored patterns check this from three sides.
 */
#include "data/model/Bfloat16.h"

#include <TestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

float fromBits(uint32_t bits)
{
    float value;
    // Copies the bits as they are; reading the integer through a float pointer would break the
    // aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint16_t stored(float value)
{
    // Starts with a fixed non-zero pattern, so a conversion that failed to write its output would
    // show up as a wrong result.
    uint16_t pattern = 0xAAAA;
    floatToBfloat16(pattern, value);
    return pattern;
}

// Written independently of the container's rule: classify by the exponent and mantissa fields,
// then round the discarded lower half to nearest with ties to an even upper half.
uint16_t referencePattern(uint32_t bits)
{
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    const uint16_t upper = static_cast<uint16_t>(bits >> 16);
    const uint32_t lower = bits & 0xFFFF;
    // Zeros and subnormals both have exponent 0, and only their sign is kept.
    if (exponent == 0)
        return upper & 0x8000;
    // Infinity has an empty mantissa and passes unchanged. For a NaN the top mantissa bit is set,
    // because cutting 0x7F800001 to its upper half would give 0x7F80, which is infinity; with the
    // bit it becomes 0x7FC0.
    if (exponent == 0xFF)
        return mantissa == 0 ? upper : static_cast<uint16_t>(upper | 0x0040);
    // On a tie the odd upper half moves: 0x3F808000 stays at 0x3F80, while 0x3F818000 goes up to
    // 0x3F82.
    const bool roundUp = lower > 0x8000 || (lower == 0x8000 && (upper & 1));
    // A carry may run from the mantissa into the exponent, which is the correct next value: 65504
    // is 0x477FE000 and becomes 0x4780, or 65536. In the same way the largest finite float becomes
    // infinity.
    return static_cast<uint16_t>(upper + (roundUp ? 1 : 0));
}

// Mixes an index into a scattered value without keeping any state, so threads can call it freely
// and the same index gives the same pattern on every run.
uint64_t splitMix64(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

TEST(Bfloat16Test, KnownPatterns)
{
    struct Case
    {
        const char* what;
        float value;
        uint16_t pattern;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"one", 1.0f, 0x3F80},
        {"a tenth", 0.1f, 0x3DCD},
        {"a third", 1.0f / 3.0f, 0x3EAB},
        {"minus two and a half", -2.5f, 0xC020},
        {"2^16 - 32 rounds up to 2^16", 65504.0f, 0x4780},
        {"tie 1 + 2^-8 rounds to even 1.0", 1.0f + std::ldexp(1.0f, -8), 0x3F80},
        {"tie 1 + 3*2^-8 rounds to even", 1.0f + 3 * std::ldexp(1.0f, -8), 0x3F82},
        {"just above a tie rounds up", fromBits(0x3F808001), 0x3F81},
        {"positive subnormal", 1e-40f, 0x0000},
        {"negative subnormal", -1e-40f, 0x8000},
        {"smallest normal", std::numeric_limits<float>::min(), 0x0080},
        {"negative zero", -0.0f, 0x8000},
        {"positive infinity", inf, 0x7F80},
        {"negative infinity", -inf, 0xFF80},
        {"NaN with payload only in the lower half", fromBits(0x7F800001), 0x7FC0},
        {"NaN with a full lower half", fromBits(0x7F80FFFF), 0x7FC0},
        {"quiet NaN", fromBits(0x7FC00000), 0x7FC0},
        {"quiet NaN with a lower payload", fromBits(0x7FC0FFFF), 0x7FC0},
        {"negative NaN", fromBits(0xFF800001), 0xFFC0},
        {"signalling NaN keeps its upper payload", fromBits(0x7FA00000), 0x7FE0},
        {"largest finite float overflows", std::numeric_limits<float>::max(), 0x7F80},
        {"lowest finite float overflows", std::numeric_limits<float>::lowest(), 0xFF80},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stored(c.value), c.pattern) << c.what;

    // 0.1f is 0x3DCCCCCD. Its lower half is above 0x8000, so it rounds up to 0x3DCD and widens to
    // slightly more than it was.
    EXPECT_GT(bfloat16ToFloat(stored(0.1f)), 0.1f);
    EXPECT_EQ(bfloat16ToFloat(stored(65504.0f)), 65536.0f);
    EXPECT_TRUE(std::isnan(bfloat16ToFloat(stored(fromBits(0x7F800001)))));
    EXPECT_TRUE(std::signbit(bfloat16ToFloat(0x8000)));
}

// Every float bit pattern against the reference; a random sample in the sanitizer build.
TEST(Bfloat16Test, AgreesWithReferenceRoundingOnEveryPattern)
{
    const bool sampled = testsupport::sanitizerBuild();
    // 64 bits are needed for the count, since 2^32 does not fit into 32.
    const int64_t count = sampled ? (int64_t(1) << 24) : (int64_t(1) << 32);
    const auto patternAt = [sampled](int64_t i) {
        return sampled ? static_cast<uint32_t>(splitMix64(static_cast<uint64_t>(i)))
                       : static_cast<uint32_t>(i);
    };
    // A branch-free count keeps the loop fast; a mismatch is located afterwards.
    int64_t mismatches = 0;
#pragma omp parallel for schedule(static) reduction(+ : mismatches)
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t bits = patternAt(i);
        // The comparison adds 0 or 1, and the reduction gives each thread its own sum and joins
        // them at the end.
        mismatches += stored(fromBits(bits)) != referencePattern(bits);
    }
    if (mismatches == 0)
        return;
    // Runs serially over the same patterns, so the mismatch reported is the one with the lowest
    // index, whatever the thread timing was.
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t bits = patternAt(i);
        if (stored(fromBits(bits)) != referencePattern(bits))
            FAIL() << mismatches << " mismatches, the first at pattern 0x" << std::hex << bits
                   << ": 0x" << stored(fromBits(bits)) << " instead of 0x"
                   << referencePattern(bits);
    }
}

TEST(Bfloat16Test, StoredPatternsWidenExactlyAndRestoreUnchanged)
{
    // The counter is wider than the pattern: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t pattern = 0; pattern <= 0xFFFF; ++pattern) {
        const float value = bfloat16ToFloat(static_cast<uint16_t>(pattern));
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        // Widening puts the pattern into the upper half and zeros into the lower one, for NaN
        // patterns too. Comparing bits is needed here, as a NaN is not equal to itself.
        ASSERT_EQ(bits, pattern << 16);
        // Storing a stored value again changes nothing but subnormals, which become signed zeros.
        const uint32_t exponent = (pattern >> 7) & 0xFF;
        if (exponent == 0) {
            ASSERT_EQ(stored(value), pattern & 0x8000) << pattern;
        } else if (!std::isnan(value)) {
            // The lower half is zero, so nothing is rounded, and infinities pass as well. NaNs are
            // left out because storing may change their pattern: 0x7FA0 comes back as 0x7FE0.
            ASSERT_EQ(stored(value), pattern) << pattern;
        }
    }
}
