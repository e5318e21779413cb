/*
 * Checks the path from raw points to sparse rows of neighbour probabilities, and the tables of
 * library and metric codes. The search is tested by itself against exact neighbours; the other
 * generator tests run the whole computation and look at row length, row sums, column order and how
 * values follow similarity. The expected sizes rest on one relation: k is three times the
 * perplexity plus one slot for the point itself, and a row stores the other k - 1. Fallbacks and
 * failures are covered too, including what the caller's parameters and matrix hold afterwards.
 */
#include "EngineDataFixture.h"
#include "engine/knn/JointProbabilityGenerator.h"
#include "engine/knn/KnnOptions.h"
#include "engine/knn/KnnSearchException.h"
#include "engine/tsne/SparseMatrix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>

using namespace enginetest;

namespace {

double rowSum(const SparseRow& row)
{
    double s = 0;
    for (const auto& e : row.entries)
        s += e.second;
    return s;
}

// Fields not set here keep the record's defaults, so k follows from the perplexity alone: 30 gives
// 91 and 5 gives 16.
JointProbabilityParameters parametersFor(int32_t library, int32_t metric, float perplexity = 30.f)
{
    JointProbabilityParameters p;
    p.knnLibrary = library;
    p.distanceMetric = metric;
    p.perplexity = perplexity;
    return p;
}

} // namespace

TEST(JointProbabilityGeneratorTest, DefaultsAreThoseOfTheRecord)
{
    const JointProbabilityParameters p;
    EXPECT_EQ(p.perplexity, 30.f);
    EXPECT_EQ(p.perplexityMultiplier, 3);
    EXPECT_EQ(p.numberOfTrees, 4);
    EXPECT_EQ(p.numberOfChecks, 1024);
    EXPECT_EQ(p.knnLibrary, -1);
    EXPECT_EQ(p.distanceMetric, 0);
    // 30 * 3 + 1: the extra neighbour is the point itself.
    EXPECT_EQ(neighbourCount(p, 1000), 91);
}

// Both libraries against an exhaustive search: recall of the k neighbours, slot 0 the point
// itself, and squared Euclidean distances.
TEST(JointProbabilityGeneratorTest, NeighbourRecallAgainstExhaustiveSearch)
{
    // Recall is a ratio, so the thresholds below serve both sizes.
    const uint32_t n = testsupport::sanitizerBuild() ? 1500 : 4000;
    const uint32_t dims = 12;
    const std::vector<float> points = clusteredPoints(n, dims, 6, 11);
    // Must agree with the default perplexity of parametersFor, since the index and distance arrays
    // are read with k as the row stride.
    const uint32_t k = 91;
    const auto exact = exactNeighbours(points, dims, k);

    const struct
    {
        const char* name;
        int32_t library;
        double minimumRecall;
    } cases[] = {{"FLANN", -1, 0.97}, {"Annoy", 1, 0.6}};
    for (const auto& c : cases) {
        JointProbabilityGenerator generator;
        JointProbabilityParameters parameters = parametersFor(c.library, 0);
        std::vector<float> distances;
        std::vector<int32_t> indices;
        generator.computeApproximateKnn(points.data(), dims, n, distances, indices, parameters);
        ASSERT_EQ(indices.size(), size_t(n) * k) << c.name;
        size_t hits = 0, selfFirst = 0;
        for (uint32_t i = 0; i < n; ++i) {
            // Membership in a set ignores order, so recall does not suffer when near-equal
            // neighbours swap slots. Slot 0 counts towards it as well.
            const std::set<uint32_t> truth(exact[i].begin(), exact[i].end());
            selfFirst += indices[size_t(i) * k] == int32_t(i);
            for (uint32_t j = 0; j < k; ++j) {
                const int32_t found = indices[size_t(i) * k + j];
                // The range is asserted, not just expected, because the index is used to address
                // points a few lines below.
                ASSERT_GE(found, 0);
                ASSERT_LT(found, int32_t(n));
                hits += truth.count(uint32_t(found));
                const double expected =
                    squaredDistance(&points[size_t(i) * dims], &points[size_t(found) * dims], dims);
                // The tolerance is absolute near zero and relative for large values: 0.001 for the
                // point itself, about 0.1 at a squared distance of 100.
                ASSERT_NEAR(distances[size_t(i) * k + j], expected, 1e-3 * (1 + expected))
                    << c.name << " point " << i << " slot " << j;
            }
        }
        const double recall = double(hits) / (double(n) * k);
        EXPECT_GE(recall, c.minimumRecall) << c.name;
        EXPECT_EQ(selfFirst, n) << c.name;
        RecordProperty(std::string(c.name) + "_recall", std::to_string(recall));
    }
}

TEST(JointProbabilityGeneratorTest, RowsHoldKMinusOneNormalisedEntries)
{
    const struct
    {
        const char* name;
        uint32_t n;
        float perplexity;
        int32_t library;
        size_t entries;
    } cases[] = {
        {"defaults", 400, 30.f, -1, 90},
        {"Annoy defaults", 400, 30.f, 1, 90},
        {"perplexity 1", 50, 1.f, -1, 3},
        // The analysis lowers the perplexity to n / 4 for small selections.
        {"lowered perplexity", 20, 5.f, -1, 15},
        {"lowered perplexity, Annoy", 20, 5.f, 1, 15},
        {"perplexity 0 keeps rows empty", 3, 0.f, -1, 0},
        {"single point", 1, 0.f, 1, 0},
    };
    for (const auto& c : cases) {
        const std::vector<float> points = clusteredPoints(c.n, 5, 3, c.n);
        SparseMatrix P;
        JointProbabilityGenerator generator;
        JointProbabilityParameters parameters = parametersFor(c.library, 0, c.perplexity);
        generator.computeJointProbabilities(points.data(), 5, c.n, P, parameters);
        // The matrix gets one row per point even when the rows are empty, as with perplexity 0,
        // where k is 1 and that one slot is the point itself.
        ASSERT_EQ(P.size(), c.n) << c.name;
        for (uint32_t i = 0; i < c.n; ++i) {
            ASSERT_EQ(P[i].entries.size(), c.entries) << c.name << " row " << i;
            // An empty row sums to 0, so the sum is checked only where entries are expected.
            if (c.entries > 0) {
                EXPECT_NEAR(rowSum(P[i]), 1.0, 1e-5) << c.name << " row " << i;
            }
            for (size_t e = 0; e < P[i].entries.size(); ++e) {
                EXPECT_NE(P[i].entries[e].first, i) << c.name;
                if (e > 0) {
                    // Strictly rising columns also rule out the same neighbour appearing twice in
                    // a row.
                    EXPECT_LT(P[i].entries[e - 1].first, P[i].entries[e].first) << c.name;
                }
            }
        }
    }
}

TEST(JointProbabilityGeneratorTest, DuplicatePointsGetTheUniformFallback)
{
    // Ten copies of each of 30 points; perplexity 3 gives k = 10, so every point's neighbours
    // beyond slot 0 are its nine copies at distance 0, or itself.
    const uint32_t copies = 10, distinct = 30, dims = 3;
    const std::vector<float> base = clusteredPoints(distinct, dims, 3, 5);
    std::vector<float> points;
    // Copies lie next to each other: points 0 to 9 repeat base point 0, points 10 to 19 base point
    // 1. Dividing an index by copies therefore gives its group.
    for (uint32_t i = 0; i < distinct * copies; ++i)
        points.insert(points.end(), base.begin() + (i / copies) * dims,
                      base.begin() + (i / copies + 1) * dims);
    SparseMatrix P;
    JointProbabilityGenerator generator;
    JointProbabilityParameters parameters = parametersFor(-1, 0, 3.f);
    generator.computeJointProbabilities(points.data(), dims, distinct * copies, P, parameters);
    for (uint32_t i = 0; i < distinct * copies; ++i) {
        EXPECT_EQ(P[i].entries.size(), 9u) << i;
        for (const auto& [column, value] : P[i].entries) {
            // Only the group is checked, not that the column differs from i: with all distances 0,
            // the search may return a copy in slot 0 and the point itself later.
            EXPECT_EQ(column / copies, i / copies) << "a copy of point " << i;
            // Nine equal distances have entropy ln 9 at any kernel width and cannot reach the ln 3
            // asked for, so each entry gets an equal share.
            EXPECT_FLOAT_EQ(value, 1.f / 9.f);
        }
    }
}

TEST(JointProbabilityGeneratorTest, HnswFallsBackToFlann)
{
    const std::vector<float> points = clusteredPoints(100, 4, 2, 3);
    SparseMatrix P;
    JointProbabilityGenerator generator;
    JointProbabilityParameters parameters = parametersFor(0, 0, 5.f);
    generator.computeJointProbabilities(points.data(), 4, 100, P, parameters);
    // The generator changes the caller's record: a library code of 0 comes back as -1, so the
    // record names the library that was used.
    EXPECT_EQ(parameters.knnLibrary, -1);
    EXPECT_EQ(P[0].entries.size(), 15u);
}

TEST(JointProbabilityGeneratorTest, ShortAnnoyResultIsAFailureNotZeroNeighbours)
{
    // Without trees Annoy finds nothing.
    const std::vector<float> points = clusteredPoints(60, 4, 2, 9);
    SparseMatrix P;
    JointProbabilityGenerator generator;
    JointProbabilityParameters parameters = parametersFor(1, 0, 5.f);
    parameters.numberOfTrees = 0;
    testing::internal::CaptureStdout();
    try {
        generator.computeJointProbabilities(points.data(), 4, 60, P, parameters);
        // ADD_FAILURE carries on where FAIL would return, so the captured output is still
        // collected below and the capture does not stay open.
        ADD_FAILURE() << "no exception";
    } catch (const KnnSearchException& e) {
        EXPECT_STREQ(e.what(),
                     "Requesting 16 neighbors, but ANNOY returned only 0. Please increase search_k");
    }
    // The same message goes to standard output and into the exception. The 16 is 5 * 3 + 1.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Requesting 16 neighbors, but ANNOY returned only 0. Please increase search_k\n");
    EXPECT_TRUE(P.empty()) << "nothing may look computed";
}

TEST(JointProbabilityGeneratorTest, AnnoyMetricsGiveMoreAlikePointsLargerAffinities)
{
    const uint32_t n = 300, dims = 6;
    std::vector<float> points = clusteredPoints(n, dims, 4, 21);
    // Larger means more alike for each metric, so distances are negated while cosine and dot
    // product are used as they are. The codes are those of the Annoy table in OptionTables.
    auto similarity = [&](int32_t metric, uint32_t i, uint32_t j) {
        const float* a = &points[size_t(i) * dims];
        const float* b = &points[size_t(j) * dims];
        double dot = 0, na = 0, nb = 0, l1 = 0;
        for (uint32_t d = 0; d < dims; ++d) {
            dot += double(a[d]) * b[d];
            na += double(a[d]) * a[d];
            nb += double(b[d]) * b[d];
            l1 += std::fabs(double(a[d]) - b[d]);
        }
        switch (metric) {
        case 1: return dot / std::sqrt(na * nb);
        case 3: return -l1;
        case 5: return dot;
        default: return -squaredDistance(a, b, dims);
        }
    };
    for (int32_t metric : {0, 1, 3, 5}) {
        SparseMatrix P;
        JointProbabilityGenerator generator;
        JointProbabilityParameters parameters = parametersFor(1, metric, 5.f);
        generator.computeJointProbabilities(points.data(), dims, n, P, parameters);
        size_t ordered = 0, pairs = 0;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(rowSum(P[i]), 1.0, 1e-5) << "metric " << metric;
            const auto& e = P[i].entries;
            for (size_t a = 0; a < e.size(); ++a)
                for (size_t b = 0; b < e.size(); ++b)
                    if (similarity(metric, i, e[a].first) > similarity(metric, i, e[b].first) + 1e-6) {
                        ++pairs;
                        // Equal probabilities are accepted, since clearly different similarities
                        // can still round to the same float.
                        ordered += e[a].second >= e[b].second;
                    }
        }
        // Without any compared pair, the equality below would hold trivially.
        EXPECT_GT(pairs, 0u);
        EXPECT_EQ(ordered, pairs) << "metric " << metric;
    }
}

TEST(JointProbabilityGeneratorTest, OptionTables)
{
    using Table = std::map<std::string, int32_t>;
    EXPECT_EQ(supportedKnnLibraries(), (Table{{"ANNOY", 1}, {"FLANN", -1}}));
    EXPECT_EQ(supportedDistanceMetrics(-1), (Table{{"Euclidean", 0}}));
    // Code 0 has a metric table although supportedKnnLibraries does not offer it.
    EXPECT_EQ(supportedDistanceMetrics(0), (Table{{"Euclidean", 0}, {"Inner Product", 2}}));
    EXPECT_EQ(supportedDistanceMetrics(1),
              (Table{{"Cosine", 1}, {"Dot", 5}, {"Euclidean", 0}, {"Manhattan", 3}}));
    // The nearest codes on either side of the accepted range -1 to 1.
    for (int32_t code : {2, -2}) {
        try {
            supportedDistanceMetrics(code);
            ADD_FAILURE() << code;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "knn_lib value out of range");
        }
    }
}
