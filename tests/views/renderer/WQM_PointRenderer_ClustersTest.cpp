// Grouping of mean-shift end points into modes and of points into clusters, from end points the
// test writes itself (no GL context: the uploads are skipped).
#include "views/renderer/WQM_PointRenderer.h"

#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "engine/analyses/WQM_TsneAnalysis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Side of the mean-shift grid. The tests leave the renderer's own grid size alone, so this value
// has to agree with it.
constexpr unsigned grid = 256;

// Gives each test six loaded points, an analysis over them and a renderer that was never
// initialised. A test writes end points with walk(), sets the points with placePoints() and calls
// clusterModes().
class PointRendererClusters : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        // Six rows, the largest number of points a test places; a placed point k stands for row k.
        derivedfixture::loadFiles({{"a.fcs", derivedfixture::Matrix(6, {0.0f})}});
        WQM_DataManager::instance()->callback = &ui;
        selection.points = derivedfixture::pointsOfFile(0, 6);
        analysis = std::make_unique<WQM_TsneAnalysis>(nullptr, TsneBackend::Cpu);
        analysis->initialize(&ui, "Map");
        analysis->setInputSelection(&selection);
        analysis->prepareData();
        renderer = std::make_unique<WQM_PointRenderer>("Map");
        renderer->_analysis = analysis.get();
        // Three floats per texel: the end point's x and y, then a mark for a finished walk. All
        // zero means that no texel has walked.
        renderer->_meanShiftReadback.assign(grid * grid * 3, 0.0f);
    }

    void TearDown() override
    {
        // The renderer keeps a plain pointer to the analysis, so it goes first.
        renderer.reset();
        analysis.reset();
        derivedfixture::DataManagerTest::TearDown();
    }

    // Texel (i, j) walked to (x, y).
    void walk(unsigned i, unsigned j, float x, float y)
    {
        // Row by row: texel (10, 10) is number 10 + 256 * 10 = 2570 and its floats start at 7710.
        const size_t k = i + grid * j;
        renderer->_meanShiftReadback[3 * k] = x;
        renderer->_meanShiftReadback[3 * k + 1] = y;
        renderer->_meanShiftReadback[3 * k + 2] = 1.0f;
    }

    // Points at the centres of these texels.
    void placePoints(const std::vector<std::pair<unsigned, unsigned>>& texels)
    {
        renderer->_normalizedPositions.clear();
        for (const auto& [i, j] : texels) {
            // Dividing by 255 undoes the renderer's lookup, which multiplies by 255 and rounds:
            // 200 / 255 leads back to texel 200.
            renderer->_normalizedPositions.push_back(float(i) / float(grid - 1));
            renderer->_normalizedPositions.push_back(float(j) / float(grid - 1));
        }
        renderer->_numPoints = int64_t(texels.size());
    }

    int32_t texelId(unsigned i, unsigned j) const
    {
        return renderer->_texelClusterIds[i + grid * j];
    }

    std::vector<std::vector<int32_t>> groups() const
    {
        std::vector<std::vector<int32_t>> result;
        // Before the first clustering there is no set; an empty list lets the matchers fail
        // cleanly.
        if (!renderer->_clusterSet)
            return result;
        return renderer->_clusterSet->memberIndices;
    }

    RecordingUiInterface ui;
    WQM_DerivedDataPoints selection;
    std::unique_ptr<WQM_TsneAnalysis> analysis;
    std::unique_ptr<WQM_PointRenderer> renderer;
};

} // namespace

TEST_F(PointRendererClusters, PointsTakeTheModeOfTheirTexelNumberedByFirstPoint)
{
    // Mode A (created first, at texel 10) and mode B; B's first point comes first.
    walk(10, 10, 0.5f, 0.5f);
    // The straight distance to A is about 0.0099 and so larger than tau. The match shows that x
    // and y are compared separately.
    walk(11, 10, 0.5f + 0.007f, 0.5f - 0.007f); // within tau = 0.0078125 of A
    walk(200, 200, 0.8f, 0.8f);
    walk(201, 200, 0.8f, 0.8f);
    // A mode on which no point lies.
    walk(100, 30, 0.3f, 0.1f);
    // Points 0, 4 and 5 lie on B's texels and points 1 and 3 on A's. Point 2 sits on a texel that
    // did not walk and joins no cluster. B owns point 0 and therefore becomes cluster 0.
    placePoints({{200, 200}, {10, 10}, {5, 5}, {11, 10}, {201, 200}, {201, 200}});
    renderer->_clusteringDirty = true;
    renderer->clusterModes();

    EXPECT_FALSE(renderer->_clusteringDirty);
    EXPECT_THAT(groups(), ElementsAre(ElementsAre(0, 4, 5), ElementsAre(1, 3)));
    // A's centre is its first end point, exactly 0.5, and not a mean with the second one at 0.507.
    EXPECT_THAT(renderer->_clusterCentres, ElementsAre(0.8f, 0.8f, 0.5f, 0.5f));
    EXPECT_EQ(texelId(200, 200), 0);
    EXPECT_EQ(texelId(10, 10), 1);
    EXPECT_EQ(texelId(11, 10), 1);
    // No walk, and a mode without points.
    EXPECT_EQ(texelId(5, 5), -1);
    EXPECT_EQ(texelId(100, 30), -1);
    EXPECT_EQ(renderer->_texelModes[100 + grid * 30], -1);

    ASSERT_NE(renderer->_clusterSet, nullptr);
    EXPECT_EQ(renderer->_clusterSet->name(), "Map - Density-based Clustering");
    EXPECT_EQ(renderer->_clusterSet->clusterName(0), "Map - Density-based Clustering 1");
    EXPECT_EQ(renderer->_clusterSet->members[1].size(), 2u);
    // Members refer to rows of the loaded file: the first member of cluster 1 is point 1, hence
    // row 1.
    EXPECT_EQ(renderer->_clusterSet->members[1][0].row, 1u);
}

TEST_F(PointRendererClusters, ModesMatchTheirFirstEndPointOnlyAndAreNeverMerged)
{
    // A chain of end points each within tau of the next: the third is 0.010 from the first.
    walk(20, 20, 0.500f, 0.5f);
    walk(21, 20, 0.005f + 0.500f, 0.5f);
    // Only 0.005 from the second end point, but that one joined the first mode without moving it.
    // Measured from 0.500 it is too far, so it starts a mode of its own.
    walk(22, 20, 0.010f + 0.500f, 0.5f);
    // Exactly tau away is no match (strict comparison).
    walk(23, 20, 0.5f, 0.5f + 0.0078125f);
    // Tau is 1/128, which a float holds exactly, so the fourth end point is off by tau with no
    // rounding error that could tip the comparison.
    placePoints({{20, 20}, {21, 20}, {22, 20}, {23, 20}});
    renderer->clusterModes();
    EXPECT_THAT(groups(), ElementsAre(ElementsAre(0, 1), ElementsAre(2), ElementsAre(3)));
    EXPECT_EQ(renderer->_clusterCentres.size(), 6u);
}

TEST_F(PointRendererClusters, NearZeroEndPointsDidNotWalk)
{
    walk(30, 30, 0.000009f, 0.000009f);
    // One coordinate above the limit is enough: y is as small as in the texel before, but x =
    // 0.00002 makes this a walk.
    walk(31, 30, 0.00002f, 0.000009f);
    placePoints({{30, 30}, {31, 30}});
    renderer->clusterModes();
    EXPECT_EQ(texelId(30, 30), -1);
    EXPECT_THAT(groups(), ElementsAre(ElementsAre(1)));
}

TEST_F(PointRendererClusters, PointsAreGroupedByTheRoundedTexel)
{
    walk(40, 40, 0.2f, 0.2f);
    walk(41, 40, 0.6f, 0.6f);
    placePoints({{40, 40}});
    // 40.49 texel positions round to 40, 40.51 to 41.
    renderer->_normalizedPositions = {40.49f / 255.0f, 40.0f / 255.0f, 40.51f / 255.0f,
                                      40.0f / 255.0f};
    // The positions were replaced by hand, so the count has to be set to match.
    renderer->_numPoints = 2;
    renderer->clusterModes();
    // Cutting the fraction off instead of rounding would put both points on texel 40 and give a
    // single cluster.
    EXPECT_THAT(groups(), ElementsAre(ElementsAre(0), ElementsAre(1)));
}

TEST_F(PointRendererClusters, ClusteringAgainRefreshesTheSameSet)
{
    walk(50, 50, 0.3f, 0.3f);
    placePoints({{50, 50}, {50, 50}});
    renderer->clusterModes();
    WQM_DerivedDataClusters* first = renderer->_clusterSet;
    ASSERT_NE(first, nullptr);
    const size_t sets = WQM_DataManager::instance()->derivedData.size();

    // The walk of texel (50, 50) is still in the readback, so the second run sees both modes.
    walk(60, 60, 0.7f, 0.7f);
    placePoints({{50, 50}, {60, 60}, {50, 50}});
    renderer->clusterModes();
    // The set is refilled in place: pointers to it stay valid and the data manager gains no second
    // one.
    EXPECT_EQ(renderer->_clusterSet, first);
    EXPECT_EQ(WQM_DataManager::instance()->derivedData.size(), sets);
    EXPECT_THAT(groups(), ElementsAre(ElementsAre(0, 2), ElementsAre(1)));
}

TEST_F(PointRendererClusters, AnEmptyMapChangesNothing)
{
    walk(50, 50, 0.3f, 0.3f);
    renderer->_normalizedPositions.clear();
    renderer->_numPoints = 0;
    renderer->_clusteringDirty = true;
    // A recognisable filling of the wrong size, so that any rewrite would show.
    renderer->_texelClusterIds.assign(4, 7);
    renderer->clusterModes();
    // The flag stays set, so the clustering is still due once there are points.
    EXPECT_TRUE(renderer->_clusteringDirty);
    EXPECT_THAT(renderer->_texelClusterIds, ElementsAre(7, 7, 7, 7));
    EXPECT_EQ(renderer->_clusterSet, nullptr);
    EXPECT_THAT(renderer->_clusterCentres, IsEmpty());
}
