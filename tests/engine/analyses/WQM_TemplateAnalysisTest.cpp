#include "engine/analyses/WQM_TemplateAnalysis.h"

#include "AnalysisFixture.h"
#include "RecordingUiInterface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/model/Bfloat16.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

float stored(float value)
{
    uint16_t pattern = 0;
    floatToBfloat16(pattern, value);
    return bfloat16ToFloat(pattern);
}

std::vector<uint64_t> rowsOf(const std::vector<PointRef>& members, int16_t file)
{
    std::vector<uint64_t> rows;
    for (const PointRef& p : members)
        if (p.file == file)
            rows.push_back(p.row);
    return rows;
}

class TemplateAnalysisTest : public ::testing::Test
{
protected:
    // Loads the rows (each of `columns` values) as one file, and initialises the analysis with
    // the templates.
    void load(uint32_t columns, const std::vector<std::vector<float>>& rows,
              const std::vector<std::vector<float>>& templates)
    {
        std::vector<float> values;
        for (const auto& row : rows)
            values.insert(values.end(), row.begin(), row.end());
        data.addFile("cells.fcs", rows.size(), columns, values);
        ::testing::internal::CaptureStdout();
        analysis.initialize(&ui, "Templates", templates);
        ::testing::internal::GetCapturedStdout();
    }

    bool classify()
    {
        ::testing::internal::CaptureStdout();
        const bool ok = analysis.upsample();
        printed = ::testing::internal::GetCapturedStdout();
        return ok;
    }

    analysistest::LoadedDataSet data;
    RecordingUiInterface ui;
    WQM_TemplateAnalysis analysis;
    std::string printed;
};

TEST_F(TemplateAnalysisTest, CellsAroundThreeTemplatesLandInTheirsOrInNone)
{
    const std::vector<std::vector<float>> templates = {
        {0, 0, 0, 9}, {5, 5, 0, 9}, {0, 5, 5, 9}}; // the fourth dimension is not active
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-2.4f, 2.4f);
    std::uniform_int_distribution<int> pick(0, 3); // 3: an outlier
    std::vector<std::vector<float>> rows;
    std::vector<int> drawnFrom;
    for (int i = 0; i < 400; ++i) {
        const int t = pick(rng);
        std::vector<float> row = t < 3 ? templates[size_t(t)] : std::vector<float>{12, 12, 12, 0};
        for (size_t k = 0; k < 3; ++k)
            row[k] = stored(row[k] + noise(rng) * (t < 3 ? 1.0f : 0.0f));
        rows.push_back(row);
        drawnFrom.push_back(t);
    }

    for (const float totalLimit : {20.0f, 3.0f}) {
        load(4, rows, templates);
        analysis.setActiveMarkers({0, 1, 2});
        analysis.maxTotalDistance = totalLimit;
        SCOPED_TRACE(totalLimit);
        ASSERT_TRUE(classify());
        ASSERT_EQ(analysis.clusters.size(), 4u);

        std::vector<std::vector<uint64_t>> expected(4);
        for (size_t r = 0; r < rows.size(); ++r) {
            const int t = drawnFrom[r];
            float sum = 0;
            for (size_t k = 0; k < 3 && t < 3; ++k)
                sum += std::fabs(rows[r][k] - templates[size_t(t)][k]);
            // Noise below 2.5 on every marker; the other templates are 5 away on some marker.
            expected[t < 3 && sum < totalLimit ? size_t(t) : 3].push_back(r);
        }
        for (size_t c = 0; c < 4; ++c)
            EXPECT_EQ(rowsOf(analysis.clusters[c], 0), expected[c]) << "cluster " << c;
        EXPECT_THAT(printed, HasSubstr("Cluster 3 contains " + std::to_string(expected[3].size()) +
                                       " cells.\n400 total cells clustered.\n"));
        delete WQM_DataManager::instance();
    }
}

TEST_F(TemplateAnalysisTest, LimitsTiesAndFailureCauses)
{
    // Eight markers; template 0 is all zeros, template 1 equals template 0 (a tie), template 2 is
    // far off on marker 0.
    const std::vector<float> zeros(8, 0.0f);
    std::vector<float> far = zeros;
    far[0] = 100;
    const std::vector<std::vector<float>> rows = {
        {2.5f, 0, 0, 0, 0, 0, 0, 0},                      // exactly the single limit: matches
        {2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f}, // sums exactly to 20: never matches
        {50, 0, 0, 0, 0, 0, 0, 0},                        // a single marker fails everywhere
        {2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2},    // 19.5: matches, the earlier of the tie
    };
    load(8, rows, {zeros, zeros, far});
    std::vector<int32_t> all = {0, 1, 2, 3, 4, 5, 6, 7};
    analysis.setActiveMarkers(all);
    ASSERT_TRUE(classify());
    EXPECT_EQ(rowsOf(analysis.clusters[0], 0), (std::vector<uint64_t>{0, 3}));
    EXPECT_TRUE(analysis.clusters[1].empty());
    EXPECT_EQ(rowsOf(analysis.clusters[3], 0), (std::vector<uint64_t>{1, 2}));
    EXPECT_THAT(printed, HasSubstr("\nUpsampling data ..\nMaximum Distance for a single marker is "
                                   "2.5\nMaximum Distance for the complete marker profile is 20"));
    // Row 1: templates 0 and 1 sum to exactly 20 (no failure of either kind), template 2 fails
    // on a marker, so it is mixed; row 2 fails on a single marker against all three.
    EXPECT_THAT(printed, HasSubstr("1 failed because all matches resulted in failures in a "
                                   "single marker.\n0 failed because all matches resulted in "
                                   "failures the combined markers.\n1 failed because of a mix "
                                   "of both.\n"));

    // A cell over the total limit against every template is a combined failure.
    delete WQM_DataManager::instance();
    load(2, {{2, 2}}, {{0, 0}, {0.5f, 0}});
    analysis.setActiveMarkers({0, 1});
    analysis.maxTotalDistance = 3;
    ASSERT_TRUE(classify());
    EXPECT_THAT(printed, HasSubstr("0 failed because all matches resulted in failures in a "
                                   "single marker.\n1 failed because all matches resulted in "
                                   "failures the combined markers.\n"));
}

TEST_F(TemplateAnalysisTest, TemplatesAreComparedInTheOrderOfTheActiveMarkers)
{
    load(3, {{1, 0, 9}, {9, 0, 1}}, {{1, 0, 9}});
    analysis.setActiveMarkers({2, 0});
    ASSERT_TRUE(classify());
    EXPECT_EQ(analysis.restrictedTemplates, (std::vector<std::vector<float>>{{9, 1}}));
    EXPECT_EQ(rowsOf(analysis.clusters[0], 0), (std::vector<uint64_t>{0}));
    EXPECT_EQ(rowsOf(analysis.clusters[1], 0), (std::vector<uint64_t>{1}));
}

TEST_F(TemplateAnalysisTest, MediansTreeAndClusterData)
{
    // Templates (0,0), (1,0), (5,0); cluster 0 gets four cells, cluster 1 one, cluster 2 none.
    load(2, {{0, 0}, {0.5f, 0}, {-1, 0}, {0.25f, 0}, {1, 0}, {40, 40}},
         {{0, 0}, {1.2f, 0}, {5, 0}});
    WQM_DerivedDataPoints input;
    analysis.setInputSelection(&input);
    analysis.setActiveMarkers({0, 1});
    ASSERT_TRUE(classify());
    // Cluster 0 holds 0, 0.25, 0.5 (row 1 and row 3) and -1: the upper middle is 0.25.
    ASSERT_EQ(analysis.medians.size(), 4u);
    EXPECT_EQ(analysis.medians[0], (std::vector<float>{0.25f, 0}));
    EXPECT_EQ(analysis.medians[1], (std::vector<float>{1, 0}));
    EXPECT_EQ(analysis.medians[2], (std::vector<float>{0, 0})); // no members
    EXPECT_EQ(analysis.medians[3], (std::vector<float>{40, 40}));
    EXPECT_THAT(printed, HasSubstr("\nBuilding minimum spanning tree.. "));
    ASSERT_EQ(analysis.links.size(), 3u);
    for (const ClusterLink& link : analysis.links)
        EXPECT_TRUE(std::isfinite(link.value));

    WQM_DerivedDataClusters* clusters = analysis.createClusters({{1, 2}}, "ignored");
    ASSERT_NE(clusters, nullptr);
    EXPECT_EQ(clusters->name(), "Templates");
    EXPECT_EQ(clusters->clusterCount(), 4);
    EXPECT_EQ(clusters->members, analysis.clusters);
    EXPECT_EQ(clusters->source, &input);
    ASSERT_EQ(clusters->links.size(), 3u);
    EXPECT_EQ(clusters->links[0].value, analysis.links[0].value);

    // Without active markers no tree is built and the links stay; the first template takes all.
    analysis.setActiveMarkers({});
    ASSERT_TRUE(classify());
    EXPECT_EQ(analysis.clusters[0].size(), 6u);
    EXPECT_EQ(analysis.links.size(), 3u);
    EXPECT_THAT(printed, ::testing::Not(HasSubstr("spanning tree")));
}

TEST_F(TemplateAnalysisTest, NamesStayUniqueAndUnusableTemplatesAreRefused)
{
    data.addFile("cells.fcs", 25, 2, {});
    data.manager()->getDerivedDataClusters("Templates", false);
    ::testing::internal::CaptureStdout();
    analysis.initialize(&ui, "Templates", {{0, 0}, {1}});
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(analysis.name(), "Templates-1");
    EXPECT_EQ(analysis.callback, &ui);

    analysis.setActiveMarkers({1});
    EXPECT_FALSE(classify());
    EXPECT_THAT(printed, HasSubstr("template 1 has 1 values, too few for marker 1"));
    EXPECT_TRUE(analysis.clusters.empty());

    // Progress over 25 cells: every 2 cells, up to 120.
    analysis.templates = {{0, 0}};
    ASSERT_TRUE(classify());
    EXPECT_THAT(printed, HasSubstr("\n\tFile cells.fcs (1 of 1).\n\t0%..10%..20%..30%..40%..50%.."
                                   "60%..70%..80%..90%..100%..110%..120%..\n\n"));
    EXPECT_THAT(printed, HasSubstr("Updating Clusters.\n done.\n"));

    // No templates: every cell is a single-marker failure in the one remaining cluster.
    analysis.templates.clear();
    ASSERT_TRUE(classify());
    ASSERT_EQ(analysis.clusters.size(), 1u);
    EXPECT_EQ(analysis.clusters[0].size(), 25u);
    EXPECT_THAT(printed, HasSubstr("25 failed because all matches resulted in failures in a "
                                   "single marker."));
}

} // namespace
