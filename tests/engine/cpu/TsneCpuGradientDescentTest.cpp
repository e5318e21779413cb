/*
 * Tests the t-SNE descent at three levels: single steps with hand-set state, gradients against a
 * direct sum over all pairs, and whole runs of iterate. After initialize, the descent works on the
 * embedding it was given, so tests can rescale or replace the coordinates before the next step. A
 * theta of 0 selects the exact gradient and a larger one the Barnes-Hut tree; iterate follows the
 * current value, so a test may change it between calls. Other tests cover the random starting
 * layout, the symmetrised input and very small point sets.
 */
#include "engine/cpu/TsneCpuGradientDescent.h"
#include "EngineDataFixture.h"
#include "ExceptionFixture.h"
#include "engine/knn/JointProbabilityGenerator.h"
#include "engine/tsne/Rand15Generator.h"
#include "TestSupport.h"
#include "engine/tsne/TsneDescentSteps.h"
#include "engine/tsne/TsneEmbedding.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

using namespace enginetest;

namespace {

// The number of points follows from the array length, so points has to hold whole rows of dims
// values. The result is the input for initialize; the gradient test reads the symmetrised form
// back from the descent.
SparseMatrix probabilitiesOf(const std::vector<float>& points, uint32_t dims, float perplexity)
{
    SparseMatrix P;
    JointProbabilityGenerator generator;
    JointProbabilityParameters parameters;
    parameters.perplexity = perplexity;
    generator.computeJointProbabilities(points.data(), dims, uint32_t(points.size() / dims), P,
                                        parameters);
    return P;
}

// The settings of the t-SNE analysis for n points.
TsneParameters analysisParameters(uint32_t n, int32_t seed)
{
    TsneParameters p;
    p.seed = seed;
    p.momentumSwitchIteration = 100;
    // The floating-point divisor keeps the fraction: 1000 points give 10.2, where integer division
    // would give 10. The cap of 40 is reached at 150000 points.
    p.exaggerationFactor = std::min(float(n / 5000.0 + 10), 40.f);
    p.exaggerationRemovalIteration = 100;
    p.exaggerationDecayIterations = 70;
    return p;
}

// dC/dy_i = 4 sum_j (E p_ij - w_ij / Z) w_ij (y_i - y_j), p_ij = S_ij / N, w = 1 / (1 + d^2).
std::vector<double> referenceGradient(const SparseMatrix& S, const std::vector<float>& y,
                                      double exaggeration)
{
    // Two points with S = 1 both ways make a quick check: p = 1 / 2, and w / z = w / (2w) = 1 / 2
    // at any distance, so without exaggeration the gradient is zero.
    const size_t n = S.size();
    double z = 0;
    auto w = [&](size_t i, size_t j) {
        const double dx = double(y[2 * i]) - y[2 * j], dy = double(y[2 * i + 1]) - y[2 * j + 1];
        return 1.0 / (1.0 + dx * dx + dy * dy);
    };
    // z runs over ordered pairs, so each pair counts twice, just as S holds an entry for both
    // directions.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (i != j)
                z += w(i, j);
    std::vector<double> g(2 * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            if (i == j)
                continue;
            // The rows of S add up to n in total, so dividing by n turns the entries into
            // probabilities that sum to 1.
            const double p = double(S[i].value(uint32_t(j))) / double(n);
            const double factor = 4 * (exaggeration * p - w(i, j) / z) * w(i, j);
            g[2 * i] += factor * (double(y[2 * i]) - y[2 * j]);
            g[2 * i + 1] += factor * (double(y[2 * i + 1]) - y[2 * j + 1]);
        }
    return g;
}

// Gives the gradient tests a scale for their tolerances; an empty vector yields 0.
double largestMagnitude(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

} // namespace

TEST(TsneCpuGradientDescentTest, DefaultsOfTheRecordAndANewDescent)
{
    const TsneParameters p;
    EXPECT_EQ(p.seed, -1);
    // EXPECT_EQ has no tolerance, so the suffix matters: 0.1f and 0.1 are different numbers, and
    // changing a field between float and double can fail here even with the same written default.
    EXPECT_EQ(p.initialSpread, 0.1f);
    EXPECT_EQ(p.dimensions, 2);
    EXPECT_EQ(p.minimumGain, 0.1);
    EXPECT_EQ(p.learningRate, 200);
    EXPECT_EQ(p.momentum, 0.2);
    EXPECT_EQ(p.finalMomentum, 0.5);
    EXPECT_EQ(p.momentumSwitchIteration, 250);
    EXPECT_EQ(p.exaggerationFactor, 4);
    EXPECT_EQ(p.exaggerationRemovalIteration, 250u);
    EXPECT_EQ(p.exaggerationDecayIterations, 150u);
    EXPECT_FALSE(p.embeddingPreset);

    TsneCpuGradientDescent descent;
    EXPECT_FALSE(descent.initialized);
    EXPECT_EQ(descent.iteration, 0u);
    EXPECT_EQ(descent.finalExaggeration, 1.0);
    EXPECT_EQ(descent.theta, 0.f);
    EXPECT_EQ(descent.logger, nullptr);
    // Calling iterate before initialize has to throw. The whole message is compared, so rewording
    // it in the engine breaks this test.
    EXPECT_EQ(logicErrorOf([&] { descent.iterate(1.0); }),
              "Cannot compute a gradient descent iteration on unitialized data");
}

TEST(TsneCpuGradientDescentTest, SymmetrisationAveragesBothDirections)
{
    SparseMatrix P;
    P.resize(3);
    // Each result is (P_ij + P_ji) / 2, with a missing entry counting as 0: the pair 0, 1 gives
    // (0.5 + 1) / 2 = 0.75 and the pair 0, 2 gives (0.5 + 0) / 2 = 0.25. These values are exact in
    // binary, so the rows can be compared without a tolerance.
    P[0].entries = {{1, 0.5f}, {2, 0.5f}};
    P[1].entries = {{0, 1.f}};
    P[2].entries = {{1, 0.75f}, {2, 0.25f}}; // a self entry, as duplicates can give
    SparseMatrix S;
    symmetrizeProbabilities(P, S);
    using Entries = std::vector<std::pair<uint32_t, float>>;
    EXPECT_EQ(S[0].entries, (Entries{{1, 0.75f}, {2, 0.25f}}));
    EXPECT_EQ(S[1].entries, (Entries{{0, 0.75f}, {2, 0.375f}}));
    // Row 2 gains an entry for 0 that P[2] lacks, because the pair is known from the other side.
    // The self entry averages with itself and stays 0.25.
    EXPECT_EQ(S[2].entries, (Entries{{0, 0.25f}, {1, 0.375f}, {2, 0.25f}}));
    double total = 0;
    for (const SparseRow& row : S.rows)
        for (const auto& e : row.entries)
            total += e.second;
    // Averaging moves weight between rows but keeps the total: three rows that each sum to 1 still
    // give 3.
    EXPECT_DOUBLE_EQ(total, 3.0);

    // Index 3 names a row that a matrix of 3 rows does not have.
    P[1].entries = {{3, 1.f}};
    EXPECT_THROW(symmetrizeProbabilities(P, S), std::out_of_range);
}

TEST(TsneCpuGradientDescentTest, ExaggerationAndMomentumScheduleOfTheAnalysis)
{
    // The analysis's settings for 1000 points: E = 10.2, R = 100, D = 70.
    const TsneParameters p = analysisParameters(1000, 1);
    // The factor holds its full value through iteration 100 and then falls in a straight line to 1
    // at iteration 170. At 135 half of the 9.2 is gone: 10.2 - 4.6 = 5.6.
    const struct
    {
        uint32_t iteration;
        float exaggeration;
    } table[] = {{0, 10.2f},
                 {100, 10.2f},
                 {101, 10.2f - 9.2f / 70},
                 {135, 5.6f},
                 {168, 1.f + 9.2f * 2 / 70},
                 {169, 1.f + 9.2f / 70},
                 {170, 1.f},
                 {5000, 1.f}};
    for (const auto& row : table)
        EXPECT_NEAR(exaggerationFactor(p, 1.0, row.iteration), row.exaggeration, 1e-5)
            << "iteration " << row.iteration;

    // One update per iteration of interest on a tiny embedding: the momentum and whether the
    // embedding is stretched to a diameter of 0.1 or only centred.
    SparseMatrix P;
    P.resize(2);
    P[0][1] = 1.f;
    P[1][0] = 1.f;
    // The final momentum already applies at iteration 100, one step before the exaggeration starts
    // to fall. Stretching ends before the decay does: iteration 168, with a factor near 1.26,
    // still stretches, while 169, with a factor near 1.13, only centres.
    const struct
    {
        uint32_t iteration;
        float momentum;
        bool stretched;
    } steps[] = {{0, 0.2f, true},   {99, 0.2f, true},   {100, 0.5f, true},
                 {168, 0.5f, true}, {169, 0.5f, false}, {400, 0.5f, false}};
    for (const auto& step : steps) {
        TsneEmbedding embedding;
        TsneCpuGradientDescent descent;
        descent.initialize(P, &embedding, p);
        // State is set after initialize, which resets the iteration to 0. With a zero gradient,
        // gain and learning rate drop out and the new update is the momentum times 1e-6. Both
        // points move by the same amount, so their distance of 0.01 changes only through
        // stretching.
        embedding.coordinates = {0.f, 0.f, 0.01f, 0.f};
        descent.gradient.assign(4, 0.f);
        descent.update.assign(4, 1e-6f);
        descent.iteration = step.iteration;
        descent.updateEmbedding(1.0);
        EXPECT_FLOAT_EQ(descent.update[1], step.momentum * 1e-6f) << step.iteration;
        EXPECT_EQ(descent.iteration, step.iteration + 1);
        const float extent = embedding.coordinates[2] - embedding.coordinates[0];
        EXPECT_NEAR(extent, step.stretched ? 0.1f : 0.01f, 1e-6f) << step.iteration;
        // Opposite x values show that the layout was centred, in the stretched case as well.
        EXPECT_NEAR(embedding.coordinates[0] + embedding.coordinates[2], 0.f, 1e-7f);
    }
}

TEST(TsneCpuGradientDescentTest, GainsGrowOnSignChangesShrinkOtherwiseAndKeepAFloor)
{
    SparseMatrix P;
    // The rows can stay empty because updateEmbedding is called directly and the gradient is
    // filled in by hand.
    P.resize(3);
    TsneEmbedding embedding;
    TsneCpuGradientDescent descent;
    descent.initialize(P, &embedding, analysisParameters(3, 1));
    // A first step (zero previous update): a non-zero gradient grows the gain to 1.2, a zero one
    // shrinks it to 0.8; a gain of 0.11 that shrinks stops at 0.1.
    descent.gradient = {0.5f, -0.5f, 0.f, 0.f, 1.f, 1.f};
    // The last point has an update of 2 along a gradient of 1. Equal signs mean the previous step
    // went uphill, so its gain shrinks.
    descent.update = {0.f, 0.f, 0.f, 0.f, 0.f, 2.f};
    descent.gains = {1.f, 1.f, 1.f, 0.11f, 1.f, 0.11f};
    descent.updateEmbedding(1.0);
    const std::vector<float> expected = {1.2f, 1.2f, 0.8f, 0.1f, 1.2f, 0.1f};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(descent.gains[k], expected[k]) << k;
    // The step uses the gain just adapted: 0.2 * 0 - 1.2 * 200 * 0.5 = -120, where the old gain of
    // 1 would give -100.
    EXPECT_FLOAT_EQ(descent.update[0], -1.2f * 200 * 0.5f);
    // The floor applies before the step as well: 0.4 - 0.1 * 200 = -19.6.
    EXPECT_FLOAT_EQ(descent.update[5], 0.2f * 2.f - 0.1f * 200 * 1.f);
}

TEST(TsneCpuGradientDescentTest, ExactGradientMatchesAnIndependentReference)
{
    const uint32_t n = 60;
    const std::vector<float> points = clusteredPoints(n, 5, 3, 2);
    const SparseMatrix P = probabilitiesOf(points, 5, 5.f);
    TsneEmbedding embedding;
    TsneCpuGradientDescent descent;
    descent.initialize(P, &embedding, analysisParameters(n, 3));
    // Spread the layout so that both terms matter.
    for (float& v : embedding.coordinates)
        v *= 30.f;
    for (double exaggeration : {1.0, 10.2}) {
        // The coordinates were scaled after initialize, so the distribution is computed from the
        // new layout before the gradient is taken.
        descent.computeLowDimensionalDistribution();
        descent.computeExactGradient(exaggeration);
        const std::vector<double> g =
            referenceGradient(descent.symmetrizedMatrix, embedding.coordinates, exaggeration);
        const double scale = largestMagnitude(g);
        // A zero scale would make the tolerance zero and the comparison meaningless.
        ASSERT_GT(scale, 0);
        for (size_t k = 0; k < g.size(); ++k)
            EXPECT_NEAR(descent.gradient[k], g[k], 1e-4 * scale) << "coordinate " << k;
    }
}

TEST(TsneCpuGradientDescentTest, BarnesHutApproachesAQuarterOfTheExactGradient)
{
    const uint32_t n = testsupport::sanitizerBuild() ? 200 : 400;
    const std::vector<float> points = clusteredPoints(n, 5, 4, 6);
    const SparseMatrix P = probabilitiesOf(points, 5, 10.f);
    TsneEmbedding embedding;
    TsneCpuGradientDescent descent;
    descent.initialize(P, &embedding, analysisParameters(n, 4));
    for (float& v : embedding.coordinates)
        v *= 50.f;
    descent.computeLowDimensionalDistribution();
    descent.computeExactGradient(4.0);
    // Copied because the Barnes-Hut calls below write to the same gradient vector.
    std::vector<double> exactQuarter(descent.gradient.begin(), descent.gradient.end());
    for (double& v : exactQuarter)
        v /= 4;
    const double scale = largestMagnitude(exactQuarter);

    // Larger than any real error, so the first theta only sets the mark for the next. A smaller
    // theta opens more cells, so the error must not grow from one theta to the next.
    double previousError = 1e300;
    for (float theta : {0.8f, 0.3f, 0.01f}) {
        descent.theta = theta;
        descent.computeBarnesHutGradient(4.0);
        double error = 0;
        for (size_t k = 0; k < exactQuarter.size(); ++k)
            error = std::max(error, std::fabs(descent.gradient[k] - exactQuarter[k]));
        EXPECT_LE(error, previousError) << "theta " << theta;
        previousError = error;
    }
    EXPECT_LT(previousError, 1e-4 * scale);
}

TEST(TsneCpuGradientDescentTest, QIsAllocatedOnlyForTheExactGradient)
{
    const uint32_t n = 300;
    const std::vector<float> points = clusteredPoints(n, 4, 3, 1);
    const SparseMatrix P = probabilitiesOf(points, 4, 10.f);
    TsneEmbedding embedding;
    TsneCpuGradientDescent descent;
    // Set before initialize because a new descent has theta 0, which selects the exact gradient.
    descent.theta = 0.5f;
    descent.initialize(P, &embedding, analysisParameters(n, 1));
    EXPECT_TRUE(descent.Q.empty());
    descent.iterate(1.0);
    EXPECT_TRUE(descent.Q.empty());
    descent.theta = 0.f;
    descent.iterate(1.0);
    // The exact gradient keeps one value per ordered pair: 300 * 300 = 90000 entries.
    EXPECT_EQ(descent.Q.size(), size_t(n) * n);
    descent.theta = 0.2f;
    descent.iterate(1.0);
    // Capacity, not size, is checked: going back to the tree has to release the memory, not just
    // clear the vector.
    EXPECT_EQ(descent.Q.capacity(), 0u);
}

TEST(TsneCpuGradientDescentTest, SameSeedGivesBitIdenticalEmbeddingsWithAnyThreadCount)
{
    const int threads = omp_get_max_threads();
    const uint32_t n = testsupport::sanitizerBuild() ? 1200 : 2500;
    const std::vector<float> points = clusteredPoints(n, 8, 5, 12);
    const SparseMatrix P = probabilitiesOf(points, 8, 20.f);
    for (float theta : {0.f, 0.5f}) {
        // The exact gradient visits all pairs in each iteration, so it runs on the first 300
        // points only.
        const uint32_t used = theta == 0.f ? 300 : n;
        SparseMatrix subset = P;
        if (used < n) {
            // Dropping rows is not enough: the rows that stay may still name removed points, and
            // symmetrisation throws on an index beyond the matrix.
            subset.resize(used);
            for (SparseRow& row : subset.rows)
                row.entries.erase(std::remove_if(row.entries.begin(), row.entries.end(),
                                                 [&](const auto& e) { return e.first >= used; }),
                                  row.entries.end());
        }
        std::vector<float> results[2];
        int run = 0;
        for (int t : {1, 8}) {
            omp_set_num_threads(t);
            TsneEmbedding embedding;
            TsneCpuGradientDescent descent;
            descent.initialize(subset, &embedding, analysisParameters(used, 77));
            descent.theta = theta;
            // Each iteration starts from the last one's result, so even a tiny difference in
            // rounding between thread counts gets 40 steps to show.
            for (int i = 0; i < 40; ++i)
                descent.iterate(1.0);
            results[run++] = embedding.coordinates;
        }
        ASSERT_EQ(results[0].size(), size_t(used) * 2);
        // Comparing bytes is stricter than comparing floats: 0 and -0 would count as different.
        // The 4 is the size of a float.
        EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * 4), 0)
            << "theta " << theta;
    }
    omp_set_num_threads(threads);
}

TEST(TsneCpuGradientDescentTest, RandomLayoutIsFixedBySeedOnEveryPlatform)
{
    // The 15-bit sequence of seed 1 that the Windows C runtime gives.
    Rand15Generator random(1);
    for (uint32_t expected : {41u, 18467u, 6334u, 26500u, 19169u, 15724u})
        EXPECT_EQ(random.next(), expected);

    const uint32_t n = 20000;
    std::vector<float> a(2 * n), b(2 * n);
    std::srand(5); // the C library's generator plays no part
    initializeEmbeddingPosition(a, n, 2, 1234, 0.1f);
    std::srand(99);
    initializeEmbeddingPosition(b, n, 2, 1234, 0.1f);
    EXPECT_EQ(a, b);
    double sum = 0, squares = 0;
    for (float v : a) {
        sum += v;
        squares += double(v) * v;
    }
    // With 40000 values of sigma 0.1 the mean strays by about 0.1 / 200 = 0.0005, so the tolerance
    // is ten times that.
    EXPECT_NEAR(sum / a.size(), 0.0, 0.005);
    EXPECT_NEAR(std::sqrt(squares / a.size()), 0.1, 0.005) << "normal with the spread as sigma";

    // The first point of seed 1 by hand: draws 41 and 18467 give s = 0.99499 + 0.0016... >= 1?
    // 41 -> -0.99750, 18467 -> 0.12714: s = 1.01117, rejected; 6334, 26500 are next.
    const double x1 = 6334 / 32768.0 * 2 - 1, x2 = 26500 / 32768.0 * 2 - 1;
    // This is the polar method: a pair is kept only if it falls inside the unit circle. Here x1 is
    // about -0.613 and x2 about 0.617, so s is about 0.757 and the pair is accepted. It supplies
    // both coordinates of the point.
    const double s = x1 * x1 + x2 * x2;
    const double m = std::sqrt(-2 * std::log(s) / s);
    std::vector<float> one(2);
    initializeEmbeddingPosition(one, 1, 2, 1, 0.1f);
    EXPECT_FLOAT_EQ(one[0], float(m * 0.1 * x1));
    EXPECT_FLOAT_EQ(one[1], float(m * 0.1 * x2));

    std::vector<float> timed(2 * 100);
    initializeEmbeddingPosition(timed, 100, 2, -1, 0.1f); // the current time as seed
    // The values differ from run to run, so the test only checks that the zero-filled array was
    // written.
    EXPECT_NE(timed[0], 0.f);
}

TEST(TsneCpuGradientDescentTest, ReinitialisationOfTheSameSizeKeepsUpdatesAndGains)
{
    const std::vector<float> points = clusteredPoints(50, 4, 2, 1);
    const SparseMatrix P = probabilitiesOf(points, 4, 5.f);
    TsneEmbedding embedding;
    TsneCpuGradientDescent descent;
    descent.initialize(P, &embedding, analysisParameters(50, 1));
    for (int i = 0; i < 5; ++i)
        descent.iterate(1.0);
    // Copied before the second initialize so that they can be compared afterwards. Reusing a
    // descent for the same number of points restarts the iteration count but carries over momentum
    // and gains; a fresh start needs a new object.
    const std::vector<float> gains = descent.gains, update = descent.update;
    descent.initialize(P, &embedding, analysisParameters(50, 2));
    EXPECT_EQ(descent.iteration, 0u);
    EXPECT_EQ(descent.gains, gains);
    EXPECT_EQ(descent.update, update);
}

TEST(TsneCpuGradientDescentTest, EmbedsSeparatedClustersApart)
{
    for (float theta : {0.f, 0.5f}) {
        const uint32_t n = 240, dims = 10;
        const std::vector<float> points = clusteredPoints(n, dims, 3, 31);
        const SparseMatrix P = probabilitiesOf(points, dims, 20.f);
        TsneEmbedding embedding;
        TsneCpuGradientDescent descent;
        descent.initialize(P, &embedding, analysisParameters(n, 5));
        descent.theta = theta;
        // The exaggeration is gone from iteration 170 on, so about 130 iterations run with the
        // plain gradient.
        for (int i = 0; i < 300; ++i)
            descent.iterate(1.0);
        // Each point's nearest embedded neighbour belongs to its own cluster (i % 3).
        uint32_t same = 0;
        for (uint32_t i = 0; i < n; ++i) {
            double best = 1e300;
            // A NaN distance never beats best, which would leave nearest at i and count as a
            // match; the finiteness check below fails in that case.
            uint32_t nearest = i;
            for (uint32_t j = 0; j < n; ++j) {
                if (j == i)
                    continue;
                const double d = squaredDistance(&embedding.coordinates[2 * i],
                                                 &embedding.coordinates[2 * j], 2);
                if (d < best) {
                    best = d;
                    nearest = j;
                }
            }
            same += nearest % 3 == i % 3;
        }
        // Integer arithmetic gives 240 * 98 / 100 = 235, so up to five points may have a neighbour
        // from another cluster.
        EXPECT_GE(same, n * 98 / 100) << "theta " << theta;
        for (float v : embedding.coordinates)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(TsneCpuGradientDescentTest, TinySetsStayFinite)
{
    for (uint32_t n : {0u, 1u, 2u, 3u}) {
        for (float theta : {0.f, 0.5f}) {
            SparseMatrix P;
            P.resize(n);
            // With one point there are no pairs, so the sum over pairs that normalises the
            // repulsion is empty. With three, the last point has no neighbours and feels repulsion
            // alone.
            if (n >= 2) {
                P[0][1] = 1.f;
                P[1][0] = 1.f;
            }
            TsneEmbedding embedding;
            TsneCpuGradientDescent descent;
            descent.initialize(P, &embedding, analysisParameters(n, 3));
            descent.theta = theta;
            // 200 iterations pass through full exaggeration, its decay and the plain phase.
            for (int i = 0; i < 200; ++i)
                descent.iterate(1.0);
            ASSERT_EQ(embedding.coordinates.size(), size_t(n) * 2);
            for (float v : embedding.coordinates)
                EXPECT_TRUE(std::isfinite(v)) << n << " points, theta " << theta;
        }
    }
    TsneEmbedding embedding;
    TsneCpuGradientDescent descent;
    TsneParameters oneDimension;
    oneDimension.dimensions = 1;
    // The loop above accepts an empty matrix in two dimensions, so the exception here comes from
    // the dimension count.
    EXPECT_THROW(descent.initialize(SparseMatrix(), &embedding, oneDimension), std::logic_error);
}
