/*
 * Covers saving the two global selections to a text file and loading them back. Each selection is
 * a section that starts with a version line and lists item names, one per line. Loading looks the
 * names up in the loaded files, so points are restored by name and not by row. loadSelections
 * returns the number of selections it filled; its index argument matters only for older files,
 * which hold a single selection.
 */
#include "data/manager/WQM_DataManager.h"

#include "PointRefFixture.h"
#include "RecordingUiInterface.h"
#include "TestSupport.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Opens every section, so it appears twice in a file that holds both selections. The line break is
// part of it.
const QByteArray kMagic = "#Veltrano Selection File v2.0\n";

// Two loaded files: items c0, c1, c2 and d0, c0 (a name both files hold).
class SelectionSaveLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The first column holds the item names and g0 is the only dimension. This file gets index
        // 0 and the next one index 1, which the point references in the tests rely on.
        ASSERT_EQ(
            manager.loadCsvFile(write("a.csv", "cell\\gene,g0\nc0,1\nc1,2\nc2,3\n"), 0, {}, 0), 0);
        ASSERT_EQ(manager.loadCsvFile(write("b.csv", "cell\\gene,g0\nd0,4\nc0,5\n"), 0, {}, 0), 0);
        // Attached after both loads, so the recorder starts empty.
        manager.callback = &ui;
    }

    QString write(const QString& name, const QByteArray& text)
    {
        return testsupport::writeFixtureFile(dir, name, text);
    }

    QByteArray read(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // Refers to the selection's own vector, so tests can assign through it. Only 0 and 1 are
    // valid: getSelection returns null for other indices, and this dereferences it.
    std::vector<PointRef>& points(int k) { return manager.getSelection(k)->points; }

    QTemporaryDir dir;
    WQM_DataManager manager;
    RecordingUiInterface ui;
};

TEST_F(SelectionSaveLoadTest, BothSelectionsRoundTripByItemName)
{
    points(0) = refs({{0, 2}, {1, 0}});
    // Out of row order and with a duplicate: the file must list c1, c0, c1 exactly like that.
    points(1) = refs({{0, 1}, {0, 0}, {0, 1}});
    const QString path = dir.filePath("selection.txt");
    ASSERT_TRUE(manager.saveSelections(path));
    EXPECT_EQ(read(path), kMagic + "c2\nd0\n" + kMagic + "c1\nc0\nc1\n");
    EXPECT_TRUE(ui.empty());

    // Emptied first, so that the points found after loading must come from the file.
    points(0).clear();
    points(1).clear();
    WQM_DerivedDataPoints* first = manager.getSelection(0);
    WQM_DerivedDataPoints* second = manager.getSelection(1);
    first->statisticsOutOfDate = second->statisticsOutOfDate = false;
    EXPECT_EQ(manager.loadSelections(0, path), 2);

    EXPECT_EQ(points(0), refs({{0, 2}, {1, 0}}));
    // c0 is an item of both files, and a name listed twice is gathered twice.
    EXPECT_EQ(points(1), refs({{0, 1}, {0, 0}, {1, 1}, {0, 1}}));
    EXPECT_TRUE(first->statisticsOutOfDate);
    EXPECT_TRUE(second->statisticsOutOfDate);
    EXPECT_EQ(first->origin, &manager);
    EXPECT_EQ(second->origin, &manager);
    // Each filled selection is refreshed on its own, and then the manager reports the selection
    // change and its end once for both.
    EXPECT_EQ(ui.calls, (std::vector<UiCall>{UiCall(UiOp::DataRefreshed, first),
                                             UiCall(UiOp::DataRefreshed, second),
                                             UiCall(UiOp::SelectionRefreshed, &manager),
                                             UiCall(UiOp::SelectionRefreshFinished, &manager)}));
}

TEST_F(SelectionSaveLoadTest, AnEmptyFirstSelectionKeepsItsSection)
{
    points(1) = refs({{1, 0}, {0, 2}});
    const QString path = dir.filePath("selection.txt");
    ASSERT_TRUE(manager.saveSelections(path));
    // The empty selection still writes its version line. Without it the names of the second
    // selection would form the first section and load into the wrong one.
    EXPECT_EQ(read(path), kMagic + kMagic + "d0\nc2\n");

    // The first selection holds a point, so loading an empty section has to clear it and not just
    // skip it. An empty section still counts towards the result of 2.
    points(0) = refs({{0, 0}});
    points(1).clear();
    EXPECT_EQ(manager.loadSelections(0, path), 2);
    EXPECT_THAT(points(0), IsEmpty());
    EXPECT_EQ(points(1), refs({{1, 0}, {0, 2}}));
}

TEST_F(SelectionSaveLoadTest, AFileWithOnlyTheFirstSectionFillsTheFirstSelection)
{
    // There is no second section in the file, so this point must survive the load.
    points(1) = refs({{0, 0}});
    const QString path = write("one.txt", kMagic + "C2\nd0\n");
    // The index 1 is ignored for this version: the section goes to the first selection.
    EXPECT_EQ(manager.loadSelections(1, path), 1);
    // Names of this version match ignoring letter case.
    EXPECT_EQ(points(0), refs({{0, 2}, {1, 0}}));
    EXPECT_EQ(points(1), refs({{0, 0}}));
    EXPECT_THAT(ui.operations(), ElementsAre(UiOp::DataRefreshed, UiOp::SelectionRefreshed,
                                             UiOp::SelectionRefreshFinished));
}

TEST_F(SelectionSaveLoadTest, ExtraSectionsAndUnknownNamesAreIgnored)
{
    const QString path =
        write("three.txt", kMagic + "nobody\nc1\n\n" + kMagic + "d0\n" + kMagic + "c2\n");
    // The unknown name and the blank line add no points, and the third section is not read into
    // either selection, so the result is 2 and c2 appears nowhere.
    EXPECT_EQ(manager.loadSelections(0, path), 2);
    EXPECT_EQ(points(0), refs({{0, 1}}));
    EXPECT_EQ(points(1), refs({{1, 0}}));
}

TEST_F(SelectionSaveLoadTest, OlderFilesFillTheGivenSelectionByExactName)
{
    const QString path = testsupport::dataFile("formats/selection/quorrelin_selection.txt");
    // Files of this kind have one list and no sections, so here the index decides which selection
    // is filled. The other one stays as it was.
    EXPECT_EQ(manager.loadSelections(1, path), 1);
    // D0 differs from d0 in case only, which this version does not forgive; the carriage
    // returns of the file's line ends are not part of the names.
    EXPECT_THAT(points(0), IsEmpty());
    EXPECT_EQ(points(1), refs({{0, 1}}));
    EXPECT_THAT(ui.operations(), ElementsAre(UiOp::DataRefreshed, UiOp::SelectionRefreshed,
                                             UiOp::SelectionRefreshFinished));
    EXPECT_EQ(ui.calls[0].object, manager.getSelection(1));

    points(1).clear();
    // A negative index falls back to the first selection.
    EXPECT_EQ(manager.loadSelections(-1, path), 1);
    EXPECT_EQ(points(0), refs({{0, 1}}));
    ui.clear();
    // There is no third selection.
    EXPECT_EQ(manager.loadSelections(2, path), 0);
    EXPECT_TRUE(ui.empty());
}

TEST_F(SelectionSaveLoadTest, UnreadableOrForeignFilesReadNothing)
{
    points(0) = refs({{0, 0}});
    // In the last file a blank line comes before the version line, which shows that the version
    // line must be the very first one.
    for (const QString& path : {QString(), dir.filePath("missing.txt"),
                                write("foreign.txt", "#Veltrano Selection File v1.0\nc1\n"),
                                write("blank.txt", "\n" + kMagic + "c1\n")}) {
        EXPECT_EQ(manager.loadSelections(0, path), 0) << path.toStdString();
    }
    // The point set at the start is still there after four failed loads, so a selection is not
    // cleared before the file has been accepted.
    EXPECT_EQ(points(0), refs({{0, 0}}));
    EXPECT_TRUE(ui.empty());
}

TEST_F(SelectionSaveLoadTest, ASaveThatCannotBeWrittenSaysSo)
{
    points(0) = refs({{0, 0}});
    EXPECT_FALSE(manager.saveSelections(QString()));
    // Saving does not create missing parent folders; it returns false.
    EXPECT_FALSE(manager.saveSelections(dir.filePath("no-such-folder/selection.txt")));
    // A folder in place of the file: nothing written, and the folder is still there.
    const QString folder = dir.filePath("taken");
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    EXPECT_FALSE(manager.saveSelections(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

} // namespace
