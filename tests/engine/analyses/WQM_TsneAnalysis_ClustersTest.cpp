/*
 * Checks how clusters and thumbnails made from a t-SNE map end up in the data manager and below
 * the map's node in the exploration hierarchy. The fixture selects every other row of a file, so a
 * point's index in the map differs from its row and a mix-up of the two shows. The tests create
 * clusters from map indices or carry over another clustering, then read the cluster set and the
 * child nodes. No descent is run, as prepareData() is enough for this.
 */
#include "engine/analyses/WQM_TsneAnalysis.h"

#include "AnalysisFixture.h"
#include "RecordingUiInterface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An unknown parent gives the same empty list as a parent without children. Children are stored as
// indices into nodes(), and their names are returned in that stored order.
std::vector<std::string> childNames(const WQM_DerivedDataExploration& exploration,
                                    const std::string& parent)
{
    std::vector<std::string> names;
    const int32_t index = exploration.nodeIndex(parent);
    if (index < 0)
        return names;
    for (int32_t child : exploration.nodes()[size_t(index)].children)
        names.push_back(exploration.nodes()[size_t(child)].name);
    return names;
}

// A map of every other row of a 20-row file, as a root map in the "Demo" hierarchy.
class TsneClusters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data.addFile("a.fcs", 20, 3, {});
        data.manager()->callback = &ui;
        // Map index i stands for row 2 * i, so the ten points run from row 0 to row 18.
        for (uint64_t r = 0; r < 20; r += 2)
            selection.points.push_back(PointRef{0, r});
        analysis = std::make_unique<WQM_TsneAnalysis>(nullptr, TsneBackend::Cpu);
        analysis->initialize(&ui, "Map");
        analysis->setInputSelection(&selection);
        analysis->setActiveMarkers({2, 0});
        analysis->prepareData();
        ASSERT_NE(analysis->exploration, nullptr);
        // Clusters are attached below the node that carries the map's name, so that node has to
        // exist before a test creates them.
        analysis->exploration->addNode("Map", {}, "", false);
    }

    analysistest::LoadedDataSet data;
    WQM_DerivedDataPoints selection;
    RecordingUiInterface ui;
    std::unique_ptr<WQM_TsneAnalysis> analysis;
};

TEST_F(TsneClusters, RootMapsShareTheDemoHierarchy)
{
    WQM_TsneAnalysis other(nullptr, TsneBackend::Cpu);
    other.initialize(&ui, "Other");
    EXPECT_EQ(other.exploration, analysis->exploration);
    EXPECT_EQ(analysis->exploration->name(), "Demo");
    EXPECT_EQ(data.manager()->getDerivedDataExploration(QStringLiteral("Demo"), true),
              analysis->exploration);
}

TEST_F(TsneClusters, PointGroupsBecomeClustersUnderTheMapsNode)
{
    // Indices 0 and 2 are rows 0 and 4, and index 1 is row 2. Of the ten points none has the index
    // 99 or -1.
    WQM_DerivedDataClusters* clusters = analysis->createClusters({{0, 2, 99}, {1, -1}}, "density");
    ASSERT_NE(clusters, nullptr);
    EXPECT_EQ(clusters->name(), "Map - density");
    ASSERT_EQ(clusters->clusterCount(), 2);
    EXPECT_THAT(clusters->members[0], ElementsAre(PointRef{0, 0}, PointRef{0, 4}));
    EXPECT_THAT(clusters->members[1], ElementsAre(PointRef{0, 2}));
    EXPECT_THAT(clusters->memberIndices,
                ElementsAre(ElementsAre(0, 2), ElementsAre(1))); // unknown indices left out
    EXPECT_THAT(clusters->markerList, ElementsAre(2, 0));
    EXPECT_EQ(clusters->clusterName(0), "Map - density 1");
    EXPECT_THAT(childNames(*analysis->exploration, "Map"),
                ElementsAre("Map - density 1", "Map - density 2"));

    // With an input selection the same name reuses the cluster set; without one it does not.
    EXPECT_EQ(analysis->createClusters({{3}}, "density"), clusters);
    // Reuse replaces the contents: the second cluster disappears from the set and its node from
    // the hierarchy.
    EXPECT_EQ(clusters->clusterCount(), 1);
    EXPECT_THAT(childNames(*analysis->exploration, "Map"), ElementsAre("Map - density 1"));
    analysis->setInputSelection(nullptr);
    WQM_DerivedDataClusters* fresh = analysis->createClusters({{3}}, "density");
    EXPECT_NE(fresh, clusters);
    // The first set still holds the plain name, so the new one receives a numbered ending.
    EXPECT_EQ(fresh->name(), "Map - density-1");
}

TEST_F(TsneClusters, AnotherClusteringIsCarriedOverToThisMapsPoints)
{
    WQM_DerivedDataClusters* source =
        data.manager()->getDerivedDataClusters(QStringLiteral("Cell types"), true);
    // Only even rows are in the map. The first cluster keeps rows 6 and 0, the second loses both
    // of its rows, and the third keeps row 18.
    source->setClusters({{PointRef{0, 6}, PointRef{0, 1}, PointRef{0, 0}},
                         {PointRef{0, 3}, PointRef{0, 5}},
                         {PointRef{0, 18}}},
                        nullptr, {}, nullptr);
    source->setClusterNameAndColor(0, "T cells", "#FF0000");
    source->setClusterNameAndColor(1, "odd rows only", "#00FF00");
    source->setClusterName(2, "B cells");

    WQM_DerivedDataClusters* carried = analysis->clusterByDerivedData(source);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->name(), "Map - Cell types");
    ASSERT_EQ(carried->clusterCount(), 2) << "a cluster without points of this map goes";
    // Members come in the map's point order.
    EXPECT_THAT(carried->members[0], ElementsAre(PointRef{0, 0}, PointRef{0, 6}));
    EXPECT_THAT(carried->memberIndices, ElementsAre(ElementsAre(0, 3), ElementsAre(9)));
    EXPECT_EQ(carried->clusterName(0), "T cells");
    EXPECT_EQ(carried->clusterColorName(0), "#FF0000");
    // Names and colours must move with their cluster: source cluster 2 becomes cluster 1 here,
    // because the one before it was dropped.
    EXPECT_EQ(carried->clusterName(1), "B cells");
    EXPECT_EQ(carried->clusterColorName(1), "");
    EXPECT_THAT(carried->markerList, ElementsAre(2, 0));
    EXPECT_THAT(childNames(*analysis->exploration, "Map"), ElementsAre("T cells", "B cells"));

    // Carrying the same source over again reuses the existing set, and a null source is answered
    // with null.
    EXPECT_EQ(analysis->clusterByDerivedData(source), carried);
    EXPECT_EQ(analysis->clusterByDerivedData(nullptr), nullptr);
}

TEST_F(TsneClusters, ClustersDataAndThumbnailsBelongToTheMap)
{
    WQM_DerivedDataClusters* clusters = analysis->clustersData();
    EXPECT_EQ(clusters->name(), "Map clusters");
    EXPECT_EQ(analysis->clustersData(), clusters);

    // Square images with sides of 768, 384 and 192 and three bytes per pixel.
    std::vector<unsigned char> large(768 * 768 * 3, 200), medium(384 * 384 * 3, 100),
        small(192 * 192 * 3, 50);
    ui.clear();
    analysis->setRenderedImages({&large, &medium, &small});
    const int32_t node = analysis->exploration->nodeIndex("Map");
    ASSERT_GE(node, 0);
    for (const std::string& image : analysis->exploration->nodes()[size_t(node)].images)
        EXPECT_FALSE(image.empty());
    // Storing three images causes one refresh and not three.
    EXPECT_EQ(ui.count(UiOp::DataRefreshed), 1);

    analysis->exploration = nullptr;
    analysis->setRenderedImages({&large, &medium, &small}); // nowhere to put them: no effect
}

} // namespace
