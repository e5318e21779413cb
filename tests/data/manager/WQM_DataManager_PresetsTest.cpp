/*
 * Checks readPresets, which parses a line-based text into a flat list of presets and builds data
 * sets from their hierarchy. A preset can name genes and cells of the loaded files; its cells
 * become a point set, and the presets of level N + 1 become the clusters of a set named "level"
 * plus N. Reading is cumulative: a later text adds to the list and refills the existing sets. The
 * tests cover the parsing, the lookup by name, broken input and the reading of presets.txt when a
 * file is added.
 */
#include "PointRefFixture.h"
#include "TestSupport.h"
#include "data/manager/WQM_DataManager.h"

#include "RecordingUiInterface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/util/ColorHelpers.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// "#preset" starts an entry, and the lines below it that start with "#" describe that entry.
// "#genes" and "#cells" open a list of names that runs until the next "#" line. Here a root has
// two children, T with cells and B without.
const char* const kPresets = "#preset Overview\n"
                             "#level 0\n"
                             "#genes\n"
                             "g2\n"
                             "g0\n"
                             "\n"
                             "#preset T\n"
                             "#level 1\n"
                             "#cells\n"
                             "c3\n"
                             "c1\n"
                             "#genes\n"
                             "g1\n"
                             "g0\n"
                             "#preset B\n"
                             "#level 1\n"
                             "#leaf\n";

// The colour expected for a preset that names none: half saturation and full brightness, with the
// hue of child i out of n at i / n.
std::string hueColour(double hue)
{
    return colorToHexString(QColor::fromHsvF(hue, 0.5, 1.0, 1.0));
}

class PresetsTest : public ::testing::Test
{
protected:
    // Cell c3 is row 3 of file 0 and gene g2 is dimension 2, so the expected numbers can be read
    // off the names.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Cells c0..c3 of file 0 and genes g0..g2.
        ASSERT_EQ(
            manager.loadCsvFile(write("cells.csv", "cell\\gene,g0,g1,g2\n"
                                                   "c0,1,0,0\nc1,0,1,0\nc2,0,0,1\nc3,1,1,1\n"),
                                0, ValueTransform(), 0),
            0);
        manager.callback = &ui;
    }

    QString write(const QString& name, const QByteArray& text)
    {
        return testsupport::writeFixtureFile(dir, name, text);
    }

    // readPresets on a text, with what it printed.
    std::string read(const QString& text)
    {
        // The stream reads through a pointer to the string, so the copy has to live as long as the
        // stream.
        QString copy = text;
        QTextStream stream(&copy, QIODevice::ReadOnly);
        ::testing::internal::CaptureStdout();
        manager.readPresets(stream);
        return ::testing::internal::GetCapturedStdout();
    }

    // Searches the list rather than asking the manager for the name, because getting a set by name
    // can create it. A null result therefore means that the set is not there.
    WQM_DerivedDataClusters* clusters(const std::string& name)
    {
        for (WQM_DerivedDataClusters* set : manager.listDerivedDataClusters())
            if (set->name() == name)
                return set;
        return nullptr;
    }
    WQM_DerivedDataPoints* points(const std::string& name)
    {
        for (WQM_DerivedDataPoints* set : manager.listDerivedDataPoints())
            if (set->name() == name)
                return set;
        return nullptr;
    }

    QTemporaryDir dir;
    WQM_DataManager manager;
    RecordingUiInterface ui;
};

TEST_F(PresetsTest, RootWithTwoChildrenGivesOneLevelOfClusters)
{
    read(kPresets);

    ASSERT_EQ(manager.presets.size(), 3u);
    const WQM_Preset& overview = manager.presets[0];
    EXPECT_EQ(overview.level, 0);
    // Dimensions come out in ascending order although the text lists g2 before g0, whereas cells
    // keep the order of the text: c3, then c1.
    EXPECT_THAT(overview.dimensions, ElementsAre(0, 2));
    EXPECT_THAT(overview.cells, IsEmpty());
    const WQM_Preset& t = manager.presets[1];
    EXPECT_EQ(t.level, 1);
    EXPECT_FALSE(t.leaf);
    EXPECT_THAT(t.dimensions, ElementsAre(0, 1));
    EXPECT_EQ(t.cells, refs({{0, 3}, {0, 1}}));
    EXPECT_TRUE(manager.presets[2].leaf);
    // The preset itself stays without a colour; the one made from the hue goes to the cluster
    // alone.
    EXPECT_TRUE(manager.presets[2].colour.isEmpty());

    EXPECT_EQ(points("Overview"), nullptr);
    ASSERT_NE(points("T"), nullptr);
    EXPECT_EQ(points("T")->points, t.cells);
    EXPECT_NE(points("All Points"), nullptr);

    WQM_DerivedDataClusters* level0 = clusters("level0");
    ASSERT_NE(level0, nullptr);
    // "level0" holds the children of the root, which are the presets of level 1. With nothing at
    // level 2 there is no "level1".
    EXPECT_EQ(clusters("level1"), nullptr);
    ASSERT_EQ(level0->members.size(), 2u);
    EXPECT_EQ(level0->members[0], t.cells);
    // B lists no cells but still takes a cluster, so cluster numbers match the order of the
    // presets.
    EXPECT_THAT(level0->members[1], IsEmpty());
    EXPECT_EQ(level0->clusterName(0), "T");
    EXPECT_EQ(level0->clusterName(1), "B");
    // Two children give the hues 0 / 2 and 1 / 2.
    EXPECT_EQ(level0->clusterColorName(0), hueColour(0.0));
    EXPECT_EQ(level0->clusterColorName(1), hueColour(0.5));
    EXPECT_EQ(QColor(QString::fromStdString(level0->clusterColorName(1))).hueF(), 0.5);
    // The id marks a leaf: 0 for T and 1 for B, which has the "#leaf" line.
    EXPECT_THAT(level0->ids, ElementsAre(0, 1));

    EXPECT_NE(manager.findPreset("B"), nullptr);
    EXPECT_EQ(manager.findPreset("B"), &manager.presets[2]);
    // The lookup respects upper and lower case.
    EXPECT_EQ(manager.findPreset("b"), nullptr);
    EXPECT_EQ(manager.presetName(1), "T");
    // An index past the end gives an empty name.
    EXPECT_EQ(manager.presetName(3), "");
}

TEST_F(PresetsTest, PresetsReadLaterAreFoundAndTheLevelsKeepTheirSets)
{
    read(kPresets);
    WQM_DerivedDataClusters* level0 = clusters("level0");
    WQM_DerivedDataPoints* t = points("T");
    ASSERT_TRUE(level0 && t);
    EXPECT_EQ(manager.findPreset("T"), &manager.presets[1]);

    // Two more presets of level 1, one of them named like an earlier one.
    read("#preset C\n#level 1\n#cells\nc2\n#preset T\n#level 1\n#cells\nc0\n");
    ASSERT_EQ(manager.presets.size(), 5u);
    EXPECT_EQ(manager.findPreset("T"), &manager.presets[1]) << "the first of a name";
    EXPECT_EQ(manager.findPreset("C"), &manager.presets[3]);
    EXPECT_EQ(manager.findPreset("D"), nullptr);

    // The same objects as before, so pointers held elsewhere stay valid while the contents change.
    EXPECT_EQ(clusters("level0"), level0);
    EXPECT_EQ(manager.listDerivedDataClusters().size(), 1u);
    EXPECT_EQ(points("T"), t);
    EXPECT_EQ(t->points, refs({{0, 0}})) << "the later T's cells";
    // The clusters are rebuilt from all presets of level 1, old and new. Both presets named T keep
    // a cluster of their own, although they share one point set.
    const std::vector<std::string> names = {"T", "B", "C", "T"};
    ASSERT_EQ(level0->members.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(level0->clusterName(int32_t(i)), names[i]);
    EXPECT_EQ(level0->members[2], refs({{0, 2}}));
}

TEST_F(PresetsTest, DeeperLevelsColoursAndCrLf)
{
    // Covers Windows line ends, where a "\r" left on a name or number would break the match, and
    // levels written with a plus sign or an extra space.
    read("#preset Root\r\n#level 0\r\n"
         "#preset A\r\n#level 1\r\n#color #123456\r\n#cells\r\nc0\r\n"
         "#preset A1\r\n#level 2\r\n#cells\r\nc0\r\n"
         "#preset A2\r\n#level +2\r\n#leaf\r\n"
         "#preset A3\r\n#level  2\r\n");

    ASSERT_EQ(manager.presets.size(), 5u);
    EXPECT_EQ(manager.presets[1].colour, "#123456");
    EXPECT_EQ(manager.presets[3].level, 2);
    EXPECT_EQ(manager.presets[4].level, 2);
    WQM_DerivedDataClusters* level0 = clusters("level0");
    WQM_DerivedDataClusters* level1 = clusters("level1");
    ASSERT_TRUE(level0 && level1);
    // A colour given in the text takes the place of the one made from the hue.
    EXPECT_EQ(level0->clusterColorName(0), "#123456");
    ASSERT_EQ(level1->members.size(), 3u);
    EXPECT_EQ(level1->clusterName(0), "A1");
    // The second of three children has the hue 1 / 3.
    EXPECT_EQ(level1->clusterColorName(1), hueColour(1.0 / 3.0));
    // Of the three, A2 alone has the "#leaf" line.
    EXPECT_THAT(level1->ids, ElementsAre(0, 1, 0));
}

TEST_F(PresetsTest, UnknownNamesAreReportedAndSkipped)
{
    const std::string printed = read("#preset Root\n#level 0\n"
                                     "#preset T\n#level 1\n#cells\nc2\nnobody\nc0\n"
                                     "#genes\ng1\nGENE9\n");
    EXPECT_THAT(printed, HasSubstr("event nobody not found\n"));
    EXPECT_THAT(printed, HasSubstr("variable GENE9 not found\n"));
    ASSERT_EQ(manager.presets.size(), 2u);
    // The unknown name is left out and the list goes on after it, so c0 is still read.
    EXPECT_EQ(manager.presets[1].cells, refs({{0, 2}, {0, 0}}));
    EXPECT_THAT(manager.presets[1].dimensions, ElementsAre(1));
}

// Lines that have no list or no preset to go to are dropped without a trace.
TEST_F(PresetsTest, LinesOutsideAListOrPresetAreIgnored)
{
    // The first five lines come before a preset and have no owner. In T, "#level" and the unknown
    // "#" line both end the list of cells, so c1 and c2 are dropped. The "#preset" without a name
    // adds no entry, and the lines after it go nowhere.
    const std::string printed = read("#cells\nc0\n#level 3\n#leaf\n#color #FFFFFF\n"
                                     "#preset Root\n#level 0\n"
                                     "#preset T\n#cells\n#level 1\nc1\n#unknown\nc2\n"
                                     "#preset\n#cells\nc3\n#level 9\n");
    EXPECT_THAT(printed, Not(HasSubstr("not found")));
    ASSERT_EQ(manager.presets.size(), 2u);
    EXPECT_EQ(manager.presets[0].level, 0);
    EXPECT_FALSE(manager.presets[0].leaf);
    EXPECT_TRUE(manager.presets[0].colour.isEmpty());
    // Still 1 and not 9, so the nameless "#preset" also cut the connection to T.
    EXPECT_EQ(manager.presets[1].level, 1);
    EXPECT_THAT(manager.presets[1].cells, IsEmpty());
    ASSERT_NE(clusters("level0"), nullptr);
}

TEST_F(PresetsTest, BrokenHierarchiesKeepThePresetsButBuildNoClusters)
{
    struct Case
    {
        const char* what;
        const char* text;
        // The number of presets that must remain in the list although the hierarchy is refused.
        size_t presets;
        const char* message;
    };
    const Case cases[] = {
        {"two roots", "#preset A\n#level 0\n#preset B\n#level 0\n#preset C\n#level 1\n", 3,
         "too many root level presets\n"},
        {"a level far beyond the presets", "#preset A\n#level 0\n#preset B\n#level 2000000000\n", 2,
         "deeper than the number of presets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each case, without files, so neither presets nor sets carry over from
        // one case to the next.
        WQM_DataManager fresh;
        QString text = c.text;
        QTextStream stream(&text, QIODevice::ReadOnly);
        ::testing::internal::CaptureStdout();
        fresh.readPresets(stream);
        EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr(c.message));
        EXPECT_EQ(fresh.presets.size(), c.presets);
        EXPECT_THAT(fresh.listDerivedDataClusters(), IsEmpty());
    }
}

TEST_F(PresetsTest, AddedFilesReadTheDatasetPresetsOnlyUnderAResourcePrefix)
{
    // A presets file in the working directory belongs to no dataset.
    write("presets.txt", kPresets);
    const QString previous = QDir::currentPath();
    // The working directory belongs to the whole process. It is set back before the next
    // assertion, so a failure there cannot leave later tests in a folder that gets deleted.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    WQM_DataManager userFiles;
    const int userResult = userFiles.loadCsvFile(dir.filePath("cells.csv"), 0, {}, 0);
    QDir::setCurrent(previous);
    ASSERT_EQ(userResult, 0);
    EXPECT_THAT(userFiles.presets, IsEmpty());

    WQM_DataManager dataset;
    // The prefix ends with a slash because the file name is appended to it directly.
    dataset.resourcePrefix = dir.path() + "/";
    ASSERT_EQ(dataset.loadCsvFile(dir.filePath("cells.csv"), 0, {}, 0), 0);
    EXPECT_EQ(dataset.presets.size(), 3u);
    // Every added file reads them again.
    ASSERT_EQ(dataset.loadCsvFile(dir.filePath("cells.csv"), 0, {}, 0), 0);
    // The second load adds the three presets again, 3 + 3 = 6; they are neither replaced nor
    // checked for duplicates.
    EXPECT_EQ(dataset.presets.size(), 6u);

    WQM_DataManager missing;
    // A prefix without a presets file is no error: the load still returns 0.
    missing.resourcePrefix = dir.filePath("nothing-here/");
    ASSERT_EQ(missing.loadCsvFile(dir.filePath("cells.csv"), 0, {}, 0), 0);
    EXPECT_THAT(missing.presets, IsEmpty());
}

} // namespace
