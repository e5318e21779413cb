/*
 * Checks medianInPlace against hand-written cases and against full sorting, taking the element at
 * index (n - 1) / 2 of the sorted values as the median, so an even count yields the lower of the
 * two middle values.
 */
#include "data/derived/Median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

TEST(MedianTest, ReturnsTheLowerMiddleValue)
{
    struct Case
    {
        std::vector<float> values;
        float median;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {{3, 1, 4, 2}, 2},
        {{5}, 5},
        {{2, 1}, 1},
        {{1, 1, 1}, 1},
        {{0, 0, 7, 0, 7}, 0},
        {{inf, -inf, 1}, 1},
        {{inf, inf, 2, -1}, 2},
        {{-3, -1, -2}, -2},
    };
    // The copy is needed because medianInPlace reorders its input and cases is const. For {3, 1,
    // 4, 2} the result is index 1 of 1, 2, 3, 4.
    for (Case c : cases)
        EXPECT_EQ(medianInPlace(c.values.data(), c.values.size()), c.median);
}

TEST(MedianTest, AgreesWithSortingOnRandomArrays)
{
    std::mt19937 rng(3);
    for (size_t n = 1; n <= 300; ++n) {
        // Few distinct levels give many ties, the hard case for partitioning.
        std::uniform_int_distribution<int> level(0, n % 3 == 0 ? 3 : 1000);
        std::vector<float> values(n);
        for (float& v : values)
            v = float(level(rng));
        std::vector<float> sorted = values;
        std::sort(sorted.begin(), sorted.end());

        std::vector<float> reordered = values;
        EXPECT_EQ(medianInPlace(reordered.data(), n), sorted[(n - 1) / 2]) << n;
        std::sort(reordered.begin(), reordered.end());
        EXPECT_EQ(reordered, sorted) << "the values are only reordered";
    }
}
