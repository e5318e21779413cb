/*
 * Checks the node tree that WQM_DerivedDataExploration keeps: how nodes are added, filled from
 * cluster sets, given pictures and written as JSON. Nodes sit in one vector, refer to each other
 * by index and are found by name through nodeIndex(), so expectConsistent() confirms after changes
 * that these links agree. Plain tests cover the JSON, the thumbnails and single nodes, while
 * ExplorationClusters loads a matrix and lets the data manager supply cluster sets by name.
 * Pictures are compared by decoding their base64 PNG text, and announcements through a recording
 * callback.
 */
#include "data/derived/WQM_DerivedDataExploration.h"

#include "data/util/ColorHelpers.h"
#include "DerivedDataFixture.h"
#include "data/model/PointRef.h"
#include "RecordingUiInterface.h"
#include "data/derived/StlCleanUpRunnable.h"
#include "data/settings/UI_Settings.h"
#include "data/manager/WQM_DataManager.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_MarkerStatistics.h"

#include <lodepng.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using derivedfixture::DataManagerTest;
using derivedfixture::Matrix;
using ::testing::ElementsAre;

using Pixels = std::vector<unsigned char>;

// colorType and bitDepth describe the PNG as it was stored, while rgb holds the pixels after
// conversion to 8-bit RGB. The other fields are meaningful only when ok is true.
struct DecodedPng
{
    bool ok = false;
    unsigned width = 0;
    unsigned height = 0;
    LodePNGColorType colorType = LCT_GREY;
    unsigned bitDepth = 0;
    Pixels rgb;
};

DecodedPng decodePngBase64(const QString& base64)
{
    const QByteArray png = QByteArray::fromBase64(base64.toLatin1());
    DecodedPng decoded;
    lodepng::State state;
    // LodePNG converts to the format named in info_raw, which is RGBA unless changed. Four bytes a
    // pixel could not be compared with the three-byte originals.
    state.info_raw.colortype = LCT_RGB;
    state.info_raw.bitdepth = 8;
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.constData());
    decoded.ok = lodepng::decode(decoded.rgb, decoded.width, decoded.height, state, bytes,
                                 size_t(png.size())) == 0;
    // The decoder fills info_png from the file itself, so these two show the encoder's choice and
    // not the conversion asked for above.
    decoded.colorType = state.info_png.color.colortype;
    decoded.bitDepth = state.info_png.color.bitdepth;
    return decoded;
}

// A square RGB picture with a pattern that no encoder could mistake for a flat fill.
Pixels pattern(unsigned side, unsigned seed)
{
    Pixels pixels(size_t(side) * side * 3);
    // The last term is the row number, which keeps the rows from simply continuing the sequence.
    // With side 192 and seed 3, byte 0 is 93, byte 1 is 100 and byte 576, the start of row 1, is
    // 30. For one side, two different small seeds give different values at every byte, because 31
    // is odd.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>((i * 7 + seed * 31 + i / (side * 3)) & 0xff);
    return pixels;
}

// Pictures in the three sizes that the hierarchy accepts, largest first. list() hands out pointers
// to the members, so the set has to stay alive as long as the list is used.
struct ThumbnailSet
{
    Pixels large = pattern(768, 1);
    Pixels medium = pattern(384, 2);
    Pixels small = pattern(192, 3);
    WQM_DerivedDataExploration::Thumbnails list() { return {&large, &medium, &small}; }
};

QJsonObject parseJson(const std::string& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    // The message is cut to 2000 characters because the embedded pictures make the text very long.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << json.substr(0, 2000);
    return document.object();
}

// Looks at single channels, not whole pixels, so one low channel is enough. On a white placeholder
// that means something was drawn.
bool hasDarkPixel(const Pixels& rgb)
{
    return std::any_of(rgb.begin(), rgb.end(), [](unsigned char c) { return c < 128; });
}

// Every non-root node's parent lists it, every child points back, and name look-ups find the last
// node of each name.
void expectConsistent(const WQM_DerivedDataExploration& hierarchy)
{
    const auto& nodes = hierarchy.nodes();
    std::map<std::string, int32_t> lastOfName;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const WQM_ExplorationNode& node = nodes[i];
        // Later nodes overwrite earlier ones of the same name, which leaves the index that
        // nodeIndex() has to return.
        lastOfName[node.name] = int32_t(i);
        if (node.parent >= 0) {
            ASSERT_LT(size_t(node.parent), nodes.size());
            const auto& siblings = nodes[node.parent].children;
            // Exactly one entry is required, so a child listed twice is found as well as one that
            // is missing.
            EXPECT_EQ(std::count(siblings.begin(), siblings.end(), int32_t(i)), 1) << node.name;
        }
        for (int32_t child : node.children) {
            ASSERT_GE(child, 0);
            ASSERT_LT(size_t(child), nodes.size());
            // This also catches a root that some node lists as its child, since its parent would
            // be -1 and not i.
            EXPECT_EQ(nodes[child].parent, int32_t(i)) << nodes[child].name;
        }
    }
    for (const auto& [name, index] : lastOfName)
        EXPECT_EQ(hierarchy.nodeIndex(name), index) << name;
}

// Parent name and children names of every node, keyed by name (names are unique in the tests).
std::map<std::string, std::pair<std::string, std::vector<std::string>>>
shape(const WQM_DerivedDataExploration& hierarchy)
{
    // Names instead of indexes make two states comparable after nodes were removed and positions
    // moved. Two nodes of one name would share an entry, the later one setting the parent and both
    // adding children.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> result;
    const auto& nodes = hierarchy.nodes();
    for (const WQM_ExplorationNode& node : nodes) {
        auto& entry = result[node.name];
        entry.first = node.parent >= 0 ? nodes[node.parent].name : std::string("<none>");
        for (int32_t child : node.children)
            entry.second.push_back(nodes[child].name);
    }
    return result;
}

TEST(ExplorationJson, RootWithoutImagesWritesOnePlaceholderNode)
{
    WQM_DerivedDataExploration hierarchy;
    EXPECT_EQ(hierarchy.type, 4);
    hierarchy.addNode("Overview", {}, "", false);

    const std::string& json = hierarchy.getJson();
    EXPECT_EQ(hierarchy.jsonCopy(), json);
    // Exact pieces of the text fix its layout, which the parser below would not notice. The last
    // piece also shows that nothing follows markerOrder when a node has no children.
    EXPECT_NE(json.find("\"expression\": [],\n"), std::string::npos);
    EXPECT_NE(json.find("\"variation\": [],\n"), std::string::npos);
    EXPECT_NE(json.find("\"markerOrder\": []\n}\n"), std::string::npos);
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");

    const QJsonObject root = parseJson(json);
    const QStringList keys = {"name",  "image",      "size",        "isLeaf",
                              "cId",   "cName",      "displayName", "hue",
                              "color", "expression", "variation",   "markerOrder"};
    for (const QString& key : keys)
        EXPECT_TRUE(root.contains(key)) << key.toStdString();
    EXPECT_FALSE(root.contains("children"));
    EXPECT_EQ(root.value("name").toString(), "Overview");
    EXPECT_FALSE(root.value("isLeaf").toBool());
    EXPECT_EQ(root.value("size").toInt(), 0);
    EXPECT_DOUBLE_EQ(root.value("hue").toDouble(), -1.0);

    const QJsonArray images = root.value("image").toArray();
    ASSERT_EQ(images.size(), 3);
    // A map node without pictures gets the same 192-pixel placeholder in all three places,
    // including those for the larger sizes.
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[1], images[2]);
    const DecodedPng placeholder = decodePngBase64(images[0].toString());
    ASSERT_TRUE(placeholder.ok);
    EXPECT_EQ(placeholder.width, 192u);
    EXPECT_EQ(placeholder.height, 192u);
    EXPECT_EQ(placeholder.colorType, LCT_RGB);
    EXPECT_EQ(placeholder.rgb[0], 255); // white corner
    EXPECT_TRUE(hasDarkPixel(placeholder.rgb)) << "the name is drawn";
}

TEST(ExplorationJson, EmptyHierarchyWritesNothing)
{
    WQM_DerivedDataExploration hierarchy;
    // Without nodes the text is empty, not an empty object, so a JSON parser would reject it.
    EXPECT_EQ(hierarchy.getJson(), "");
    EXPECT_EQ(hierarchy.getEscapedJson(), "");
}

TEST(ExplorationJson, NamesWithQuotesAndBackslashesParseBack)
{
    const std::string awkward = "CD4 \"naive\" \\ T_cells\nnext";
    WQM_DerivedDataExploration hierarchy;
    hierarchy.addNode(awkward, {}, "", false);
    // The parent is looked up by its raw name, with quotes and line break; escaping belongs to the
    // writing of the JSON.
    hierarchy.addNode("leaf \\\"", {}, awkward, false);

    const std::string& json = hierarchy.getJson();
    const QJsonObject root = parseJson(json);
    EXPECT_EQ(root.value("name").toString().toStdString(), awkward) << "underscores kept";
    const QJsonArray children = root.value("children").toArray();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0].toObject().value("name").toString().toStdString(), "leaf \\\"");
    // A line break from a name or from the layout would break a string literal that holds the
    // escaped copy.
    EXPECT_EQ(hierarchy.getEscapedJson().find('\n'), std::string::npos);
}

TEST(ExplorationJson, UnderscoresAreDrawnAsBlanks)
{
    // The same text drawn from two names that differ only in blanks against underscores.
    const auto placeholderOf = [](const std::string& name) {
        WQM_DerivedDataExploration hierarchy;
        hierarchy.addNode(name, {}, "", false);
        return parseJson(hierarchy.getJson()).value("image").toArray()[0].toString();
    };
    // Equal base64 text means equal pictures. The second check makes sure that the blanks leave a
    // visible gap, since a label drawn without them would look different.
    EXPECT_EQ(placeholderOf("B_cell_memory"), placeholderOf("B cell memory"));
    EXPECT_NE(placeholderOf("B_cell_memory"), placeholderOf("Bcellmemory"));
}

TEST(ExplorationThumbnails, EncodedAsRgbPngOfTheThreeSizes)
{
    ThumbnailSet thumbnails;
    WQM_DerivedDataExploration hierarchy;
    hierarchy.addNode("Overview", thumbnails.list(), "", false);

    const WQM_ExplorationNode& node = hierarchy.nodes().at(0);
    const Pixels* originals[3] = {&thumbnails.large, &thumbnails.medium, &thumbnails.small};
    const unsigned sides[3] = {768, 384, 192};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const DecodedPng decoded = decodePngBase64(QString::fromStdString(node.images[k]));
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, sides[k]);
        EXPECT_EQ(decoded.height, sides[k]);
        EXPECT_EQ(decoded.colorType, LCT_RGB);
        EXPECT_EQ(decoded.bitDepth, 8u);
        // The PNG is lossless, so the decoded bytes have to match the originals exactly.
        EXPECT_TRUE(decoded.rgb == *originals[k]);
    }

    // The page gets the stored texts, except that a map node's small picture carries its name.
    const QJsonArray images = parseJson(hierarchy.getJson()).value("image").toArray();
    ASSERT_EQ(images.size(), 3);
    EXPECT_EQ(images[0].toString().toStdString(), node.images[0]);
    EXPECT_EQ(images[1].toString().toStdString(), node.images[1]);
    const DecodedPng labelled = decodePngBase64(images[2].toString());
    ASSERT_TRUE(labelled.ok);
    EXPECT_EQ(labelled.width, 192u);
    EXPECT_EQ(labelled.colorType, LCT_RGB);
    // Half of the bytes are 96 of the 192 rows, so the split falls on a row boundary and separates
    // the labelled top from the untouched bottom.
    const size_t half = labelled.rgb.size() / 2;
    EXPECT_FALSE(
        std::equal(labelled.rgb.begin(), labelled.rgb.begin() + half, thumbnails.small.begin()))
        << "label drawn in the upper half";
    EXPECT_TRUE(std::equal(labelled.rgb.begin() + half, labelled.rgb.end(),
                           thumbnails.small.begin() + half))
        << "lower half untouched";
    // The label goes into the picture written for the page, not into the node, so a later
    // getJson() starts again from the clean picture.
    EXPECT_EQ(hierarchy.nodes().at(0).images[2], node.images[2]) << "stored text not redrawn";
}

TEST(ExplorationThumbnails, MissingEmptyOrMisSizedImagesStayEmpty)
{
    ThumbnailSet thumbnails;
    Pixels empty;
    // One byte less than a 384-pixel picture needs, which shows that the size has to match
    // exactly.
    Pixels tooShort(384 * 384 * 3 - 1, 0);
    struct Case
    {
        const char* what;
        WQM_DerivedDataExploration::Thumbnails images;
        // Expected state of the large, medium and small place. addNode() judges each on its own,
        // so a missing picture does not keep a later one out, unlike setNodeImages().
        std::vector<bool> present;
    };
    const std::vector<Case> cases = {
        {"no list", {}, {false, false, false}},
        {"null and empty", {&thumbnails.large, nullptr, &empty}, {true, false, false}},
        {"short list", {&thumbnails.large, &thumbnails.medium}, {true, true, false}},
        {"wrong size", {&thumbnails.large, &tooShort, &thumbnails.small}, {true, false, true}},
        {"swapped sizes",
         {&thumbnails.small, &thumbnails.medium, &thumbnails.large},
         {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WQM_DerivedDataExploration hierarchy;
        hierarchy.addNode("map", c.images, "", false);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(!hierarchy.nodes()[0].images[k].empty(), c.present[k]) << k;
        parseJson(hierarchy.getJson());
    }
}

// Replacement runs from large to small and stops at the first picture that is missing. With the
// second one missing, the first is replaced, the third is left alone although it was supplied, and
// no refresh is announced.
TEST(ExplorationThumbnails, SetNodeImagesReplacesUpToTheFirstMissingOne)
{
    ThumbnailSet first;
    ThumbnailSet second;
    second.large = pattern(768, 9);
    second.medium = pattern(384, 9);
    second.small = pattern(192, 9);

    struct Case
    {
        const char* what;
        std::string node;
        WQM_DerivedDataExploration::Thumbnails images;
        std::vector<bool> replaced;
        int announcements;
    };
    const std::vector<Case> cases = {
        {"all three", "map", second.list(), {true, true, true}, 1},
        {"second missing", "map", {&second.large, nullptr, &second.small}, {true, false, false}, 0},
        {"first missing",
         "map",
         {nullptr, &second.medium, &second.small},
         {false, false, false},
         0},
        {"unknown node", "other", second.list(), {false, false, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingUiInterface ui;
        WQM_DerivedDataExploration hierarchy;
        hierarchy.callback = &ui;
        hierarchy.addNode("map", first.list(), "", false);
        // This has to be a copy, because after refers to the same array inside the node and would
        // otherwise be compared with itself.
        const auto before = hierarchy.nodes()[0].images;
        // The JSON is built once before the change, so the last check would catch a getJson() that
        // went on returning the earlier text.
        const std::string jsonBefore = hierarchy.getJson();

        hierarchy.setNodeImages(c.node, c.images);
        const auto& after = hierarchy.nodes()[0].images;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(after[k] != before[k], c.replaced[k]) << k;
        EXPECT_EQ(ui.count(UiOp::DataRefreshed), c.announcements);
        // Whatever was replaced reaches the page.
        EXPECT_EQ(hierarchy.getJson() != jsonBefore, c.replaced[0]);
    }
}

// A map drawn again without a change hands in the same pixels: nothing is encoded or announced.
// New pixels are encoded, and the page's small picture with the name follows them.
TEST(ExplorationThumbnails, UnchangedPixelsAreNotEncodedAgain)
{
    ThumbnailSet first;
    RecordingUiInterface ui;
    WQM_DerivedDataExploration hierarchy;
    hierarchy.callback = &ui;
    hierarchy.addNode("map", {}, "", false);
    // The node starts without pictures, so this first set counts as a change and is announced
    // once.
    hierarchy.setNodeImages("map", first.list());
    EXPECT_EQ(ui.count(UiOp::DataRefreshed), 1);
    const auto stored = hierarchy.nodes()[0].images;
    const std::string json = hierarchy.getJson();

    ThumbnailSet same; // equal pixels in other buffers
    // The buffers are new but their contents equal, so the comparison has to be made on pixels and
    // not on addresses.
    hierarchy.setNodeImages("map", same.list());
    EXPECT_EQ(ui.count(UiOp::DataRefreshed), 1);
    EXPECT_EQ(hierarchy.nodes()[0].images, stored);
    EXPECT_EQ(hierarchy.getJson(), json);

    ThumbnailSet other;
    // Only the small picture differs, yet that is enough for one more announcement, while the
    // large one keeps its stored text.
    other.small = pattern(192, 5);
    hierarchy.setNodeImages("map", other.list());
    EXPECT_EQ(ui.count(UiOp::DataRefreshed), 2);
    EXPECT_EQ(hierarchy.nodes()[0].images[0], stored[0]);
    EXPECT_NE(hierarchy.nodes()[0].images[2], stored[2]);
    const DecodedPng labelled =
        decodePngBase64(parseJson(hierarchy.getJson()).value("image").toArray()[2].toString());
    ASSERT_TRUE(labelled.ok);
    const size_t half = labelled.rgb.size() / 2;
    // The lower half carries no label, so it shows directly that the labelled picture was made
    // from the new pixels.
    EXPECT_TRUE(
        std::equal(labelled.rgb.begin() + half, labelled.rgb.end(), other.small.begin() + half));
}

TEST(ExplorationNodes, AddNodeLinksParentsAndAnnouncesOnRequest)
{
    RecordingUiInterface ui;
    WQM_DerivedDataExploration hierarchy;
    hierarchy.callback = &ui;
    EXPECT_EQ(hierarchy.addNode("Overview", {}, "", true), 0);
    EXPECT_EQ(hierarchy.addNode("a", {}, "Overview", false), 1);
    EXPECT_EQ(hierarchy.addNode("b", {}, "missing", false), 2);
    // The parent name is resolved before the new node is registered. Node 3 therefore hangs under
    // node 1, the earlier "a", and not under itself.
    EXPECT_EQ(hierarchy.addNode("a", {}, "a", true), 3);
    // Two of the four calls passed true, and each of those announced the hierarchy once.
    EXPECT_THAT(ui.objectsOf(UiOp::DataRefreshed), ElementsAre(&hierarchy, &hierarchy));

    const auto& nodes = hierarchy.nodes();
    EXPECT_THAT(nodes[0].children, ElementsAre(1));
    EXPECT_EQ(nodes[2].parent, -1) << "unknown parent gives a root";
    EXPECT_EQ(nodes[3].parent, 1);
    EXPECT_EQ(hierarchy.nodeIndex("a"), 3) << "the later node of a name is found";
    EXPECT_EQ(nodes[1].hue, -1.0f);
    EXPECT_EQ(nodes[1].clusterIndex, -1);
    expectConsistent(hierarchy);
}

// The task takes the container over by move and empties it in run(). Here run() is called directly
// on the test's thread, so the result can be inspected straight afterwards.
TEST(StlCleanUp, RunReleasesTheContainer)
{
    std::vector<std::vector<WQM_MarkerStatistics>> statistics(3);
    for (auto& cluster : statistics) {
        cluster.resize(4);
        for (WQM_MarkerStatistics& record : cluster)
            record.add(2.5);
    }
    StlCleanUpRunnable<std::vector<std::vector<WQM_MarkerStatistics>>> task(std::move(statistics));
    EXPECT_EQ(task.container().size(), 3u);
    task.run();
    EXPECT_TRUE(task.container().empty());
}

// Cluster sets made over one loaded file. Values chosen so that every marker separates the
// clusters differently.
class ExplorationClusters : public DataManagerTest
{
protected:
    static constexpr int dimensions = 20;
    static constexpr int rowsPerCluster = 6;

    void SetUp() override
    {
        Matrix values;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < rowsPerCluster; ++r) {
                std::vector<float> row(dimensions);
                for (int d = 0; d < dimensions; ++d) {
                    // Makes the first two columns equal, which the tie test relies on.
                    const int k = std::max(d, 1); // dimension 0 repeats dimension 1
                    // Cluster c has the one non-zero value (k + 1) * (c + 1) in its first (k * 7 +
                    // c * 5) % 11 rows, at most six. For k = 3 and c = 1 that is 26 % 11 = 4: rows
                    // 0 to 3 hold 8, rows 4 and 5 hold 0.
                    row[d] = float(((k * 7 + c * 5) % 11) > r ? (k + 1) * (c + 1) : 0);
                }
                values.push_back(row);
            }
        derivedfixture::loadFiles({{"cells.fcs", values}});
        ASSERT_TRUE(iniDir.isValid());
        // Starts each test in a folder without an INI file, so the defaults apply until a test
        // writes its own.
        useIni(nullptr);
    }

    void TearDown() override
    {
        // Lets the clean-up tasks finish while their statistics' types still exist.
        QThreadPool::globalInstance()->waitForDone();
        // The setting reaches beyond this fixture, so it is reset before the temporary folder goes
        // away.
        setIniSettingsDirectory(QString());
        DataManagerTest::TearDown();
    }

    // A fresh folder per call, so that no cached copy of an earlier file is read; null contents
    // leave the folder without an INI file.
    void useIni(const char* contents)
    {
        const QString folder = iniDir.filePath(QString::number(iniFolders++));
        ASSERT_TRUE(QDir().mkpath(folder));
        if (contents) {
            // The file object is destroyed at the end of this block, which closes the file, so its
            // contents are written before the settings directory is pointed at the folder.
            QFile file(QDir(folder).filePath("Veltrano.ini"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        setIniSettingsDirectory(folder);
    }

    // A cluster set named `name` with `count` clusters of consecutive rows (taken round robin
    // over the three row blocks when there are more than three).
    WQM_DerivedDataClusters* makeClusters(const std::string& name, int count,
                                          std::vector<int32_t> markers)
    {
        WQM_DerivedDataClusters* clusters =
            WQM_DataManager::instance()->getDerivedDataClusters(QString::fromStdString(name), true);
        std::vector<std::vector<PointRef>> members(count);
        // Block row / 6 goes to cluster block % count. With two clusters, blocks 0 and 2 share
        // cluster 0, giving 12 and 6 rows. With four, each block has its own cluster and the
        // fourth stays empty.
        for (int row = 0; row < 3 * rowsPerCluster; ++row)
            members[(row / rowsPerCluster) % count].push_back(PointRef{0, uint64_t(row)});
        clusters->setClusters(members, nullptr, {}, nullptr);
        // The order of this list defines the marker positions by which the statistics are indexed.
        clusters->markerList = std::move(markers);
        return clusters;
    }

    // Counts down from the last dimension: 3 gives 19, 18, 17. Position and dimension number thus
    // differ, and code that mixes them up is noticed. The count may not exceed the 20 dimensions.
    static std::vector<int32_t> firstMarkers(int count)
    {
        std::vector<int32_t> markers(count);
        for (int i = 0; i < count; ++i)
            markers[i] = dimensions - 1 - i;
        return markers;
    }

    QTemporaryDir iniDir;
    int iniFolders = 0;
};

// The node values are compared with the statistics that the cluster set itself computes. Cluster 0
// is given a colour, cluster 1 keeps its defaults, and cluster 2 has a non-zero id and an empty
// colour.
TEST_F(ExplorationClusters, ChildrenCarryClusterDataAndTopMarkers)
{
    WQM_DerivedDataClusters* clusters = makeClusters("Overview clusters", 3, firstMarkers(12));
    clusters->setClusterNameColorAndId(0, "T \"helper\" \\ cells", "#12AB34", 0);
    clusters->setClusterNameColorAndId(2, "B_cells", "", 7);
    std::vector<std::vector<WQM_MarkerStatistics>> reference;
    clusters->computeHierarchyStatistics(reference);

    RecordingUiInterface ui;
    WQM_DerivedDataExploration hierarchy;
    hierarchy.callback = &ui;
    hierarchy.addNode("Overview", {}, "", false);
    hierarchy.addClustersAsChildren("Overview clusters", "Overview", false);
    EXPECT_TRUE(ui.empty()) << "announces nothing";

    const auto& nodes = hierarchy.nodes();
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_THAT(nodes[0].children, ElementsAre(1, 2, 3));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const WQM_ExplorationNode& node = nodes[1 + i];
        EXPECT_EQ(node.name, clusters->clusterName(i));
        EXPECT_EQ(node.displayName, node.name);
        EXPECT_EQ(node.clusterIndex, i);
        EXPECT_EQ(node.clustersName, "Overview clusters");
        // The hues divide the circle evenly: 360 / 3 clusters = 120 degrees apart.
        EXPECT_FLOAT_EQ(node.hue, i * 120.0f);
        EXPECT_EQ(node.size, rowsPerCluster);
        EXPECT_EQ(node.isLeaf, i == 2) << "a non-zero id marks a leaf";

        // Ten markers by default, ranked by the reference statistics.
        ASSERT_EQ(node.markerOrder.size(), 10u);
        ASSERT_EQ(node.expression.size(), 10u);
        ASSERT_EQ(node.variation.size(), 10u);
        std::vector<std::pair<double, int>> ranked;
        // Pairs the difference with the marker's position in the list, which is the second index
        // of the statistics, not with its dimension number.
        for (int p = 0; p < 12; ++p)
            ranked.emplace_back(reference[i][p].fractionDifference, p);
        // Sorting through reverse iterators puts the largest pair first. Between equal differences
        // the larger position wins, the same rule that the tie test checks.
        std::sort(ranked.rbegin(), ranked.rend());
        for (int r = 0; r < 10; ++r) {
            const int p = ranked[r].second;
            // The node stores dimension numbers, so the ranked position is translated through the
            // marker list. Position 0, for example, stands for dimension 19.
            EXPECT_EQ(node.markerOrder[r], uint64_t(clusters->markerList[p])) << r;
            // expression carries the difference in fractions, by which the markers are ranked, and
            // variation the difference in means for the same marker.
            EXPECT_FLOAT_EQ(node.expression[r], float(reference[i][p].fractionDifference));
            EXPECT_FLOAT_EQ(node.variation[r], float(reference[i][p].meanDifference));
        }
    }
    EXPECT_EQ(nodes[1].color, "#12AB34");
    // Cluster 1 was given no colour, so it gets its hue of 120 degrees, 1 / 3 of the circle, at
    // half saturation and full brightness.
    EXPECT_EQ(nodes[2].color, colorToHexString(QColor::fromHsvF(1.0 / 3.0, 0.5, 1.0)));

    const QJsonObject root = parseJson(hierarchy.getJson());
    const QJsonArray children = root.value("children").toArray();
    ASSERT_EQ(children.size(), 3);
    const QJsonObject first = children[0].toObject();
    EXPECT_EQ(first.value("name").toString(), "T \"helper\" \\ cells");
    EXPECT_EQ(first.value("displayName").toString(), "T \"helper\" \\ cells");
    // The cluster index is written as a text, not as a number.
    EXPECT_EQ(first.value("cId").toString(), "0");
    EXPECT_EQ(first.value("cName").toString(), "Overview clusters");
    EXPECT_EQ(first.value("color").toString(), "#12AB34");
    EXPECT_EQ(first.value("size").toInt(), rowsPerCluster);
    EXPECT_EQ(first.value("markerOrder").toArray().size(), 10);
    EXPECT_TRUE(children[2].toObject().value("isLeaf").toBool());
    EXPECT_EQ(children[2].toObject().value("image").toArray(), QJsonArray({"", "", ""}))
        << "a leaf without images writes three empty texts";
    EXPECT_FALSE(children[1].toObject().value("image").toArray()[0].toString().isEmpty())
        << "a map node without images gets placeholders";
}

TEST_F(ExplorationClusters, TopMarkerCountFollowsTheIniFile)
{
    struct Case
    {
        const char* ini;
        int markers;
        size_t expected;
    };
    // The setting is held between 1 and 15 and then cut to the number of markers. So 40 gives 15,
    // -3 gives 1, and 12 with three markers gives 3. The marker count has the last word: with an
    // empty list even the minimum of 1 becomes 0. A missing file or key means 10.
    const std::vector<Case> cases = {
        {nullptr, 20, 10},
        {"[hierarchy]\nnrOfExpressions=40\n", 20, 15},
        {"[hierarchy]\nnrOfExpressions=0\n", 20, 1},
        {"[hierarchy]\nnrOfExpressions=-3\n", 20, 1},
        {"[hierarchy]\nnrOfExpressions=4\n", 20, 4},
        {"[hierarchy]\nnrOfExpressions=12\n", 3, 3},
        {"[hierarchy]\nother=1\n", 20, 10},
        {"[hierarchy]\nnrOfExpressions=5\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "no INI file");
        // The settings have to be in place before addClustersAsChildren() runs, since the number
        // of markers is fixed when the nodes are made.
        useIni(c.ini);
        makeClusters("set", 3, firstMarkers(c.markers));
        WQM_DerivedDataExploration hierarchy;
        hierarchy.addNode("Overview", {}, "", false);
        hierarchy.addClustersAsChildren("set", "Overview", false);
        ASSERT_EQ(hierarchy.nodes().size(), 4u);
        for (size_t i = 1; i < 4; ++i)
            EXPECT_EQ(hierarchy.nodes()[i].markerOrder.size(), c.expected);
    }
}

TEST_F(ExplorationClusters, EqualDifferencesRankTheLaterPositionFirst)
{
    // Dimensions 0 and 1 hold the same values, so their differences are equal.
    const std::vector<std::pair<std::vector<int32_t>, std::vector<uint64_t>>> cases = {
        {{0, 1}, {1, 0}},
        {{1, 0}, {0, 1}},
    };
    for (const auto& [markers, expected] : cases) {
        makeClusters("tied", 3, markers);
        WQM_DerivedDataExploration hierarchy;
        hierarchy.addNode("Overview", {}, "", false);
        hierarchy.addClustersAsChildren("tied", "Overview", false);
        for (size_t i = 1; i < 4; ++i) {
            const WQM_ExplorationNode& node = hierarchy.nodes()[i];
            ASSERT_EQ(node.expression.size(), 2u);
            // Confirms the tie itself; without it the order would say nothing about how ties are
            // broken.
            ASSERT_EQ(node.expression[0], node.expression[1]);
            EXPECT_EQ(node.markerOrder, expected);
        }
    }
}

TEST_F(ExplorationClusters, ReclusteringKeepsEveryIndexConsistent)
{
    // Cluster names unique across the sets, so that the shapes below can be keyed by name.
    const auto named = [](WQM_DerivedDataClusters* clusters, const std::string& prefix) {
        for (int32_t i = 0; i < clusters->clusterCount(); ++i)
            clusters->setClusterName(i, prefix + " " + std::to_string(i));
    };
    named(makeClusters("Overview clusters", 3, firstMarkers(5)), "first");
    named(makeClusters("drilled clusters", 2, firstMarkers(5)), "drilled");
    named(makeClusters("again", 4, firstMarkers(5)), "again");

    WQM_DerivedDataExploration hierarchy;
    // Builds nine nodes with two roots: Overview with three clusters, a map below "first 1" with
    // two clusters of its own, and a second root with one child added after them.
    hierarchy.addNode("Overview", {}, "", false);
    hierarchy.addClustersAsChildren("Overview clusters", "Overview", false);
    hierarchy.addNode("map of first 1", {}, "first 1", false);
    hierarchy.addClustersAsChildren("drilled clusters", "map of first 1", false);
    hierarchy.addNode("second root", {}, "", false);
    hierarchy.addNode("under second", {}, "second root", false);
    expectConsistent(hierarchy);

    // Re-cluster the drilled map: its children change, nothing else does.
    auto before = shape(hierarchy);
    // The two drilled nodes sit before the second root, so removing them disturbs the positions
    // that parents, children and the name look-up refer to.
    hierarchy.addClustersAsChildren("again", "map of first 1", false);
    expectConsistent(hierarchy);
    auto after = shape(hierarchy);
    // Absence is tested with count(), because operator[] on a map would insert the name it looks
    // for.
    EXPECT_EQ(after.count("drilled 0"), 0u);
    EXPECT_THAT(after["map of first 1"].second,
                ElementsAre("again 0", "again 1", "again 2", "again 3"));
    for (const char* kept :
         {"Overview", "first 0", "first 1", "first 2", "second root", "under second"})
        EXPECT_EQ(after[kept], before[kept]) << kept;

    // Re-cluster the root: the drilled map loses its parent but keeps its own children.
    before = shape(hierarchy);
    // The drilled names were removed in the previous step, so they can be used again without
    // breaking uniqueness. The last argument, true, marks the new nodes as leaves.
    hierarchy.addClustersAsChildren("drilled clusters", "Overview", true);
    expectConsistent(hierarchy);
    after = shape(hierarchy);
    EXPECT_THAT(after["Overview"].second, ElementsAre("drilled 0", "drilled 1"));
    EXPECT_EQ(after.count("first 1"), 0u);
    // Only the direct children of the re-clustered node are deleted. What hung below them stays in
    // the vector, and its top node becomes a root.
    EXPECT_EQ(after["map of first 1"].first, "<none>");
    EXPECT_EQ(after["map of first 1"].second, before["map of first 1"].second);
    EXPECT_EQ(after["again 2"].first, "map of first 1");
    EXPECT_EQ(after["under second"], before["under second"]);
    EXPECT_EQ(after["second root"], before["second root"]);
    EXPECT_TRUE(hierarchy.nodes()[hierarchy.nodeIndex("drilled 1")].isLeaf);

    const QJsonObject root = parseJson(hierarchy.getJson());
    // The tree now has three roots, but the text is still a single object, with the two new
    // clusters as its children.
    EXPECT_EQ(root.value("children").toArray().size(), 2);
}

TEST_F(ExplorationClusters, ClusterNamedLikeItsMapStaysASibling)
{
    WQM_DerivedDataClusters* clusters = makeClusters("set", 3, firstMarkers(4));
    // Once this child exists, looking up "Overview" finds the child and not the map. The parent
    // therefore has to be resolved once, before the first child is added, or clusters 1 and 2
    // would end up below cluster 0.
    clusters->setClusterName(0, "Overview");
    WQM_DerivedDataExploration hierarchy;
    hierarchy.addNode("Overview", {}, "", false);
    hierarchy.addClustersAsChildren("set", "Overview", false);
    EXPECT_THAT(hierarchy.nodes()[0].children, ElementsAre(1, 2, 3));
    expectConsistent(hierarchy);
}

TEST_F(ExplorationClusters, UnknownParentOrEmptyNameChangesNothing)
{
    makeClusters("set", 3, firstMarkers(4));
    WQM_DerivedDataExploration hierarchy;
    hierarchy.addNode("Overview", {}, "", false);
    const std::string json = hierarchy.getJson();
    // An empty parent name makes a root in addNode(), but here it is treated like an unknown one:
    // no nodes are added and the JSON stays the same.
    hierarchy.addClustersAsChildren("set", "", false);
    hierarchy.addClustersAsChildren("set", "nowhere", false);
    EXPECT_EQ(hierarchy.nodes().size(), 1u);
    EXPECT_EQ(hierarchy.getJson(), json);
}

TEST_F(ExplorationClusters, DataManagerGetsOrCreatesHierarchies)
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    RecordingUiInterface ui;
    manager->callback = &ui;
    // With true an existing hierarchy of that name is returned, or a new one made if there is
    // none. With false a new one is always made, and a name already taken gets a number, as in
    // "Demo-1".
    WQM_DerivedDataExploration* demo = manager->getDerivedDataExploration("Demo", true);
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->name(), "Demo");
    // The hierarchy takes its callback from the manager, so the manager's has to be set before the
    // hierarchy is created.
    EXPECT_EQ(demo->callback, &ui);
    EXPECT_EQ(manager->getDerivedDataExploration("Demo", true), demo);
    WQM_DerivedDataExploration* second = manager->getDerivedDataExploration("Demo", false);
    EXPECT_NE(second, demo);
    EXPECT_EQ(second->name(), "Demo-1");
    EXPECT_THAT(manager->listDerivedDataExplorations(), ElementsAre(demo, second));
    // The manager outlives this function while ui does not, so its pointer is cleared before ui
    // goes out of scope.
    manager->callback = nullptr;
}

} // namespace
