#include "GpuTsneFixture.h"
#include "GpuVariantFixture.h"
#include "engine/gpu/TsneGpuGradientDescent.h"
#include "engine/tsne/TsneEmbedding.h"

#include <QOpenGLFunctions_3_3_Core>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class GpuTsneRasterGLTest : public GpuVariantGLTest
{
protected:
    GpuTsneRasterGLTest() : GpuVariantGLTest(33) {}

    // Sets the variant up on the given positions; `neighbours` links each point to the next ones.
    void setUp(const std::vector<float>& positions, int neighbours = 0)
    {
        setPositions(positions, neighbours);
        descent.rasterVariant.initialize(&embedding, parameters, descent.symmetrizedMatrix);
    }
};

} // namespace

TEST(GpuTsneRasterKernel, TexelsHoldTheKernelOverItsSupport)
{
    const std::vector<float> texels = GpuTsneRaster::kernelTexels();
    ASSERT_EQ(texels.size(), 65u * 65u * 4u);
    auto texel = [&](int c, int r) { return &texels[(size_t(r) * 65 + c) * 4]; };
    EXPECT_FLOAT_EQ(texel(32, 32)[0], 1.f); // offset 0
    EXPECT_FLOAT_EQ(texel(32, 32)[1], 0.f);
    // Column 64 is x = +6.5, row 0 is y = -6.5.
    const float q = 1.f / (1.f + 6.5f * 6.5f * 2.f);
    EXPECT_FLOAT_EQ(texel(64, 0)[0], q);
    EXPECT_FLOAT_EQ(texel(64, 0)[1], q * q * 6.5f);
    EXPECT_FLOAT_EQ(texel(64, 0)[2], -q * q * 6.5f);
    EXPECT_FLOAT_EQ(texel(64, 0)[3], 0.f);
}

TEST_F(GpuTsneRasterGLTest, SplattedFieldMatchesTheDirectSumWithinTheSupport)
{
    const std::vector<float> y = gputest::clusteredLayout(3, 100, 10.f, 2.5f);
    setUp(y);
    GpuTsneRaster& raster = descent.rasterVariant;
    const float sumQ = raster.computeFieldAtPoints(&embedding);
    EXPECT_EQ(raster.fieldSize.width, uint32_t((raster.bounds[2] - raster.bounds[0]) * 2.f));

    ASSERT_EQ(raster.interpolatedFields.size(), y.size() * 2);
    // The same splatting and sampling on the CPU: equal up to rounding and the drivers' fixed-point
    // filter weights.
    const auto splatted = gputest::splatSampledField(
        y, raster.bounds, raster.fieldSize.width, raster.fieldSize.height,
        GpuTsneRaster::kKernelSupport, GpuTsneRaster::kernelTexels(),
        2 * GpuTsneRaster::kKernelRadius + 1);
    const gputest::FieldError splatError =
        gputest::relativeFieldError(splatted, raster.interpolatedFields);
    EXPECT_LT(splatError.q, 3e-3);
    EXPECT_LT(splatError.xy, 3e-3);
    // Against the field within the support itself.
    const auto expected =
        gputest::bruteForceField(y, GpuTsneRaster::kKernelSupport, gputest::OwnKernel::Kept);
    const gputest::FieldError error =
        gputest::relativeFieldError(expected, raster.interpolatedFields);
    // The kernel itself is sampled from a 65 x 65 texture, then the field at 2 texels per unit.
    EXPECT_LT(error.q, 0.04);
    EXPECT_LT(error.xy, 0.15);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(raster.interpolatedFields[4 * i + 3], 1.f);

    double expectedSum = 0;
    for (const auto& v : expected)
        expectedSum += v.q - 1.0;
    EXPECT_NEAR(sumQ, expectedSum, 0.04 * expectedSum);
}

TEST_F(GpuTsneRasterGLTest, PointsBeyondTheSupportAddNothing)
{
    struct Case
    {
        float dx, dy;
        bool interacting;
    };
    const Case cases[] = {
        {7.f, 0.f, false}, {0.f, 7.5f, false}, {5.f, 0.f, true}, {3.f, 4.f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // Ten points, so the values come from the first 10 texels of a 4 x 4 target: point 0 at the
        // origin, nine close together at the offset.
        std::vector<float> y = {0.f, 0.f};
        for (int k = 1; k < 10; ++k) {
            y.push_back(c.dx + 0.01f * k);
            y.push_back(c.dy - 0.01f * k);
        }
        setUp(y);
        descent.rasterVariant.computeFieldAtPoints(&embedding);

        auto* f = gl.context.versionFunctions<QOpenGLFunctions_3_3_Core>();
        f->glBindTexture(GL_TEXTURE_2D, descent.rasterVariant.interpolationTexture);
        GLint width = 0, height = 0;
        f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        f->glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(width, 4);
        EXPECT_EQ(height, 4);

        const auto expected =
            gputest::bruteForceField(y, GpuTsneRaster::kKernelSupport, gputest::OwnKernel::Kept);
        for (int k = 0; k < 10; ++k) {
            const float measured = descent.rasterVariant.interpolatedFields[4 * k];
            EXPECT_NEAR(measured, expected[k].q, 0.1 * expected[k].q) << "point " << k;
        }
        // Point 0 sees the nine others (q = 1/26 each at distance 5) only within the support.
        EXPECT_EQ(descent.rasterVariant.interpolatedFields[0] > 1.2f, c.interacting);
    }
}

TEST_F(GpuTsneRasterGLTest, FirstStepRaisesGainsOfMovingCoordinatesTo12)
{
    const std::vector<float> y = gputest::clusteredLayout(2, 100, 4.f, 1.5f);
    setUp(y, 3);
    descent.rasterVariant.computeGradient(&embedding, 4.f, 0.f, 1.f);
    const GpuTsneRaster& raster = descent.rasterVariant;
    for (size_t k = 0; k < raster.gains.size(); ++k) {
        ASSERT_NE(raster.gradient[k], 0.0);
        ASSERT_DOUBLE_EQ(raster.gains[k], double(1.2f)) << k;
        ASSERT_DOUBLE_EQ(raster.update[k], double(float(-1.2f * 200.0 * raster.gradient[k])));
    }
    EXPECT_NE(embedding.coordinates, y);
}

TEST_F(GpuTsneRasterGLTest, WithoutRepulsionThePreviousGradientIsAppliedAgain)
{
    // Every point farther than the support from every other: sum_Q is 0, whatever attracts them.
    std::vector<float> y;
    for (int k = 0; k < 9; ++k) {
        y.push_back(float(k % 3) * 10.f - 10.f);
        y.push_back(float(k / 3) * 10.f - 10.f);
    }
    for (bool earlierStep : {false, true}) {
        SCOPED_TRACE(earlierStep);
        // Set up again on the same points, as a new run: the gains and updates start afresh.
        setUp(y, 2);
        GpuTsneRaster& raster = descent.rasterVariant;
        EXPECT_EQ(raster.computeFieldAtPoints(&embedding), 0.f);
        // The gradient an earlier step left; before any step it is 0.
        std::vector<double> previous(y.size(), 0.0);
        if (earlierStep)
            for (size_t k = 0; k < previous.size(); ++k)
                previous[k] = double(float(1e-3 * (k % 2 ? 1.0 : -1.0) * double(k + 1)));
        raster.gradient = previous;
        raster.computeGradient(&embedding, 4.f, 0.f, 1.f);
        EXPECT_EQ(raster.gradient, previous);
        for (size_t k = 0; k < y.size(); ++k) {
            // Gains rise where the gradient's sign differs from the last update's (0 here) and
            // fall where both are 0.
            const double gain = double(earlierStep ? 1.2f : 0.8f);
            ASSERT_DOUBLE_EQ(raster.gains[k], gain) << k;
            const double update = double(float(-gain * 200.0 * previous[k]));
            ASSERT_DOUBLE_EQ(raster.update[k], update) << k;
            ASSERT_EQ(embedding.coordinates[k], float(y[k] + update)) << k;
        }
    }
}
