/*
 * Exercises WQM_DerivedDataClusters from cluster lists and naming through selection and merging to
 * per-cluster statistics and the CSV and JSON texts. Fixtures first load small matrices as files,
 * since cluster members are only (file, row) references to values in the loaded data. A recording
 * callback shows which refreshes a call sends, and the out-of-date flags show which cached results
 * it invalidates. Statistics of random clusters are compared with ClusterReference, which
 * recomputes them by plain loops over the same members. Cluster names derive from the set name, so
 * setName comes before setClusters where names matter.
 */
#include "data/derived/WQM_DerivedDataClusters.h"

#include "DerivedDataFixture.h"
#include "data/progress/ProgressReporter.h"
#include "RecordingUiInterface.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace derivedfixture;
using ::testing::ElementsAre;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using Rows = std::vector<std::vector<uint64_t>>;

// Five clusters of file 0: cluster c holds rows 10c, 10c + 1, ..., 10c + c (c + 1 members), and
// member indices equal to the rows.
std::vector<std::vector<PointRef>> fiveClusters()
{
    // The gaps between the row ranges let a row tell its cluster: row 32 is the third member of
    // cluster 3.
    std::vector<std::vector<PointRef>> members(5);
    for (uint64_t c = 0; c < 5; ++c)
        for (uint64_t j = 0; j <= c; ++j)
            members[c].push_back(PointRef{0, 10 * c + j});
    return members;
}

std::vector<std::vector<int32_t>> indicesOf(const std::vector<std::vector<PointRef>>& members)
{
    std::vector<std::vector<int32_t>> indices;
    for (const auto& cluster : members) {
        indices.emplace_back();
        for (const PointRef& p : cluster)
            indices.back().push_back(int32_t(p.row));
    }
    return indices;
}

Rows rowsOf(const WQM_DerivedDataClusters& clusters)
{
    Rows rows;
    for (const auto& cluster : clusters.members) {
        rows.emplace_back();
        for (const PointRef& p : cluster)
            rows.back().push_back(p.row);
    }
    return rows;
}

std::vector<bool> selectionOf(std::initializer_list<int> selected, size_t k)
{
    std::vector<bool> bits(k, false);
    for (int i : selected)
        bits[size_t(i)] = true;
    return bits;
}

class WQM_DerivedDataClustersTest : public DataManagerTest
{
protected:
    // Fifty rows cover the highest row fiveClusters uses, 44. Two columns of ones give dimensions
    // g0 and g1 and make the mean of a non-empty cluster exactly 1.
    void SetUp() override { loadFiles({{"a.fcs", Matrix(50, std::vector<float>(2, 1.0f))}}); }
    void TearDown() override
    {
        // The reporter is a shared instance that outlives the test, so a cancel flag left on would
        // reach the tests that run after it.
        ProgressReporter::instance()->setCanceling(false);
        DataManagerTest::TearDown();
    }

    // A cluster set named Map holding the five clusters, with member indices.
    void makeFive(WQM_DerivedDataClusters& clusters)
    {
        // The name has to be set first, because setClusters builds the names Map 1 to Map 5 from
        // it.
        clusters.setName("Map");
        const auto members = fiveClusters();
        const auto indices = indicesOf(members);
        clusters.setClusters(members, nullptr, {}, &indices);
    }
};

} // namespace

TEST_F(WQM_DerivedDataClustersTest, SetClustersNamesAndResets)
{
    RecordingUiInterface ui;
    WQM_DerivedDataClusters clusters;
    EXPECT_EQ(clusters.type, WQM_DerivedData::Clusters);
    EXPECT_EQ(clusters.highlightedCluster, -1);
    clusters.callback = &ui;
    clusters.setName("Map");
    const std::vector<ClusterLink> links = {{0.5f, 1, 0}};
    clusters.setClusters(std::vector<std::vector<PointRef>>(3), nullptr, links, nullptr);
    EXPECT_THAT(clusters.names, ElementsAre("Map 1", "Map 2", "Map 3"));
    EXPECT_THAT(clusters.indexMap, ElementsAre(0, 1, 2));
    EXPECT_THAT(clusters.ids, ElementsAre(0, 0, 0));
    EXPECT_EQ(ui.calls, std::vector<UiCall>{UiCall(UiOp::DataRefreshed, &clusters)});

    // A new cluster list: earlier links stay when none are given, colours and selection go.
    std::vector<int32_t> indices;
    // Colours, selection and highlight get values other than their defaults, so that the following
    // setClusters visibly resets them. The events these calls send are dropped by ui.clear().
    clusters.setClusterNameAndColor(0, "T cells", "#FF0000");
    clusters.selectCluster(1, false, indices);
    clusters.highlightedCluster = 2;
    clusters.notify = false;
    ui.clear();
    clusters.setClusters(std::vector<std::vector<PointRef>>(4), nullptr, {}, nullptr);
    EXPECT_TRUE(ui.empty()) << "notify off";
    EXPECT_EQ(clusters.links.size(), 1u);
    EXPECT_TRUE(clusters.colorNames.empty());
    EXPECT_EQ(clusters.selection, std::vector<bool>(4, false)) << "new clusters start unselected";
    EXPECT_EQ(clusters.highlightedCluster, -1);
    EXPECT_TRUE(clusters.statisticsOutOfDate);
    EXPECT_TRUE(clusters.fileStatisticsOutOfDate);
}

TEST_F(WQM_DerivedDataClustersTest, NamesColoursAndIds)
{
    RecordingUiInterface ui;
    WQM_DerivedDataClusters clusters;
    makeFive(clusters);
    clusters.callback = &ui;
    clusters.jsonOutOfDate = clusters.subsetCsvOutOfDate = clusters.mediansOutOfDate = false;

    clusters.setClusterName(1, "B cells");
    EXPECT_EQ(clusters.clusterName(1), "B cells");
    EXPECT_TRUE(clusters.jsonOutOfDate);
    EXPECT_TRUE(clusters.subsetCsvOutOfDate);
    EXPECT_FALSE(clusters.mediansOutOfDate) << "renaming leaves the statistics";
    EXPECT_EQ(ui.count(UiOp::DataRefreshed), 1);

    ui.clear();
    clusters.notify = false;
    // With notify off the call sends no refresh, yet it leaves notify on, so a caller that wants
    // several silent changes has to switch it off before each one. Setting colour 2 also grows the
    // colour list to three entries, with empty text for clusters 0 and 1.
    clusters.setClusterNameColorAndId(2, "NK", "#00ff00", 7);
    EXPECT_TRUE(ui.empty());
    EXPECT_TRUE(clusters.notify) << "on afterwards";
    EXPECT_EQ(clusters.clusterName(2), "NK");
    EXPECT_EQ(clusters.clusterColorName(2), "#00ff00");
    EXPECT_EQ(clusters.clusterColorName(0), "");
    EXPECT_EQ(clusters.clusterColorName(4), "") << "beyond the colour names";
    EXPECT_THAT(clusters.ids, ElementsAre(0, 0, 7, 0, 0));
    EXPECT_EQ(clusters.colorNames.size(), 3u);

    // Invalid indices read as empty and change nothing.
    EXPECT_EQ(clusters.clusterName(5), "");
    EXPECT_EQ(clusters.clusterName(-1), "");
    EXPECT_EQ(clusters.clusterMembers(5), nullptr);
    EXPECT_EQ(clusters.clusterMembers(-1), nullptr);
    ASSERT_NE(clusters.clusterMembers(4), nullptr);
    EXPECT_EQ(clusters.clusterMembers(4)->size(), 5u);
    clusters.setClusterNameColorAndId(9, "x", "#000000", 1);
    EXPECT_EQ(clusters.names.size(), 5u);
}

TEST_F(WQM_DerivedDataClustersTest, ColoursComeFromNamesOrHues)
{
    // Hues 0, 1/4, 2/4, 3/4 at full saturation and value: red, yellow-green, cyan, violet.
    const std::vector<int> hues = {255, 0, 0, 128, 255, 0, 0, 255, 255, 128, 0, 255};
    // A tolerance of 1 absorbs rounding: half of 255 is 127.5, which may be stored as 127 or 128.
    // The sizes are asserted first, because the loop indexes both vectors.
    const auto expectColours = [](const std::vector<uint8_t>& colours,
                                  const std::vector<int>& expected) {
        ASSERT_EQ(colours.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(int(colours[i]), expected[i], 1) << i;
    };
    WQM_DerivedDataClusters clusters;
    clusters.setClusters(std::vector<std::vector<PointRef>>(4), nullptr, {}, nullptr);
    expectColours(clusters.clusterColors(), hues);

    // Named colours; a missing or unreadable name falls back to the cluster's hue.
    clusters.setClusterNameAndColor(0, "a", "#102030");
    clusters.setClusterNameAndColor(1, "b", "not a colour");
    std::vector<int> named = hues;
    // Only the three entries of cluster 0 change, as #102030 is 16, 32, 48. Cluster 1 keeps 128,
    // 255, 0 because its colour text does not parse.
    named[0] = 16, named[1] = 32, named[2] = 48;
    expectColours(clusters.clusterColors(), named);
}

TEST_F(WQM_DerivedDataClustersTest, SelectingClusters)
{
    RecordingUiInterface ui;
    WQM_DerivedDataClusters clusters;
    makeFive(clusters);
    clusters.callback = &ui;

    struct Step
    {
        int32_t cluster;
        bool additive;
        bool accepted;
        std::vector<bool> selected;
        std::vector<int32_t> indices;
    };
    // The steps share one cluster set and build on each other. Without additive the selection is
    // replaced; with it the cluster is toggled, so adding cluster 2 while it is selected empties
    // the selection. An index outside 0 to 4 is refused and leaves both the selection and the
    // output as they were.
    const Step steps[] = {
        {0, false, true, selectionOf({0}, 5), {0}},
        {1, true, true, selectionOf({0, 1}, 5), {0, 10, 11}},
        {2, false, true, selectionOf({2}, 5), {20, 21, 22}},
        {2, true, true, selectionOf({}, 5), {}},
        {4, true, true, selectionOf({4}, 5), {40, 41, 42, 43, 44}},
        {5, true, false, selectionOf({4}, 5), {99}},
        {-1, false, false, selectionOf({4}, 5), {99}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.cluster);
        ui.clear();
        // The 99 tells an overwritten output from an untouched one: an accepted call must replace
        // it, even by an empty list.
        std::vector<int32_t> indices = {99};
        testing::internal::CaptureStdout();
        EXPECT_EQ(clusters.selectCluster(step.cluster, step.additive, indices), step.accepted);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(clusters.selection, step.selected);
        EXPECT_EQ(indices, step.indices);
        if (step.accepted) {
            EXPECT_EQ(ui.calls, std::vector<UiCall>{UiCall(UiOp::SelectionRefreshed, &clusters)});
            EXPECT_EQ(out, "");
        } else {
            EXPECT_TRUE(ui.empty());
            EXPECT_EQ(out, "ERROR: cluster could not be selected.\n");
        }
    }
    ui.clear();
    clusters.clearClusterSelection();
    EXPECT_EQ(clusters.selection, selectionOf({}, 5));
    EXPECT_TRUE(ui.empty());

    // Without member indices the output is empty.
    WQM_DerivedDataClusters bare;
    // The null last argument leaves the set without member indices, so the selection is accepted
    // but has nothing to report, and the old 1 is removed.
    bare.setClusters(fiveClusters(), nullptr, {}, nullptr);
    std::vector<int32_t> indices = {1};
    EXPECT_TRUE(bare.selectCluster(3, false, indices));
    EXPECT_TRUE(indices.empty());
}

TEST_F(WQM_DerivedDataClustersTest, MergingClusters)
{
    struct Case
    {
        // The order of these indices does not matter: {4, 0, 2} still puts the members of clusters
        // 0, 2 and 4 in ascending cluster order into cluster 0.
        std::vector<int32_t> merged;
        std::vector<int> selectedBefore;
        Rows rows;
        // New position of each original cluster. Merging 3 and 1 gives 0, 1, 2, 1, 3: cluster 3
        // now points at 1, and cluster 4 moves down to 3 because one position before it is gone.
        std::vector<int32_t> indexMap;
        std::vector<std::string> names;
        std::vector<bool> selectedAfter;
    };
    const Rows five = {{0}, {10, 11}, {20, 21, 22}, {30, 31, 32, 33}, {40, 41, 42, 43, 44}};
    const Case cases[] = {
        // Clusters 3 and 1 of five: cluster 1 holds its own members, then cluster 3's.
        {{3, 1},
         {},
         {{0}, {10, 11, 30, 31, 32, 33}, {20, 21, 22}, {40, 41, 42, 43, 44}},
         {0, 1, 2, 1, 3},
         {"Map 1", "Map 2", "Map 3", "Map 5"},
         selectionOf({}, 4)},
        // Three into the first; a selected member selects the merged cluster.
        {{4, 0, 2},
         {2},
         {{0, 20, 21, 22, 40, 41, 42, 43, 44}, {10, 11}, {30, 31, 32, 33}},
         {0, 1, 0, 2, 0},
         {"Map 1", "Map 2", "Map 4"},
         selectionOf({0}, 3)},
        // A selected cluster beyond the merge keeps its selection at its new position.
        {{2, 3},
         {4},
         {{0}, {10, 11}, {20, 21, 22, 30, 31, 32, 33}, {40, 41, 42, 43, 44}},
         {0, 1, 2, 2, 3},
         {"Map 1", "Map 2", "Map 3", "Map 5"},
         selectionOf({3}, 4)},
        // Repeated and invalid indices leave one valid cluster: nothing happens.
        {{1, 1, 9, -1},
         {1},
         five,
         {0, 1, 2, 3, 4},
         {"Map 1", "Map 2", "Map 3", "Map 4", "Map 5"},
         selectionOf({1}, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.merged));
        RecordingUiInterface ui;
        WQM_DerivedDataClusters clusters;
        makeFive(clusters);
        // Ids 100 to 104 and colours ending in 0 to 4 mark the original cluster, so the entries
        // can be traced after the merge. These calls also turn notify on, so it is switched off
        // only after them.
        for (int i = 0; i < 5; ++i)
            clusters.setClusterNameColorAndId(i, clusters.clusterName(i),
                                              "#00000" + std::to_string(i), 100 + i);
        clusters.colorNames.resize(4); // the colour list may be shorter than the clusters
        for (int i : c.selectedBefore)
            clusters.selection[size_t(i)] = true;
        clusters.highlightedCluster = 1;
        clusters.callback = &ui;
        clusters.notify = false;
        clusters.mediansOutOfDate = clusters.jsonOutOfDate = false;

        clusters.mergeClusters(c.merged);
        EXPECT_EQ(rowsOf(clusters), c.rows);
        EXPECT_EQ(clusters.indexMap, c.indexMap);
        EXPECT_EQ(clusters.names, c.names);
        EXPECT_EQ(clusters.selection, c.selectedAfter);
        // Member indices, ids and colour names follow the members.
        std::vector<std::vector<int32_t>> expectedIndices;
        for (const auto& rows : c.rows)
            expectedIndices.emplace_back(rows.begin(), rows.end());
        EXPECT_EQ(clusters.memberIndices, expectedIndices);
        EXPECT_EQ(clusters.ids.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            // A merged cluster keeps the name of its lowest member, so the last digit gives the
            // original index: Map 5 is cluster 4, with id 104 and, since the colour list was cut
            // to four, an empty colour.
            const int original = int(c.names[i].back() - '1');
            EXPECT_EQ(clusters.ids[i], 100 + original);
            EXPECT_EQ(clusters.clusterColorName(int32_t(i)),
                      original < 4 ? "#00000" + std::to_string(original) : "");
        }
        // Fewer than five clusters means a merge took place. Otherwise the call must leave flags
        // and highlight as they were and send nothing, so that cached results stay valid.
        const bool merged = c.rows.size() < 5;
        EXPECT_EQ(ui.count(UiOp::DataRefreshed), merged ? 1 : 0) << "regardless of notify";
        EXPECT_EQ(clusters.highlightedCluster, merged ? -1 : 1);
        EXPECT_EQ(clusters.mediansOutOfDate, merged);
        EXPECT_EQ(clusters.jsonOutOfDate, merged);
    }
}

TEST_F(WQM_DerivedDataClustersTest, MergingTheSelectedClustersSelectsTheMergedOne)
{
    WQM_DerivedDataClusters clusters;
    makeFive(clusters);
    std::vector<int32_t> indices;
    clusters.mergeSelectedClusters(); // nothing selected: nothing happens
    EXPECT_EQ(clusters.clusterCount(), 5);
    clusters.selectCluster(3, false, indices);
    clusters.mergeSelectedClusters(); // one selected: nothing happens
    EXPECT_EQ(clusters.clusterCount(), 5);

    // Adding 1 to the selected 3 gives two selected clusters, enough for a merge. The result lands
    // at the lower position, 1, and stays selected.
    clusters.selectCluster(1, true, indices);
    clusters.mergeSelectedClusters();
    EXPECT_EQ(clusters.clusterCount(), 4);
    EXPECT_EQ(clusters.selection, selectionOf({1}, 4));
    EXPECT_THAT(rowsOf(clusters)[1], ElementsAre(10, 11, 30, 31, 32, 33));

    // Selecting the merged cluster again gives its members' indices.
    clusters.selectCluster(1, false, indices);
    EXPECT_THAT(indices, ElementsAre(10, 11, 30, 31, 32, 33));
}

namespace {

// Plain computations over the member values of one cluster and dimension.
struct ClusterReference
{
    std::vector<float> values; // the members' values as stored
    uint64_t finite = 0, nonZero = 0, above = 0;
    double sum = 0;
    float floatSum = 0;

    // NaN and infinity stay in values but are left out of the counts and sums. Skipping zeros does
    // not change sum, so it serves both the mean over finite values and the mean over non-zero
    // values. The referenced files must be loaded by then, since the values are read here.
    ClusterReference(const std::vector<PointRef>& members, uint32_t d, double threshold)
    {
        for (const PointRef& p : members) {
            const float v = storedValue(p, d);
            values.push_back(v);
            if (!std::isfinite(v))
                continue;
            ++finite;
            floatSum += v;
            if (v != 0) {
                ++nonZero;
                sum += v;
            }
            if (v > threshold)
                ++above;
        }
    }
    // Takes the lower middle value and counts a non-finite value as 0 instead of dropping it: NaN
    // and 2 sort as 0, 2, and index (2 - 1) / 2 = 0 gives 0. An empty cluster gives 0.
    float median() const
    {
        if (values.empty())
            return 0;
        std::vector<float> v;
        for (float x : values)
            v.push_back(std::isfinite(x) ? x : 0.0f);
        std::sort(v.begin(), v.end());
        return v[(v.size() - 1) / 2];
    }
    double mean() const { return finite ? sum / double(finite) : 0; }
    double nonZeroMean() const { return nonZero ? sum / double(nonZero) : 0; }
    double fraction() const { return finite ? double(above) / double(finite) : 0; }
};

// Random clusters over two files, one of them empty and one whose members are NaN in
// dimension 1.
struct RandomClusters
{
    std::vector<std::vector<PointRef>> members;
    static constexpr uint32_t kDimensions = 45;

    // Loads both files as a side effect and deals each row into exactly one cluster. Clusters 0 to
    // 2 share the rows of file 0 and rows 10 to 79 of file 1 at random, so the first ten rows of
    // file 1 are left for cluster 4.
    explicit RandomClusters(std::mt19937& rng)
    {
        Matrix a = randomMatrix(rng, 120, kDimensions, 0.5, 0.03, 0.02);
        Matrix b = randomMatrix(rng, 80, kDimensions, 0.7, 0.03, 0.02);
        for (int r = 0; r < 10; ++r)
            b[size_t(r)][1] = kNaN;
        loadFiles({{"a.fcs", a}, {"b.fcs", b}});
        members.resize(5);
        std::uniform_int_distribution<int> pick(0, 2);
        for (uint64_t r = 0; r < 120; ++r)
            members[size_t(pick(rng))].push_back({0, r});
        for (uint64_t r = 10; r < 80; ++r)
            members[size_t(pick(rng))].push_back({1, r});
        for (uint64_t r = 0; r < 10; ++r)
            members[4].push_back({1, r}); // all NaN in dimension 1
        // members[3] stays empty.
    }
};

} // namespace

TEST_F(WQM_DerivedDataClustersTest, StatisticsAgreeWithAReference)
{
    std::mt19937 rng(31);
    const RandomClusters data(rng);
    WQM_DerivedDataClusters clusters;
    clusters.setClusters(data.members, nullptr, {}, nullptr);
    clusters.computeMedians();
    clusters.computeMeanValues();
    clusters.computeMarkerStatistics();
    // Computes the percentages for threshold 1 on the way, since the scores are built from them,
    // so no separate call to computeExpressionPercentages is needed.
    clusters.computeMarkerScores(1.0f);
    EXPECT_FALSE(clusters.mediansOutOfDate || clusters.meanValuesOutOfDate ||
                 clusters.statisticsOutOfDate || clusters.percentagesOutOfDate ||
                 clusters.scoresOutOfDate);
    const size_t k = data.members.size();
    const uint32_t dims = RandomClusters::kDimensions;
    ASSERT_EQ(clusters.meanValues.size(), dims);
    // The reference counts with the threshold stored in the records. Its counts are also compared
    // with the percentages for threshold 1, so both thresholds have to split the values alike.
    const double threshold = clusters.statistics[0][0].threshold;

    for (uint32_t d = 0; d < dims; ++d) {
        std::vector<ClusterReference> refs;
        for (size_t c = 0; c < k; ++c)
            refs.emplace_back(data.members[c], d, threshold);
        for (size_t c = 0; c < k; ++c) {
            SCOPED_TRACE(testing::Message() << "cluster " << c << " dimension " << d);
            const ClusterReference& r = refs[c];
            EXPECT_EQ(clusters.medians[c][d], r.median());
            // meanValues is indexed by dimension and then cluster, the reverse of medians,
            // finiteCounts and percentages. A mean without finite values is NaN, which is unequal
            // even to itself and so needs isnan.
            if (r.finite == 0)
                EXPECT_TRUE(std::isnan(clusters.meanValues[d][c]));
            else
                EXPECT_FLOAT_EQ(clusters.meanValues[d][c], r.floatSum / float(r.finite));
            EXPECT_EQ(clusters.finiteCounts[c][d], int32_t(r.finite));
            EXPECT_FLOAT_EQ(clusters.percentages[c][d],
                            r.finite ? float(100.0 * double(r.above) / double(r.finite)) : 0.0f);

            // The record, and its comparison with the pooled other clusters.
            const WQM_MarkerStatistics& s = clusters.statistics[c][d];
            EXPECT_EQ(s.count, r.finite);
            EXPECT_EQ(s.nonZeroCount, r.nonZero);
            EXPECT_NEAR(s.mean, r.mean(), 1e-9);
            // Pooling adds the counts and sums of the other clusters before dividing, so a large
            // cluster weighs more than a small one. Averaging the clusters' own means would give
            // another result.
            uint64_t finite = 0, nonZero = 0, above = 0;
            double sum = 0;
            for (size_t j = 0; j < k; ++j) {
                if (j == c)
                    continue;
                finite += refs[j].finite;
                nonZero += refs[j].nonZero;
                above += refs[j].above;
                sum += refs[j].sum;
            }
            const double pooledNonZeroMean = nonZero ? sum / double(nonZero) : 0;
            const double pooledMean = finite ? sum / double(finite) : 0;
            const double pooledFraction = finite ? double(above) / double(finite) : 0;
            EXPECT_NEAR(s.meanDifference, r.nonZeroMean() - pooledNonZeroMean, 1e-9);
            // The magnitude comes from the fractions but the sign from the means over all finite
            // values: it is negative where the others have the higher mean, even if this cluster's
            // fraction is larger.
            double fraction = std::abs(r.fraction() - pooledFraction);
            if (pooledMean > r.mean())
                fraction = -fraction;
            EXPECT_NEAR(s.fractionDifference, fraction, 1e-9);

            // The score of the cluster against every other one.
            float numerator = 0, denominator = 0;
            for (size_t j = 0; j < k; ++j) {
                if (j == c)
                    continue;
                // The score is the sum of squared differences over the sum of absolute ones, so
                // large differences weigh more: 0.6 and 0.2 give 0.40 / 0.8 = 0.5. If no other
                // cluster differs, the denominator is 0 and so is the score.
                const float a = (clusters.percentages[c][d] - clusters.percentages[j][d]) / 100;
                numerator += a * a;
                denominator += std::abs(a);
            }
            EXPECT_FLOAT_EQ(clusters.scores[c][d], denominator > 0 ? numerator / denominator : 0);
        }
    }

    // The empty cluster and the all-NaN dimension have defined values.
    EXPECT_EQ(clusters.statistics[3][0].count, 0u);
    EXPECT_EQ(clusters.statistics[3][0].mean, 0.0);
    EXPECT_EQ(clusters.percentages[4][1], 0.0f);
    EXPECT_EQ(clusters.finiteCounts[4][1], 0);
    EXPECT_TRUE(std::isnan(clusters.meanValues[1][4]));
    EXPECT_EQ(clusters.medians[4][1], 0.0f);
    // A division by a zero count would show here as NaN or infinity, so the empty and all-NaN
    // cases are covered as well.
    for (const auto& records : clusters.statistics)
        for (const WQM_MarkerStatistics& s : records) {
            EXPECT_TRUE(std::isfinite(s.meanDifference));
            EXPECT_TRUE(std::isfinite(s.fractionDifference));
        }
}

TEST_F(WQM_DerivedDataClustersTest, HierarchyStatisticsCompareMeansOverAllValues)
{
    std::mt19937 rng(77);
    const RandomClusters data(rng);
    WQM_DerivedDataClusters clusters;
    clusters.setClusters(data.members, nullptr, {}, nullptr);
    // Output records follow the positions in this list, not the marker numbers: position 0 belongs
    // to marker 7. Marker 500 exceeds the 45 dimensions and still gets a record, at position 3.
    clusters.markerList = {7, 0, 1, 500};
    std::vector<std::vector<WQM_MarkerStatistics>> out;
    clusters.computeHierarchyStatistics(out);
    ASSERT_EQ(out.size(), 5u);
    for (size_t c = 0; c < 5; ++c) {
        ASSERT_EQ(out[c].size(), 4u);
        for (size_t p = 0; p < 3; ++p) {
            const uint32_t m = uint32_t(clusters.markerList[p]);
            SCOPED_TRACE(testing::Message() << "cluster " << c << " marker " << m);
            const ClusterReference r(data.members[c], m, out[c][p].threshold);
            uint64_t finite = 0, above = 0;
            double sum = 0;
            for (size_t j = 0; j < 5; ++j) {
                if (j == c)
                    continue;
                const ClusterReference other(data.members[j], m, out[c][p].threshold);
                finite += other.finite;
                above += other.above;
                sum += other.sum;
            }
            // Unlike the meanDifference of computeMarkerStatistics, zeros count in both means
            // here. A cluster with values 0 and 4 has mean 2, where the mean over non-zero values
            // is 4.
            const double difference = r.mean() - (finite ? sum / double(finite) : 0);
            EXPECT_NEAR(out[c][p].meanDifference, difference, 1e-9);
            double fraction =
                finite ? std::abs(r.fraction() - double(above) / double(finite)) : 0.0;
            if (difference < 0)
                fraction = -fraction;
            EXPECT_NEAR(out[c][p].fractionDifference, fraction, 1e-9);
        }
        EXPECT_EQ(out[c][3].count, 0u) << "a marker outside the dimensions has no values";
    }
}

TEST_F(WQM_DerivedDataClustersTest, PercentagesFollowTheThreshold)
{
    // NaN counts neither as above the threshold nor as a value, so cluster 0 has one of three
    // values above 1, and cluster 1, holding only 0.75, has none.
    loadFiles({{"a", {{0.25f}, {0.75f}, {1.5f}, {kNaN}}}});
    WQM_DerivedDataClusters clusters;
    clusters.setClusters({{{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {{0, 1}}}, nullptr, {}, nullptr);
    clusters.computeMarkerScores(1.0f);
    EXPECT_FLOAT_EQ(clusters.percentages[0][0], 100.0f / 3);
    EXPECT_FLOAT_EQ(clusters.percentages[1][0], 0.0f);
    // The fractions are 1/3 and 0, so the score is (1/9) / (1/3) = 1/3.
    EXPECT_FLOAT_EQ(clusters.scores[0][0], 1.0f / 3);

    // A new threshold alone recomputes the percentages and makes the scores follow.
    clusters.computeExpressionPercentages(0.5f);
    EXPECT_FLOAT_EQ(clusters.percentages[0][0], 200.0f / 3);
    EXPECT_FLOAT_EQ(clusters.percentages[1][0], 100.0f);
    EXPECT_EQ(clusters.percentageThreshold, 0.5f);
    EXPECT_TRUE(clusters.scoresOutOfDate);
    clusters.computeMarkerScores(0.5f);
    EXPECT_FALSE(clusters.scoresOutOfDate);
    // The fractions are now 2/3 and 1, which again differ by 1/3, so the score equals the earlier
    // one although both percentages changed.
    EXPECT_FLOAT_EQ(clusters.scores[1][0], 1.0f / 3);
}

TEST_F(WQM_DerivedDataClustersTest, CancelledMeanValuesStayOutOfDate)
{
    WQM_DerivedDataClusters clusters;
    clusters.setClusters(fiveClusters(), nullptr, {}, nullptr);
    ProgressReporter* progress = ProgressReporter::instance();
    // A queued call runs only when events are processed, so cancelling is switched on while
    // computeMeanValues works, not before it starts.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [progress] { progress->setCanceling(true); },
        Qt::QueuedConnection);
    clusters.computeMeanValues();
    EXPECT_TRUE(clusters.meanValuesOutOfDate);
    progress->setCanceling(false);
    clusters.computeMeanValues();
    EXPECT_FALSE(clusters.meanValuesOutOfDate);
    EXPECT_EQ(clusters.meanValues[1][4], 1.0f);
}

namespace {

// Two files of three dimensions; the source selection holds file 0 and nothing of file 1.
class ClusterTextsTest : public WQM_DerivedDataClustersTest
{
protected:
    void SetUp() override
    {
        // These files take the place of the one the base class loads. The comma in the second name
        // and the NaN in row 1 of the first bring quoting and non-finite values into the texts.
        loadFiles({{"/data/a.fcs", {{1, 0, 4}, {2, 0.5f, kNaN}, {3, 0, 8}, {5, 1, 2}}},
                   {"/data/b,2.fcs", {{7, 7, 7}, {9, 9, 9}}}});
        // The source holds the four rows of file 0, although cluster 0 also contains a point of
        // file 1.
        source.setPoints("All", pointsOfFile(0, 4));
        clusters.setName("Map");
        // A link lists its value, the target and then the source: {0.25, 1, 0} becomes source 0,
        // target 1 in the JSON.
        clusters.setClusters({{{0, 0}, {0, 2}, {1, 1}}, {{0, 1}, {0, 3}}, {}}, &source,
                             {{0.25f, 1, 0}, {1.5f, 2, 1}}, nullptr);
        // Has to follow setClusters, which gives the new clusters the names Map 1 to Map 3.
        clusters.setClusterName(1, "T \"helper\", CD4+");
    }
    WQM_DerivedDataPoints source;
    WQM_DerivedDataClusters clusters;
};

} // namespace

TEST_F(ClusterTextsTest, SubsetCsv)
{
    clusters.buildSubsetCsv();
    // The values are lower medians: cluster 1 has 2 and 5 in g0, giving 2, and NaN and 2 in g2,
    // giving 0 because NaN counts as 0. Its name contains a comma and quotes, so the field is
    // quoted and the inner quotes are doubled.
    EXPECT_EQ(clusters.csv, "Subset,g0,g1,g2\n"
                            "Map 1,3.000000,0.000000,8.000000\n"
                            "\"T \"\"helper\"\", CD4+\",2.000000,0.500000,0.000000\n"
                            "Map 3,0.000000,0.000000,0.000000\n");
    EXPECT_FALSE(clusters.subsetCsvOutOfDate);
}

TEST_F(ClusterTextsTest, FileStatisticsTexts)
{
    clusters.buildFileStatisticsCsv();
    // Totals count points of the source, not rows of the file. For file 0 and cluster 0, 2 of 4
    // source points are in the cluster, 50 percent, and 2 of its 3 members come from this file,
    // 66.67 percent. The last column scales the 50 and 0 percent of the two files to a sum of 100.
    const std::string head = "Idx, Filename, Total events, in selection, % in selection, % of "
                             "selection, % of selection normalized\n";
    // File 1 has no point in the source: its share "in selection" is 0. The empty cluster has
    // no shares at all.
    EXPECT_THAT(clusters.fileStatistics,
                ElementsAre(head + "1, /data/a.fcs, 4.000000, 2.000000, 50.000000, 66.666664, "
                                   "100.000000\n"
                                   "2, \"/data/b,2.fcs\", 0.000000, 1.000000, 0.000000, 33.333332, "
                                   "0.000000\n",
                            head + "1, /data/a.fcs, 4.000000, 2.000000, 50.000000, 100.000000, "
                                   "100.000000\n"
                                   "2, \"/data/b,2.fcs\", 0.000000, 0.000000, 0.000000, 0.000000, "
                                   "0.000000\n",
                            head +
                                "1, /data/a.fcs, 4.000000, 0.000000, 0.000000, 0.000000, 0.000000\n"
                                "2, \"/data/b,2.fcs\", 0.000000, 0.000000, 0.000000, 0.000000, "
                                "0.000000\n"));
    EXPECT_FALSE(clusters.fileStatisticsOutOfDate);
}

TEST_F(ClusterTextsTest, StandardJson)
{
    const std::string& json = clusters.getJson();
    // The expression values are medians and stddev is the population deviation: g0 of cluster 0
    // has 1, 3 and 9 with mean 4.33, and the root of 34.67 / 3 is 3.399346. NaN is left out of the
    // deviation, so g2 of cluster 1 has the single value 2 and deviation 0, although the median
    // counts NaN as 0.
    EXPECT_EQ(json, "{\n\"nodes\":[\n"
                    "{\"name\":\"Map 1\", \"size\":3, \"expression\":[3.000000,0.000000,8.000000], "
                    "\"stddev\":[3.399346,4.242641,2.160247]},\n"
                    "{\"name\":\"T \\\"helper\\\", CD4+\", \"size\":2, "
                    "\"expression\":[2.000000,0.500000,0.000000], "
                    "\"stddev\":[1.500000,0.250000,0.000000]},\n"
                    "{\"name\":\"Map 3\", \"size\":0, \"expression\":[0.000000,0.000000,0.000000], "
                    "\"stddev\":[0.000000,0.000000,0.000000]}\n]"
                    ",\n\"links\":[\n"
                    "{\"source\":0, \"target\":1, \"value\":0.250000},\n"
                    "{\"source\":1, \"target\":2, \"value\":1.500000}\n]"
                    ",\n\"names\":[\"g0\",\"g1\",\"g2\"]\n}");
    EXPECT_FALSE(clusters.jsonOutOfDate);
    // The heat map text has its own flag, and building the standard text does not lower it.
    EXPECT_TRUE(clusters.heatMapJsonOutOfDate);

    // The page reads the name back exactly.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(document.object()["nodes"].toArray()[1].toObject()["name"].toString(),
              QString("T \"helper\", CD4+"));
    EXPECT_EQ(clusters.getEscapedJson().find('\n'), std::string::npos);
}

TEST_F(WQM_DerivedDataClustersTest, JsonWithoutClustersOrLinks)
{
    WQM_DerivedDataClusters clusters;
    // The nodes array stays, though empty, while the links section is left out altogether. The
    // dimension names come from the loaded file, not from the clusters, so g0 and g1 appear even
    // here.
    EXPECT_EQ(clusters.getJson(), "{\n\"nodes\":[\n]"
                                  ",\n\"names\":[\"g0\",\"g1\"]\n}");
}
