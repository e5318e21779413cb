#include "RecordingUiInterface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "views/renderer/WQM_PointRenderer.h"

#include <gtest/gtest.h>

namespace {

// A renderer with map positions set directly, on a framebuffer of width x height.
std::unique_ptr<WQM_PointRenderer> mapWith(const std::vector<float>& normalized,
                                           unsigned width = 100, unsigned height = 100)
{
    auto renderer = std::make_unique<WQM_PointRenderer>("map");
    renderer->_numPoints = int64_t(normalized.size() / 2);
    renderer->_normalizedPositions = normalized;
    renderer->_viewWidth = width;
    renderer->_viewHeight = height;
    renderer->_viewSide = std::min(width, height);
    return renderer;
}

} // namespace

TEST(PointRendererSelectionTest, RectangleModesReplaceAddAndRemove)
{
    // Points at x 0.1, 0.3, 0.5, 0.7 on one row.
    auto r = mapWith({0.1f, 0.5f, 0.3f, 0.5f, 0.5f, 0.5f, 0.7f, 0.5f});
    EXPECT_EQ(r->selectRectangle({{0, 0, 40, 100}}, WQM_PointRenderer::ReplaceSelection, 0),
              (PointSelection{0, 1}));
    EXPECT_EQ(r->_selectionRectPixels, (std::array<int, 6>{{0, 0, 40, 100, 40, 100}}));
    // Corners in any order; add mode skips what is there already.
    EXPECT_EQ(r->selectRectangle({{60, 100, 20, 0}}, WQM_PointRenderer::AddToSelection, 0),
              (PointSelection{0, 1, 2}));
    EXPECT_EQ(r->selectRectangle({{20, 0, 60, 100}}, WQM_PointRenderer::AddToSelection, 0),
              (PointSelection{0, 1, 2}));
    // Remove mode drops the inside points and keeps the rest in order; outside points stay.
    EXPECT_EQ(r->selectRectangle({{25, 0, 35, 100}}, WQM_PointRenderer::RemoveFromSelection, 0),
              (PointSelection{0, 2}));
    EXPECT_EQ(r->selectRectangle({{65, 0, 75, 100}}, WQM_PointRenderer::RemoveFromSelection, 0),
              (PointSelection{0, 2}));
    // Other modes and the second selection.
    EXPECT_EQ(r->selectRectangle({{0, 0, 100, 100}}, 3, 0), (PointSelection{0, 2}));
    EXPECT_EQ(r->selectRectangle({{65, 0, 75, 100}}, WQM_PointRenderer::ReplaceSelection, 1),
              (PointSelection{3}));
    EXPECT_EQ(r->_selections[0], (PointSelection{0, 2}));
}

TEST(PointRendererSelectionTest, RectangleBoundsAndTheMapSquare)
{
    // 100 x 60: side 60, x offset 20; pixel (20, 0) is unit (0, 0).
    auto r = mapWith({0.5f, 0.5f, 0.0f, 0.0f}, 100, 60);
    r->selectRectangle({{20, 0, 50, 30}}, WQM_PointRenderer::ReplaceSelection, 0);
    EXPECT_FLOAT_EQ(r->_selectionRectUnit[0], 0.0f);
    EXPECT_FLOAT_EQ(r->_selectionRectUnit[1], 0.0f);
    EXPECT_FLOAT_EQ(r->_selectionRectUnit[2], 0.5f);
    EXPECT_FLOAT_EQ(r->_selectionRectUnit[3], 0.5f);
    // Both points lie on the rectangle's edges, which count as inside.
    EXPECT_EQ(r->_selections[0], (PointSelection{0, 1}));
    // A rectangle left of the map square changes nothing, in any mode.
    for (int mode : {WQM_PointRenderer::ReplaceSelection, WQM_PointRenderer::AddToSelection,
                     WQM_PointRenderer::RemoveFromSelection})
        EXPECT_EQ(r->selectRectangle({{0, 0, 19, 59}}, mode, 0), (PointSelection{0, 1}));
}

TEST(PointRendererSelectionTest, SelectAllListsEveryPoint)
{
    auto r = mapWith({0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f});
    EXPECT_EQ(r->selectAll(), (PointSelection{0, 1, 2}));
    EXPECT_TRUE(r->_selections[1].empty());
}

TEST(PointRendererSelectionTest, ClusterLookupsClicksAndHighlight)
{
    auto r = mapWith({0.25f, 0.5f, 0.75f, 0.5f}, 150, 100);
    WQM_DerivedDataClusters clusters;
    clusters.setName("map - Density-based Clustering");
    clusters.members = {{PointRef{0, 0}}, {PointRef{0, 1}}};
    clusters.memberIndices = {{0}, {1}};
    clusters.names = {"a", "b"};
    clusters.selection = {false, false};
    RecordingUiInterface listener;
    clusters.callback = &listener;
    const size_t g = r->_msGridSize;
    for (size_t row = 0; row < g; ++row)
        for (size_t col = 0; col < g; ++col)
            r->_texelClusterIds[col + g * row] = col < 128 ? 0 : (col >= 250 ? 7 : 1);

    // Unclustered maps have no clusters under the cursor, and a click empties the selection.
    r->_clusterSet = &clusters;
    r->_selections[0] = {1};
    EXPECT_EQ(r->clusterIdAt(60, 50), -1);
    EXPECT_TRUE(r->clickCluster(60, 50, false, 0).empty());
    EXPECT_EQ(r->currentClusterSetName(), "");

    r->_clusteringDirty = false;
    EXPECT_EQ(r->currentClusterSetName(), "map - Density-based Clustering");
    // Side 100, x offset 25: x = 25 + 99 reads column 99 / 100 x 255 = 252; x = 125 lies outside.
    EXPECT_EQ(r->clusterIdAt(25 + 99, 50), 7);
    EXPECT_EQ(r->clusterIdAt(125, 50), -1);
    EXPECT_EQ(r->clusterIdAt(24, 50), -1);
    EXPECT_EQ(r->clusterIdAt(25 + 10, 50), 0);

    EXPECT_EQ(r->clickCluster(25 + 80, 50, false, 1), (PointSelection{1}));
    EXPECT_EQ(r->_highlightedCluster, 1);
    EXPECT_EQ(clusters.highlightedCluster, 1);
    EXPECT_EQ(r->clickCluster(25 + 10, 50, true, 1), (PointSelection{0, 1}));
    // Outside the map square: no cluster, the selection empties and nobody is told.
    const size_t calls = listener.calls.size();
    EXPECT_TRUE(r->clickCluster(10, 50, false, 1).empty());
    EXPECT_EQ(r->_highlightedCluster, -1);
    EXPECT_EQ(listener.calls.size(), calls);
    r->_clusterSet = nullptr;
}

TEST(PointRendererSelectionTest, ARefreshedClusterSetRenumbersTheTexels)
{
    auto r = mapWith({0.25f, 0.5f});
    WQM_DerivedDataClusters clusters;
    clusters.indexMap = {0, 0, 1}; // clusters 0 and 1 were merged
    clusters.highlightedCluster = 1;
    r->_clusterSet = &clusters;
    r->_texelModes.assign(r->_texelModes.size(), -1);
    r->_texelModes[0] = 0;
    r->_texelModes[1] = 1;
    r->_texelModes[2] = 2;
    r->_texelClusterIds[3] = 5;
    WQM_DerivedDataClusters other;
    r->clusterSetRefreshed(&other);
    EXPECT_EQ(r->_texelClusterIds[1], 0);
    r->clusterSetRefreshed(&clusters);
    EXPECT_EQ(r->_texelClusterIds[0], 0);
    EXPECT_EQ(r->_texelClusterIds[1], 0);
    EXPECT_EQ(r->_texelClusterIds[2], 1);
    EXPECT_EQ(r->_texelClusterIds[3], 5);
    EXPECT_EQ(r->_highlightedCluster, 1);
    r->_clusterSet = nullptr;
}

TEST(PointRendererSelectionTest, ThePickingImageNamesThePointOnTopOfAPixel)
{
    // A 4 x 3 image, rows from the bottom: point 6 (id 7) at (1, 0), point 0 (id 1) at (3, 2).
    auto r = mapWith({}, 4, 3);
    r->_pickingIds = {0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const struct
    {
        int x, y;
        std::optional<int64_t> point;
    } cases[] = {
        {1, 0, 6},
        {3, 2, 0},
        {0, 0, -1},
        // Beyond the width (not the first pixel of the next row), below, left, above.
        {4, 0, std::nullopt},
        {0, -1, std::nullopt},
        {-1, 1, std::nullopt},
        {0, 3, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r->pickedPointAt(c.x, c.y), c.point) << c.x << "," << c.y;
    // An image that is not yet the view's size holds no point beyond its end.
    r->_pickingIds.resize(5);
    EXPECT_EQ(r->pickedPointAt(1, 1), std::nullopt);
}

TEST(PointRendererSelectionTest, OnlyItsOwnClusterSetMovesTheHighlight)
{
    auto r = mapWith({0.25f, 0.5f});
    WQM_DerivedDataClusters clusters, other;
    clusters.highlightedCluster = 2;
    other.highlightedCluster = 1;
    EXPECT_FALSE(r->followClusterHighlight(&clusters)); // no set yet
    r->_clusterSet = &clusters;
    EXPECT_FALSE(r->followClusterHighlight(&other));
    EXPECT_EQ(r->highlightedCluster(), -1);
    EXPECT_TRUE(r->followClusterHighlight(&clusters));
    EXPECT_EQ(r->highlightedCluster(), 2);
    r->_clusterSet = nullptr;
}
