#include "GLContextFixture.h"
#include "engine/cpu/TsneCpuGradientDescent.h"
#include "engine/gl/GLContextGuard.h"
#include "engine/gl/OpenGLVersionFlags.h"
#include "engine/gpu/TsneGpuGradientDescent.h"
#include "engine/knn/JointProbabilityGenerator.h"
#include "engine/tsne/TsneEmbedding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>

namespace {

// Clustered high-dimensional data and its conditional probabilities: 1/k for each of the k
// exact nearest neighbours of every point.
SparseMatrix clusteredConditionals(int clusters, int perCluster, int dims, int k)
{
    std::mt19937 random(42);
    std::normal_distribution<float> noise(0.f, 1.f);
    std::vector<std::vector<float>> points;
    for (int c = 0; c < clusters; ++c) {
        std::vector<float> centre(static_cast<size_t>(dims));
        for (float& v : centre)
            v = 8.f * noise(random);
        for (int i = 0; i < perCluster; ++i) {
            std::vector<float> p = centre;
            for (float& v : p)
                v += noise(random);
            points.push_back(p);
        }
    }
    const size_t n = points.size();
    SparseMatrix P;
    P.resize(n);
    std::vector<std::pair<double, uint32_t>> distances(n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            double d = 0;
            for (int a = 0; a < dims; ++a)
                d += double(points[i][a] - points[j][a]) * (points[i][a] - points[j][a]);
            distances[j] = {j == i ? 1e300 : d, uint32_t(j)};
        }
        std::partial_sort(distances.begin(), distances.begin() + k, distances.end());
        for (int m = 0; m < k; ++m)
            P.rows[i][distances[m].second] = 1.f / k;
    }
    return P;
}

// KL(P || Q) of an embedding for the joint probabilities (P + P^T) / 2N.
double klDivergence(const SparseMatrix& P, const std::vector<float>& y)
{
    const size_t n = P.rows.size();
    double z = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (i != j) {
                const double dx = y[2 * i] - y[2 * j], dy = y[2 * i + 1] - y[2 * j + 1];
                z += 1.0 / (1.0 + dx * dx + dy * dy);
            }
    std::vector<std::vector<double>> joint(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i)
        for (const auto& [j, p] : P.rows[i].entries) {
            joint[i][j] += p / (2.0 * n);
            joint[j][i] += p / (2.0 * n);
        }
    double kl = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (joint[i][j] > 0) {
                const double dx = y[2 * i] - y[2 * j], dy = y[2 * i + 1] - y[2 * j + 1];
                const double q = 1.0 / (1.0 + dx * dx + dy * dy) / z;
                kl += joint[i][j] * std::log(joint[i][j] / q);
            }
    return kl;
}

// The analysis's settings for N points.
TsneParameters analysisParameters(size_t n)
{
    TsneParameters parameters;
    parameters.seed = 3;
    parameters.exaggerationFactor = std::min(10.0 + double(n) / 5000.0, 40.0);
    parameters.momentumSwitchIteration = 100;
    parameters.exaggerationRemovalIteration = 100;
    parameters.exaggerationDecayIterations = 70;
    return parameters;
}

class TsneGpuGradientDescentGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.create());
        guard = std::make_unique<GLContextGuard>(&gl.context, &gl.surface);
        ASSERT_TRUE(guard->isCurrent());
    }
    void TearDown() override
    {
        guard.reset();
        setOpenGL33Available(false);
        setOpenGL43Available(false);
    }

    TestGLContext gl;
    std::unique_ptr<GLContextGuard> guard;
};

} // namespace

TEST_F(TsneGpuGradientDescentGLTest, AutomaticModeFollowsTheAvailableOpenGL)
{
    struct Case
    {
        bool gl33, gl43;
        int32_t mode;
        bool fallbackMessage;
    };
    const Case cases[] = {
        {true, true, TsneGpuGradientDescent::ComputeShaders, false},
        {true, false, TsneGpuGradientDescent::Rasterization, true},
        {false, false, TsneGpuGradientDescent::Automatic, false}, // left as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gl33 << c.gl43);
        setOpenGL33Available(c.gl33);
        setOpenGL43Available(c.gl43);
        TsneGpuGradientDescent descent;
        testing::internal::CaptureStdout();
        descent.setMode(TsneGpuGradientDescent::Automatic);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(descent.mode, c.mode);
        EXPECT_EQ(out, c.fallbackMessage
                           ? "Compute shaders not available, using rasterization fallback\n"
                           : "");
    }
    // Mode 2 on OpenGL 3.3 alone runs the rasterisation variant.
    setOpenGL33Available(true);
    setOpenGL43Available(false);
    TsneGpuGradientDescent descent;
    TsneEmbedding embedding;
    testing::internal::CaptureStdout();
    descent.initialize(clusteredConditionals(2, 20, 4, 5), &embedding, analysisParameters(40));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(descent.mode, TsneGpuGradientDescent::Rasterization);
    EXPECT_TRUE(descent.rasterVariant.field.initialized);
    EXPECT_FALSE(descent.computeVariant.field.initialized);
    descent.iterate();
    EXPECT_EQ(descent.iteration, 1u);
}

TEST_F(TsneGpuGradientDescentGLTest, IteratingBeforeInitialisationThrows)
{
    TsneGpuGradientDescent descent;
    try {
        descent.iterate();
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Cannot compute a gradient descent iteration on unitialized data");
    }
}

TEST_F(TsneGpuGradientDescentGLTest, BothVariantsReachTheCpuDivergence)
{
    const SparseMatrix P = clusteredConditionals(3, 60, 10, 25);
    const TsneParameters parameters = analysisParameters(P.rows.size());
    const int iterations = 250;

    TsneCpuGradientDescent cpu;
    TsneEmbedding cpuEmbedding;
    cpu.initialize(P, &cpuEmbedding, parameters);
    const double initialKl = klDivergence(P, cpuEmbedding.coordinates);
    for (int t = 0; t < iterations; ++t)
        cpu.iterate(1.0);
    const double cpuKl = klDivergence(P, cpuEmbedding.coordinates);
    ASSERT_LT(cpuKl, 0.5 * initialKl);

    for (int32_t mode :
         {TsneGpuGradientDescent::ComputeShaders, TsneGpuGradientDescent::Rasterization}) {
        SCOPED_TRACE(mode);
        TsneGpuGradientDescent gpu;
        gpu.setMode(mode);
        TsneEmbedding embedding;
        gpu.initialize(P, &embedding, parameters);
        for (int t = 0; t < iterations; ++t)
            gpu.iterate(1.0);
        const double gpuKl = klDivergence(P, embedding.coordinates);
        EXPECT_NEAR(gpuKl, cpuKl, 0.1 * cpuKl) << "CPU " << cpuKl << " start " << initialKl;
        for (float v : embedding.coordinates)
            ASSERT_TRUE(std::isfinite(v));
    }
}

namespace {
// Thirty points in three clusters whose joint probabilities at perplexity 7 fly the map hundreds
// of units apart in its first steps, the CPU descent's as well.
SparseMatrix smallMapFlownApart()
{
    const uint32_t dims = 5;
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.f, 1.f);
    std::vector<float> points;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 10; ++i)
            for (uint32_t a = 0; a < dims; ++a)
                points.push_back(float(c == int(a % 3)) * 20.f + noise(random));
    SparseMatrix P;
    JointProbabilityGenerator generator;
    JointProbabilityParameters knn;
    knn.perplexity = 7.f;
    generator.computeJointProbabilities(points.data(), dims, 30, P, knn);
    return P;
}
} // namespace

// The compute variant's field grid on the map above is coarse beside the distances between its
// points. Each point's own kernel must then still be taken out of the field as the grid holds it,
// and steps where no point sees another must go on with the attraction alone, so the map closes up
// again instead of freezing where it is.
TEST_F(TsneGpuGradientDescentGLTest, SmallMapFlownApartKeepsConverging)
{
    const SparseMatrix P = smallMapFlownApart();
    const TsneParameters parameters = analysisParameters(30);
    const int iterations = 400;

    TsneCpuGradientDescent cpu;
    TsneEmbedding cpuEmbedding;
    cpu.initialize(P, &cpuEmbedding, parameters);
    for (int t = 0; t < iterations; ++t)
        cpu.iterate(1.0);
    const double cpuKl = klDivergence(P, cpuEmbedding.coordinates);

    TsneGpuGradientDescent gpu;
    gpu.setMode(TsneGpuGradientDescent::ComputeShaders);
    TsneEmbedding embedding;
    gpu.initialize(P, &embedding, parameters);
    for (int t = 0; t < 10; ++t)
        gpu.iterate(1.0);
    const std::vector<float> early = embedding.coordinates;
    const double earlyKl = klDivergence(P, early);
    for (int t = 10; t < iterations; ++t)
        gpu.iterate(1.0);
    const double kl = klDivergence(P, embedding.coordinates);
    for (float v : embedding.coordinates)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NE(embedding.coordinates, early);
    // The CPU descent gets from about 2.7 to 0.3 here; a frozen map stays near where it was.
    EXPECT_LT(kl, 0.7 * earlyKl) << "at 10 iterations " << earlyKl << ", CPU " << cpuKl;
    EXPECT_LT(kl, 2.0 * cpuKl) << "at 10 iterations " << earlyKl << ", CPU " << cpuKl;
}

// The rasterised variant's field ends at its kernel's support, so on the map above almost every
// step measures no repulsion and applies the previous gradient again: the map keeps the shape of
// its first steps while it flies on. Going on with the attraction alone instead would let pairs
// fall back into the support with grown gains and scatter the map at the first repulsion.
TEST_F(TsneGpuGradientDescentGLTest, RasterisedSmallMapFlownApartKeepsItsShape)
{
    const SparseMatrix P = smallMapFlownApart();
    TsneGpuGradientDescent gpu;
    gpu.setMode(TsneGpuGradientDescent::Rasterization);
    TsneEmbedding embedding;
    gpu.initialize(P, &embedding, analysisParameters(30));
    for (int t = 0; t < 10; ++t)
        gpu.iterate(1.0);
    const double earlyKl = klDivergence(P, embedding.coordinates);
    for (int t = 10; t < 400; ++t)
        gpu.iterate(1.0);
    for (float v : embedding.coordinates)
        ASSERT_TRUE(std::isfinite(v));
    // About 3.3 at 10 iterations and 3.1 at 400; scattered, the map reaches 9.
    EXPECT_LT(klDivergence(P, embedding.coordinates), 1.1 * earlyKl)
        << "at 10 iterations " << earlyKl;
}
