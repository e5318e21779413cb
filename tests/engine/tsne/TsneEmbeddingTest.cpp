/*
 * Checks resizing, bounds, scaling and centring of a two-dimensional embedding whose points lie as
 * x, y pairs in one flat vector. Small point sets are used whose boxes can be worked out by hand.
 * The scaling test for a zero extent reads its result through computeBounds(), so it depends on
 * the bounds being right as well.
 */
#include "engine/tsne/TsneEmbedding.h"

#include <gtest/gtest.h>

namespace {

TsneEmbedding embeddingOf(std::vector<float> xy)
{
    TsneEmbedding e;
    // Sets the dimension and point counts; the zeros it fills in are then replaced. The count is
    // half the vector's length, so the list must hold whole pairs.
    e.resize(2, uint32_t(xy.size() / 2), 0.f);
    e.coordinates = std::move(xy);
    return e;
}

} // namespace

TEST(TsneEmbeddingTest, ResizeKeepsExistingCoordinates)
{
    TsneEmbedding e;
    EXPECT_EQ(e.pointCount, 0u);
    EXPECT_TRUE(e.coordinates.empty());
    e.resize(2, 2, 1.f);
    e.coordinates[0] = 5.f;
    // The fill value goes to the added third point alone; the four values already there keep 5 and
    // 1.
    e.resize(2, 3, 9.f);
    EXPECT_EQ(e.coordinates, (std::vector<float>{5.f, 1.f, 1.f, 1.f, 9.f, 9.f}));
    EXPECT_EQ(e.pointCount, 3u);
}

TEST(TsneEmbeddingTest, BoundsWithAndWithoutMarginAndSquaring)
{
    const TsneEmbedding e = embeddingOf({0.f, 0.f, 10.f, 2.f, 4.f, 1.f});
    // With squaring, the wider extent of 10 takes up 90% of the side, so the half side is 5 / 0.9,
    // about 5.56, around the centre (5, 1). Without it, each extent grows by 5% at both ends: 0.5
    // for x and 0.1 for y. A margin of zero or less gives the plain box, even when squaring is
    // asked for.
    const float h = 10.f * 0.5f / 0.9f;
    const struct
    {
        float margin;
        bool square;
        std::vector<float> expected;
    } cases[] = {
        {0.1f, true, {5.f - h, 5.f + h, 1.f - h, 1.f + h}},
        {0.1f, false, {-0.5f, 10.5f, -0.1f, 2.1f}},
        {0.f, true, {0.f, 10.f, 0.f, 2.f}},
        {-1.f, true, {0.f, 10.f, 0.f, 2.f}},
    };
    for (const auto& c : cases) {
        std::vector<float> bounds;
        e.computeBounds(bounds, c.margin, c.square);
        ASSERT_EQ(bounds.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(bounds[i], c.expected[i], 1e-5f)
                << "margin " << c.margin << " square " << c.square << " element " << i;
    }
}

TEST(TsneEmbeddingTest, ScalesOnlyWhenTheFirstDimensionIsTooNarrow)
{
    // x extent 0.05, y extent 0.2: doubled around the box centre (1, 2).
    TsneEmbedding narrow = embeddingOf({1.f, 1.9f, 1.05f, 2.1f});
    narrow.scaleIfSmallerThan(0.1f);
    // The factor is 0.1 / 0.05 = 2. Offsets of 0.025 and 0.1 from the middle become 0.05 and 0.2,
    // and the result lies around the origin.
    const std::vector<float> expected = {-0.05f, -0.2f, 0.05f, 0.2f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(narrow.coordinates[i], expected[i], 1e-6f) << i;

    // The y extent of 0.05 is below the limit but does not count. The x extent of 0.2 is enough,
    // so the points are not even centred.
    TsneEmbedding wide = embeddingOf({1.f, 1.9f, 1.2f, 1.95f});
    const std::vector<float> before = wide.coordinates;
    wide.scaleIfSmallerThan(0.1f);
    EXPECT_EQ(wide.coordinates, before);
}

TEST(TsneEmbeddingTest, ZeroFirstExtentIsCentredNotBlownUp)
{
    // A single point, and two points with the same x. A factor of 0.1 / 0 would be infinite, so
    // the y extent of 6 must come out unscaled, from -3 to 3.
    for (std::vector<float> xy : {std::vector<float>{3.f, 4.f}, {2.f, 0.f, 2.f, 6.f}}) {
        TsneEmbedding e = embeddingOf(xy);
        e.scaleIfSmallerThan(0.1f);
        std::vector<float> bounds;
        e.computeBounds(bounds, 0.f, false);
        EXPECT_FLOAT_EQ(bounds[0], 0.f);
        EXPECT_FLOAT_EQ(bounds[1], 0.f);
        EXPECT_FLOAT_EQ(bounds[2] + bounds[3], 0.f);
        EXPECT_FLOAT_EQ(bounds[3] - bounds[2], xy.size() == 2 ? 0.f : 6.f);
    }
}

TEST(TsneEmbeddingTest, ZeroCentreMovesTheBoxCentreToTheOrigin)
{
    // The box runs from 1 to 5 and from -3 to 7, so (3, 2) is subtracted. The mean of the points,
    // about (2.67, 1.33), would give other values.
    TsneEmbedding e = embeddingOf({1.f, -3.f, 5.f, 7.f, 2.f, 0.f});
    e.zeroCentre();
    EXPECT_EQ(e.coordinates, (std::vector<float>{-2.f, -5.f, 2.f, 5.f, -1.f, -2.f}));
}
