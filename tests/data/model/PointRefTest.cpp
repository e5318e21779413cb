/*
 * Checks that two references are equal only when both parts match, and that a set sorts them by
 * file and then by row.
 */
#include "data/model/PointRef.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(PointRefTest, EqualityAndLinkSetOrder)
{
    EXPECT_EQ((PointRef{1, 7}), (PointRef{1, 7}));
    EXPECT_NE((PointRef{1, 7}), (PointRef{2, 7}));
    EXPECT_NE((PointRef{1, 7}), (PointRef{1, 8}));

    // Files compare signed, rows unsigned (a row beyond 2^63 sorts last).
    const uint64_t huge = uint64_t(1) << 63;
    // The repeated {2, 0} collapses, so six entries leave five. Read as signed, 2^63 would be
    // negative and come before row 3.
    const std::set<PointRef> links = {{2, 0}, {-1, 5}, {0, huge}, {0, 3}, {2, 0}, {-1, 4}};
    const std::vector<PointRef> order(links.begin(), links.end());
    const std::vector<PointRef> expected = {{-1, 4}, {-1, 5}, {0, 3}, {0, huge}, {2, 0}};
    EXPECT_EQ(order, expected);
}
