/*
 * Checks the conversion between cluster sets and metadata categories in both directions. A
 * category stores a label, a colour and an index per item, and identifies a label by its name
 * together with its colour; a cluster set stores lists of items instead. The tests build one form,
 * convert it and compare the other, along with the calls that a recording interface received from
 * the manager. Entry 0 of metaData is there as soon as files are loaded, so converted or added
 * categories start at 1.
 */
#include "TestSupport.h"
#include "data/manager/WQM_DataManager.h"
#include "PointRefFixture.h"

#include "RecordingUiInterface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Label, colour and index of every item, file by file.
std::vector<std::vector<std::string>> labels(const MetaDataCategory& category)
{
    // Each value becomes one string such as "A #FF0000 0", which keeps the expected tables short
    // and makes a mismatch readable.
    std::vector<std::vector<std::string>> out;
    for (const auto& file : category.values) {
        // Adds the row before its items, so a file without items still shows up as an empty row.
        out.emplace_back();
        for (const MetaDataValue& value : file)
            out.back().push_back(value.label.toStdString() + " " + value.color.toStdString() + " " +
                                 std::to_string(value.labelIndex));
    }
    return out;
}

// Two files of three and two items.
class MetaDataConversionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(
            manager.loadCsvFile(write("a.csv", "cell\\gene,g0\nc0,1\nc1,2\nc2,3\n"), 0, {}, 0), 0);
        ASSERT_EQ(manager.loadCsvFile(write("b.csv", "cell\\gene,g0\nd0,4\nd1,5\n"), 0, {}, 0), 0);
        // Set after loading, so that calls made while the files were read are not recorded.
        manager.callback = &ui;
    }

    QString write(const QString& name, const QByteArray& text)
    {
        return testsupport::writeFixtureFile(dir, name, text);
    }

    // A cluster set named Map with the given members, named A, B, ...
    WQM_DerivedDataClusters* makeMap(const std::vector<std::vector<PointRef>>& members,
                                     const std::vector<std::string>& colours = {})
    {
        // Both calls of makeMap within a test ask for the same name, which lets a test change the
        // set and convert it a second time.
        WQM_DerivedDataClusters* map = manager.getDerivedDataClusters("Map", true);
        map->setClusters(members, manager.getDerivedDataPoints("All Points", true), {}, nullptr);
        for (size_t i = 0; i < members.size(); ++i) {
            const std::string name(1, char('A' + i));
            // A cluster without an entry in colours gets a name only and keeps the colour that the
            // set chose for it.
            if (i < colours.size())
                map->setClusterNameAndColor(int32_t(i), name, colours[i]);
            else
                map->setClusterName(int32_t(i), name);
        }
        // Drops the calls made while the set was built, so a test sees just those of the
        // conversion.
        ui.clear();
        return map;
    }

    // The pointer goes into the metaData vector and can dangle once a category is added. Gives
    // nullptr for an unknown name.
    const MetaDataCategory* category(const QString& name) const
    {
        for (const MetaDataCategory& c : manager.metaData)
            if (c.name == name)
                return &c;
        return nullptr;
    }

    QTemporaryDir dir;
    WQM_DataManager manager;
    RecordingUiInterface ui;
};

TEST_F(MetaDataConversionTest, ClustersCoveringEveryItemBecomeLabelsWithoutNA)
{
    // The two clusters hold 3 + 2 = 5 items, which is every item of both files, so no "NA" label
    // is needed.
    makeMap({refs({{0, 0}, {0, 2}, {1, 1}}), refs({{0, 1}, {1, 0}})});
    manager.clustersToMetaData("Map");

    ASSERT_EQ(manager.metaData.size(), 2u);
    const MetaDataCategory& map = manager.metaData[1];
    EXPECT_EQ(map.name, "Map");
    EXPECT_EQ(map.numeric, 0);
    // Without colour names the clusters take evenly spaced hues.
    EXPECT_EQ(labels(map),
              (std::vector<std::vector<std::string>>{{"A #FF0000 0", "B #00FFFF 1", "A #FF0000 0"},
                                                     {"B #00FFFF 1", "A #FF0000 0"}}));
    // Three bytes per label in index order, so label i starts at byte 3 * i. With two clusters the
    // hues are 0 and 180 degrees, red and cyan.
    EXPECT_THAT(map.labelColors, ElementsAre(255, 0, 0, 0, 255, 255));
    EXPECT_EQ(map.labelIndexMap.size(), 2u);
    // The key is the label with its colour, and the value is the index stored in the items.
    EXPECT_EQ(map.labelIndexMap.at({"A", "#FF0000"}), 0u);
    EXPECT_EQ(map.labelIndexMap.at({"B", "#00FFFF"}), 1u);
    // One conversion reports one change, with the manager as its source.
    EXPECT_EQ(ui.calls, std::vector<UiCall>{UiCall(UiOp::MetaDataUpdated, &manager)});
}

TEST_F(MetaDataConversionTest, PartialCoverageLabelsTheRestNA)
{
    // Only (0, 1) and (1, 1) are in a cluster; the other three items have to get "NA".
    makeMap({refs({{0, 1}}), refs({{1, 1}})}, {"#102030", "#405060"});
    manager.clustersToMetaData("Map");

    const MetaDataCategory* map = category("Map");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(labels(*map), (std::vector<std::vector<std::string>>{
                                {"NA #000000 2", "A #102030 0", "NA #000000 2"},
                                {"NA #000000 2", "B #405060 1"}}));
    // "NA" comes after the clusters, so with two of them it has index 2, and its black fills the
    // last three bytes.
    EXPECT_THAT(map->labelColors, ElementsAre(0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0, 0));
    EXPECT_EQ(map->labelIndexMap.at({"NA", "#000000"}), 2u);

    // Converting again reuses the category and forgets the earlier labels.
    makeMap({refs({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}})}, {"#FFFFFF"});
    manager.clustersToMetaData("Map");
    EXPECT_EQ(manager.metaData.size(), 2u);
    EXPECT_EQ(labels(manager.metaData[1]),
              (std::vector<std::vector<std::string>>{{"A #FFFFFF 0", "A #FFFFFF 0", "A #FFFFFF 0"},
                                                     {"A #FFFFFF 0", "A #FFFFFF 0"}}));
    EXPECT_EQ(manager.metaData[1].labelIndexMap.size(), 1u);
}

TEST_F(MetaDataConversionTest, UnknownClusterSetsAndBadIndicesChangeNothing)
{
    // The name exists but belongs to the other kind of set, so looking it up as clusters must find
    // nothing.
    manager.getDerivedDataPoints("Map", false); // points, not clusters
    ui.clear();
    manager.clustersToMetaData("Map");
    manager.clustersToMetaData("Nothing");
    // Entry 0 is not converted, and -1 and 7 lie outside the list of one category. None of them
    // may create a set or call the interface.
    manager.metaDataToClusters(0);
    manager.metaDataToClusters(-1);
    manager.metaDataToClusters(7);
    EXPECT_EQ(manager.metaData.size(), 1u);
    EXPECT_THAT(manager.listDerivedDataClusters(), IsEmpty());
    EXPECT_TRUE(ui.empty());
}

TEST_F(MetaDataConversionTest, CategoryBecomesOneClusterPerLabelAndBack)
{
    MetaDataCategory donor;
    donor.name = "donor";
    // Two of the labels are both called "x" and differ in colour alone, so they must end up as
    // separate clusters. The indices are deliberately not in alphabetical order.
    const MetaDataValue x{"x", "#FF0000", 1}, y{"y", "#0000FF", 0}, other{"x", "#00FF00", 2};
    donor.values = {{x, y, x}, {other, y}};
    // Ordered by index: blue for 0, red for 1 and green for 2.
    donor.labelColors = {0, 0, 255, 255, 0, 0, 0, 255, 0};
    donor.labelIndexMap = {{{"y", "#0000FF"}, 0}, {{"x", "#FF0000"}, 1}, {{"x", "#00FF00"}, 2}};
    manager.metaData.push_back(donor);

    manager.metaDataToClusters(1);
    // Comparing whole vectors fixes the order of the calls as well as their number.
    EXPECT_EQ(ui.calls, (std::vector<UiCall>{UiCall(UiOp::NewDerivedDataAdded),
                                             UiCall(UiOp::NewDerivedDataAdded),
                                             UiCall(UiOp::DataRefreshed, &manager),
                                             UiCall(UiOp::MetaDataUpdated, &manager)}));
    WQM_DerivedDataClusters* clusters = manager.getDerivedDataClusters("donor", true);
    // In the map's order: label, then colour.
    ASSERT_EQ(clusters->members.size(), 3u);
    // "#00FF00" sorts before "#FF0000", so the green x with label index 2 becomes cluster 0, the
    // red x cluster 1 and y cluster 2.
    EXPECT_EQ(clusters->members[0], refs({{1, 0}}));
    EXPECT_EQ(clusters->members[1], refs({{0, 0}, {0, 2}}));
    EXPECT_EQ(clusters->members[2], refs({{0, 1}, {1, 1}}));
    EXPECT_EQ(clusters->clusterName(0), "x");
    EXPECT_EQ(clusters->clusterColorName(0), "#00FF00");
    EXPECT_EQ(clusters->clusterName(2), "y");
    EXPECT_EQ(clusters->source, manager.getDerivedDataPoints("All Points", true));

    // And back: the category keeps its labels and colours (indices follow the cluster order).
    manager.clustersToMetaData("donor");
    // Red x keeps index 1, but y moves from 0 to 2 and green x from 2 to 0, because the index is
    // now the position of the cluster.
    EXPECT_EQ(labels(*category("donor")),
              (std::vector<std::vector<std::string>>{{"x #FF0000 1", "y #0000FF 2", "x #FF0000 1"},
                                                     {"x #00FF00 0", "y #0000FF 2"}}));
}

TEST_F(MetaDataConversionTest, AllCategoriesBecomeClusterSets)
{
    for (const char* name : {"one", "two"}) {
        MetaDataCategory category;
        category.name = name;
        category.values = {{{"a", "#000000", 0}, {"a", "#000000", 0}, {"b", "#FFFFFF", 1}},
                           {{"b", "#FFFFFF", 1}, {"a", "#000000", 0}}};
        // labelColors stays empty here, so the clusters have to come from the items and this map.
        category.labelIndexMap = {{{"a", "#000000"}, 0}, {{"b", "#FFFFFF"}, 1}};
        manager.metaData.push_back(category);
    }
    manager.allMetaDataToClusters();
    std::vector<std::string> names;
    // The sets are expected in the order of the categories. Entry 0 gives no set, which is why two
    // names are enough.
    for (WQM_DerivedDataClusters* set : manager.listDerivedDataClusters()) {
        names.push_back(set->name());
        EXPECT_EQ(set->members.size(), 2u);
    }
    EXPECT_THAT(names, ElementsAre("one", "two"));
}

} // namespace
