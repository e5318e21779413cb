/*
 * Checks that ValueCountHistogram keeps its bins sorted and unique, with a total that follows the
 * counts. Small cases spell out the edges of lookup and removal, while random runs compare the
 * bins with a std::map fed the same values. The helpers convert between a histogram and plain
 * pairs of value and count, so expected bins can be written as literals. The random generators
 * have fixed seeds, so a failure repeats.
 */
#include "data/derived/ValueCountHistogram.h"

#include "data/model/Bfloat16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

using Bins = std::vector<std::pair<float, uint64_t>>;

Bins binsOf(const ValueCountHistogram& h)
{
    Bins bins;
    for (const auto& bin : h.bins)
        bins.emplace_back(bin.value, bin.count);
    return bins;
}

ValueCountHistogram histogramOf(const Bins& bins)
{
    ValueCountHistogram h;
    for (const auto& [value, count] : bins)
        h.add(value, count);
    return h;
}

// Draws from at most 61 values, so a long run mostly hits existing bins. Passing through the
// bfloat16 pattern rounds the value to one that bfloat16 can hold.
float randomBfloat16(std::mt19937& rng)
{
    std::uniform_int_distribution<int> level(-30, 30);
    uint16_t pattern;
    floatToBfloat16(pattern, float(level(rng)) * 0.53f);
    return bfloat16ToFloat(pattern);
}

} // namespace

TEST(ValueCountHistogramTest, AddKeepsBinsSortedAndUnique)
{
    ValueCountHistogram h;
    h.add(2.0f, 1);
    h.add(1.0f, 1);
    h.add(2.0f, 1);
    EXPECT_EQ(binsOf(h), (Bins{{1.0f, 1}, {2.0f, 2}}));
    EXPECT_EQ(h.total, 3u);

    // Random values against a sorted map.
    std::mt19937 rng(7);
    ValueCountHistogram random;
    std::map<float, uint64_t> reference;
    uint64_t total = 0;
    for (int i = 0; i < 5000; ++i) {
        const float value = randomBfloat16(rng);
        const uint64_t n = uint64_t(i % 3 + 1);
        random.add(value, n);
        reference[value] += n;
        total += n;
    }
    // std::map iterates in key order, so equality proves the order of the bins as well as their
    // counts.
    EXPECT_EQ(binsOf(random), Bins(reference.begin(), reference.end()));
    EXPECT_EQ(random.total, total);
}

TEST(ValueCountHistogramTest, FindBinReturnsTheLastBinNotAbove)
{
    const ValueCountHistogram empty;
    EXPECT_EQ(empty.findBin(1.0f), ValueCountHistogram::notFound);

    const ValueCountHistogram h = histogramOf({{-1.0f, 1}, {0.5f, 2}, {3.0f, 1}});
    // A value between two bins belongs to the lower one: 2.9 lies below 3.0 and yields bin 1,
    // which holds 0.5. Below the first bin, or for NaN, there is no such bin.
    const std::pair<float, int64_t> cases[] = {
        {-2.0f, ValueCountHistogram::notFound},
        {-1.0f, 0},
        {0.0f, 0},
        {0.5f, 1},
        {2.9f, 1},
        {3.0f, 2},
        {std::numeric_limits<float>::infinity(), 2},
        {-std::numeric_limits<float>::infinity(), ValueCountHistogram::notFound},
        {std::numeric_limits<float>::quiet_NaN(), ValueCountHistogram::notFound},
    };
    for (const auto& [x, index] : cases)
        EXPECT_EQ(h.findBin(x), index) << x;
}

TEST(ValueCountHistogramTest, NaNIsNotBinned)
{
    ValueCountHistogram h = histogramOf({{1.0f, 1}, {2.0f, 1}});
    h.add(std::numeric_limits<float>::quiet_NaN(), 4);
    EXPECT_EQ(binsOf(h), (Bins{{1.0f, 1}, {2.0f, 1}}));
    EXPECT_EQ(h.total, 2u);
}

TEST(ValueCountHistogramTest, RemoveCountsTakesMatchingCountsOut)
{
    struct Case
    {
        Bins ours;
        Bins theirs;
        Bins expected;
        // Expected total after the removal. In the second case it is 3 + 1 - 1 = 3, as only the
        // count our bin held is taken off, not the other's 2.
        uint64_t total;
    };
    const Case cases[] = {
        // Equal counts leave an empty bin in place.
        {{{2.0f, 2}}, {{2.0f, 2}}, {{2.0f, 0}}, 0},
        // A smaller count removes the bin, lowering the total by its own count.
        {{{1.0f, 3}, {2.0f, 1}}, {{2.0f, 2}}, {{1.0f, 3}}, 3},
        // Values only the other holds are ignored.
        {{{1.0f, 3}, {4.0f, 2}},
         {{0.5f, 9}, {2.0f, 1}, {4.0f, 1}, {8.0f, 5}},
         {{1.0f, 3}, {4.0f, 1}},
         4},
        // Consecutive removals, the walk resuming after each.
        {{{1.0f, 1}, {2.0f, 1}, {3.0f, 1}, {5.0f, 4}},
         {{1.0f, 2}, {2.0f, 2}, {3.0f, 2}, {5.0f, 1}},
         {{5.0f, 3}},
         3},
        {{}, {{1.0f, 1}}, {}, 0},
    };
    for (const Case& c : cases) {
        ValueCountHistogram h = histogramOf(c.ours);
        h.removeCounts(histogramOf(c.theirs));
        EXPECT_EQ(binsOf(h), c.expected);
        EXPECT_EQ(h.total, c.total);
    }
}

TEST(ValueCountHistogramTest, RemoveCountsOfASubsetRestoresTheRest)
{
    // The whole minus a part is the rest: the comparison of a selection with all other cells.
    std::mt19937 rng(11);
    ValueCountHistogram whole;
    ValueCountHistogram part;
    std::map<float, uint64_t> rest;
    for (int i = 0; i < 3000; ++i) {
        const float value = randomBfloat16(rng);
        whole.add(value, 1);
        if (i % 4 == 0)
            part.add(value, 1);
        else
            ++rest[value];
    }
    whole.removeCounts(part);
    std::map<float, uint64_t> left;
    // A value whose occurrences all went into part keeps a bin with count 0, for which the
    // reference map has no entry, so empty bins are skipped.
    for (const auto& bin : whole.bins)
        if (bin.count > 0)
            left[bin.value] = bin.count;
    EXPECT_EQ(left, rest);
    // Indices 0, 4, 8 and so on put 750 of the 3000 values into part, leaving 2250.
    EXPECT_EQ(whole.total, 2250u);
}

TEST(ValueCountHistogramTest, HoldsNoMemoryUntilTheFirstValue)
{
    ValueCountHistogram h;
    EXPECT_EQ(h.bins.capacity(), 0u);
    h.add(1.0f, 1);
    EXPECT_GE(h.bins.capacity(), 1u);
    EXPECT_LT(h.bins.capacity(), 500u);
    h.reserve();
    EXPECT_GE(h.bins.capacity(), 500u);
    h.clear();
    EXPECT_TRUE(h.bins.empty());
    EXPECT_EQ(h.total, 0u);
}
