#include "GpuTsneFixture.h"
#include "GpuVariantFixture.h"
#include "engine/gl/OpenGLVersionFlags.h"
#include "engine/gpu/TsneGpuGradientDescent.h"
#include "engine/tsne/TsneEmbedding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class GpuTsneComputeGLTest : public GpuVariantGLTest
{
protected:
    GpuTsneComputeGLTest() : GpuVariantGLTest(43) {}

    // Sets the variant up on the given positions; `neighbours` links each point to the next ones.
    void setUp(const std::vector<float>& positions, int neighbours = 0)
    {
        setPositions(positions, neighbours);
        descent.computeVariant.initialize(&embedding, parameters, descent.symmetrizedMatrix);
    }
};

} // namespace

TEST_F(GpuTsneComputeGLTest, FieldAtThePointsMatchesTheDirectSum)
{
    const std::vector<float> y = gputest::clusteredLayout(3, 100, 12.f, 2.5f);
    setUp(y);
    GpuTsneCompute& compute = descent.computeVariant;
    const float sumQ = compute.computeFieldAtPoints(&embedding, 0.f);

    // Padded bounds and the field size that follows from them.
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (size_t i = 0; i < y.size(); ++i) {
        lo[i % 2] = std::min(lo[i % 2], y[i]);
        hi[i % 2] = std::max(hi[i % 2], y[i]);
    }
    for (int d = 0; d < 2; ++d) {
        const float pad = (hi[d] - lo[d]) * 0.05f;
        EXPECT_NEAR(compute.bounds[d], lo[d] - pad, 1e-4);
        EXPECT_NEAR(compute.bounds[2 + d], hi[d] + pad, 1e-4);
    }
    EXPECT_EQ(compute.fieldSize.width, uint32_t((compute.bounds[2] - compute.bounds[0]) * 2.f));
    EXPECT_EQ(compute.fieldSize.height, uint32_t((compute.bounds[3] - compute.bounds[1]) * 2.f));

    const std::vector<float> values =
        compute.readBuffer(GpuTsneCompute::ValuesBuffer, y.size() * 2);
    // The same grid evaluated and sampled on the CPU: equal up to rounding.
    const auto sampled = gputest::gridSampledField(y, compute.bounds, compute.fieldSize.width,
                                                   compute.fieldSize.height);
    const gputest::FieldError gridError = gputest::relativeFieldError(sampled, values);
    EXPECT_LT(gridError.q, 1e-4);
    EXPECT_LT(gridError.xy, 1e-4);
    // Against the field itself: half a unit between texels, sampled bilinearly.
    const auto expected = gputest::bruteForceField(y);
    const gputest::FieldError error = gputest::relativeFieldError(expected, values);
    EXPECT_LT(error.q, 0.03);
    EXPECT_LT(error.xy, 0.12);

    double expectedSum = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        expectedSum += expected[i].q;
    EXPECT_NEAR(sumQ, expectedSum, 0.03 * expectedSum);
}

TEST_F(GpuTsneComputeGLTest, OneStepMovesThePointsByTheExactGradient)
{
    const std::vector<float> y = gputest::clusteredLayout(2, 150, 6.f, 2.f, 11);
    const uint32_t n = uint32_t(y.size() / 2);
    setUp(y, 4);
    const float exaggeration = 1.f; // only re-centres afterwards
    descent.computeVariant.computeGradient(&embedding, exaggeration, 0.f, 1.f);

    // Exact t-SNE gradient on the CPU and the first update: gain 1.2 where the gradient is not 0.
    const auto field = gputest::bruteForceField(y);
    double sumQ = 0;
    for (const auto& v : field)
        sumQ += v.q;
    std::vector<double> moved(y.begin(), y.end());
    double largestStep = 0;
    for (uint32_t i = 0; i < n; ++i) {
        double attraction[2] = {0, 0};
        for (const auto& [j, s] : descent.symmetrizedMatrix.rows[i].entries) {
            const double dx = double(y[2 * i]) - y[2 * j], dy = double(y[2 * i + 1]) - y[2 * j + 1];
            const double q = 1.0 / (1.0 + dx * dx + dy * dy);
            attraction[0] += s * q * dx / n;
            attraction[1] += s * q * dy / n;
        }
        const double g[2] = {4 * (exaggeration * attraction[0] - field[i].x / sumQ),
                             4 * (exaggeration * attraction[1] - field[i].y / sumQ)};
        for (int d = 0; d < 2; ++d) {
            moved[2 * i + d] -= 1.2 * parameters.learningRate * g[d];
            largestStep = std::max(largestStep, std::abs(1.2 * parameters.learningRate * g[d]));
        }
    }
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (size_t k = 0; k < moved.size(); ++k) {
        lo[k % 2] = std::min(lo[k % 2], moved[k]);
        hi[k % 2] = std::max(hi[k % 2], moved[k]);
    }
    ASSERT_GT(largestStep, 0.01);
    for (size_t k = 0; k < moved.size(); ++k)
        ASSERT_NEAR(embedding.coordinates[k], moved[k] - (lo[k % 2] + hi[k % 2]) / 2,
                    0.1 * largestStep)
            << "coordinate " << k;

    const std::vector<float> gains =
        descent.computeVariant.readBuffer(GpuTsneCompute::GainsBuffer, 2 * n);
    for (float gain : gains)
        ASSERT_FLOAT_EQ(gain, 1.2f);
}

TEST_F(GpuTsneComputeGLTest, CentringRescalesASmallEmbeddingOnlyWhileExaggerated)
{
    struct Case
    {
        float spread;
        float exaggeration;
        bool rescaled; // x extent becomes 0.1
        bool centred;
    };
    const Case cases[] = {
        {0.005f, 10.2f, true, true}, // x extent below 0.1: stretched to it around the centre
        {5.f, 10.2f, false, false},  // large enough: left where the update put it
        {0.005f, 1.2f, false, true}, // from 1.2 down it only re-centres
        {5.f, 1.f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spread " << c.spread << " E " << c.exaggeration);
        std::vector<float> y = gputest::clusteredLayout(1, 200, 0.f, c.spread, 5);
        for (size_t k = 0; k < y.size(); k += 2)
            y[k] += 3.f;               // off-centre
        parameters.learningRate = 0.0; // no step: the centring alone
        setUp(y, 3);
        descent.computeVariant.computeGradient(&embedding, c.exaggeration, 0.f, 1.f);
        std::vector<float> box;
        embedding.computeBounds(box, 0.f, false);
        if (c.rescaled) {
            EXPECT_NEAR(box[1] - box[0], 0.1f, 1e-5);
        }
        const float centreX = (box[0] + box[1]) / 2;
        if (c.centred) {
            EXPECT_NEAR(centreX, 0.f, 1e-4);
        } else {
            EXPECT_GT(centreX, 1.f);
        }
    }
}

TEST_F(GpuTsneComputeGLTest, InitialPositionsWrittenBeforeTheFirstStepAreUsed)
{
    setOpenGL43Available(true);
    SparseMatrix P;
    P.resize(200);
    for (uint32_t i = 0; i < 200; ++i)
        P.rows[i][(i + 1) % 200] = 1.f;
    parameters.exaggerationFactor = 1.0;
    descent.mode = TsneGpuGradientDescent::ComputeShaders;
    descent.initialize(P, &embedding, parameters);
    // The random layout spans about 0.5; an initial layout from the caller spans about 40.
    embedding.coordinates = gputest::clusteredLayout(1, 200, 0.f, 10.f, 3);
    descent.iterate(1.0);
    std::vector<float> box;
    embedding.computeBounds(box, 0.f, false);
    EXPECT_GT(box[1] - box[0], 20.f);
    EXPECT_EQ(descent.iteration, 1u);
}

// A small map flown apart over hundreds of units: the field is lowered to its texel budget instead
// of a grid of millions of texels, and the values at the points are still those of that grid.
TEST_F(GpuTsneComputeGLTest, SpreadOutSmallMapGetsABoundedField)
{
    std::vector<float> y;
    for (int i = 0; i < 30; ++i) {
        y.push_back(float(i % 6) * 180.f + float(i % 4));
        y.push_back(float(i / 6) * 140.f - float(i % 3));
    }
    setUp(y);
    GpuTsneCompute& compute = descent.computeVariant;
    compute.computeFieldAtPoints(&embedding, 0.f);

    const float xRange = compute.bounds[2] - compute.bounds[0];
    const float yRange = compute.bounds[3] - compute.bounds[1];
    EXPECT_GT(xRange * 2.f * yRange * 2.f, 1e6f); // what the full resolution would have asked
    const GpuFieldSize size = compute.field.fieldSize(xRange, yRange, 30);
    EXPECT_EQ(compute.fieldSize.width, size.width);
    EXPECT_EQ(compute.fieldSize.height, size.height);
    EXPECT_LE(uint64_t(size.width) * size.height, GpuFieldSettings::texelBudget(30));
    EXPECT_NEAR(float(size.width) / float(size.height), xRange / yRange, 0.02f);

    const std::vector<float> values =
        compute.readBuffer(GpuTsneCompute::ValuesBuffer, y.size() * 2);
    const auto sampled = gputest::gridSampledField(y, compute.bounds, compute.fieldSize.width,
                                                   compute.fieldSize.height);
    // The other points add about 3e-4 to q here, far less than each point's own kernel in its
    // texels (up to 1, and 0.4 in x and y): what is left after taking that out carries the
    // single-precision rounding of the own kernel, a few 1e-8, rather than a part of the values.
    double qError = 0, xyError = 0, qLargest = 0;
    for (size_t i = 0; i < sampled.size(); ++i) {
        qLargest = std::max(qLargest, sampled[i].q);
        qError = std::max(qError, std::abs(values[4 * i] - sampled[i].q));
        xyError = std::max({xyError, std::abs(values[4 * i + 1] - sampled[i].x),
                            std::abs(values[4 * i + 2] - sampled[i].y)});
    }
    EXPECT_GT(qLargest, 1e-4);
    EXPECT_LT(qError, 1e-6);
    EXPECT_LT(xyError, 1e-6);
}
