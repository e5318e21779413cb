/*
 * Exercises how a data manager creates, names, finds, replaces and deletes its point selections
 * and cluster sets, and how these follow the loaded files. The tests load small matrices through
 * the fixture, which attaches a recording UI, so a result is checked both in the manager's lists
 * and in the notifications sent. Lookups take a name and a flag: true returns the object already
 * held under that name, or a new one if there is none, while false asks for a new object with a
 * numbered suffix when the name is taken. The recorder accumulates calls, so tests clear it before
 * the step whose notifications they compare.
 */
#include "data/manager/WQM_DataManager.h"

#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

using namespace derivedfixture;
using ::testing::ElementsAre;

namespace {

// A point selection that counts its deletions.
class TrackedPoints : public WQM_DerivedDataPoints
{
public:
    explicit TrackedPoints(int* deletions) : m_deletions(deletions) {}
    // The base destructor is virtual, so this also runs when the manager deletes the object
    // through a base pointer.
    ~TrackedPoints() override { ++*m_deletions; }

private:
    // Borrowed, not owned: the counter must outlive the object, because the destructor writes
    // through it.
    int* m_deletions;
};

// Keeps the order of the list, so comparing the result with ElementsAre checks the order of
// registration as well as the names.
std::vector<std::string> namesOf(const std::vector<WQM_DerivedDataPoints*>& list)
{
    std::vector<std::string> names;
    for (const WQM_DerivedData* data : list)
        names.push_back(data->name());
    return names;
}

std::vector<std::string> namesOf(const std::vector<WQM_DerivedDataClusters*>& list)
{
    std::vector<std::string> names;
    for (const WQM_DerivedData* data : list)
        names.push_back(data->name());
    return names;
}

// The point rows of a selection, for comparison.
std::vector<std::pair<int, uint64_t>> pointsOf(const WQM_DerivedDataPoints* points)
{
    // Each pair is the file index and the row within that file, in the order the selection holds
    // them. Order and duplicates therefore count in a comparison.
    std::vector<std::pair<int, uint64_t>> out;
    for (const PointRef& p : points->points)
        out.emplace_back(p.file, p.row);
    return out;
}

// Creates an empty file at `path` so that the path names an existing file.
QString touch(const QString& path)
{
    QFile file(path);
    // EXPECT rather than ASSERT, because the fatal assertions of gtest return without a value and
    // do not compile in a function that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    return path;
}

class RegistryTest : public DataManagerTest
{
protected:
    WQM_DataManager* load(const std::vector<FileSpec>& files)
    {
        WQM_DataManager* manager = loadFiles(files);
        // Set only after loading, so the recorder holds nothing from the load itself and starts
        // empty in each test.
        manager->callback = &ui;
        return manager;
    }
    // One recorder serves every manager a test loads, so a test that loads several must clear it
    // in between.
    RecordingUiInterface ui;
};

} // namespace

TEST_F(RegistryTest, GlobalSelectionsAreNotRegistered)
{
    WQM_DataManager* manager = load({{"a.fcs", Matrix(3, {1.0f})}});
    WQM_DerivedDataPoints* first = manager->getSelection(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "Selection");
    EXPECT_EQ(first->callback, &ui);
    EXPECT_EQ(manager->getDerivedDataPoints("Selection", false), first);
    // Both flags give the same object: this name belongs to the global selection, so even a
    // request for a new object does not produce "Selection-1".
    EXPECT_EQ(manager->getDerivedDataPoints("Selection", true), first);
    EXPECT_EQ(manager->getSelection(0), first);
    EXPECT_EQ(manager->getSelection(1)->name(), "Selection 2");
    EXPECT_NE(manager->getSelection(1), first);
    // Only 0 and 1 are valid indices; others yield null, which callers have to check.
    EXPECT_EQ(manager->getSelection(2), nullptr);
    EXPECT_EQ(manager->getSelection(-1), nullptr);
    // Handing out global selections neither adds an entry to derivedData nor tells the UI.
    EXPECT_TRUE(manager->derivedData.empty());
    EXPECT_TRUE(ui.empty());
}

TEST_F(RegistryTest, GetOrCreateNamesNewObjects)
{
    WQM_DataManager* manager = load({{"a.fcs", Matrix(3, {1.0f})}});
    // The first object gets the plain name. Later ones count from 1, so three requests give
    // "tSNE", "tSNE-1" and "tSNE-2".
    WQM_DerivedDataPoints* first = manager->getDerivedDataPoints("tSNE", false);
    WQM_DerivedDataPoints* second = manager->getDerivedDataPoints("tSNE", false);
    WQM_DerivedDataPoints* third = manager->getDerivedDataPoints("tSNE", false);
    EXPECT_EQ(first->name(), "tSNE");
    EXPECT_EQ(second->name(), "tSNE-1");
    EXPECT_EQ(third->name(), "tSNE-2");
    EXPECT_EQ(manager->getDerivedDataPoints("tSNE", true), first);
    EXPECT_EQ(manager->getDerivedDataPoints("tSNE-1", true), second);
    // Three creations, three announcements: the two lookups with reuse above found existing
    // objects and sent nothing.
    EXPECT_EQ(ui.count(UiOp::NewDerivedDataAdded), 3);
    EXPECT_EQ(first->callback, &ui);

    // Reuse with an unknown name creates the object, so this call does not return null.
    WQM_DerivedDataClusters* clusters = manager->getDerivedDataClusters("Map clusters", true);
    EXPECT_EQ(clusters->name(), "Map clusters");
    EXPECT_EQ(clusters->callback, &ui);
    EXPECT_EQ(manager->getDerivedDataClusters("Map clusters", true), clusters);

    EXPECT_THAT(namesOf(manager->listDerivedDataPoints()), ElementsAre("tSNE", "tSNE-1", "tSNE-2"));
    EXPECT_THAT(namesOf(manager->listDerivedDataClusters()), ElementsAre("Map clusters"));
    // Points and clusters share one list in order of creation: three point selections, then the
    // cluster set at index 3. Type 2 marks clusters; point selections are registered as type 1.
    ASSERT_EQ(manager->derivedData.size(), 4u);
    EXPECT_EQ(manager->derivedData[3].type, 2);
    EXPECT_EQ(manager->derivedData[1].name, QString("tSNE-1"));
}

// Names are unique across both kinds, yet a lookup matches name and kind together. A cluster
// request for a name held by points must get a new name and leave the points alone.
TEST_F(RegistryTest, ANameHeldByAnotherKindIsNotTakenOver)
{
    WQM_DataManager* manager = load({{"a.fcs", Matrix(3, {1.0f})}});
    WQM_DerivedDataPoints* points = manager->getDerivedDataPoints("X", false);
    // One point, so that a surviving selection can be told from an emptied one below.
    points->points = {{0, 1}};

    testing::internal::CaptureStdout();
    WQM_DerivedDataClusters* clusters = manager->getDerivedDataClusters("X", false);
    // Replacing an entry prints an error line, so empty output shows that the replacing path was
    // not taken.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing was replaced";
    EXPECT_EQ(clusters->name(), "X-1");
    EXPECT_THAT(namesOf(manager->listDerivedDataPoints()), ElementsAre("X"));
    EXPECT_EQ(manager->listDerivedDataPoints().front(), points);
    EXPECT_EQ(points->points.size(), 1u) << "the point selection lives on";

    // Asked for again under its name, the cluster set is found; without reuse the next name is
    // free across both kinds.
    EXPECT_EQ(manager->getDerivedDataClusters("X", true), clusters);
    EXPECT_EQ(manager->getDerivedDataPoints("X", true), points);
    // "X" is held by points and "X-1" by clusters, so the next free suffix is 2, and the cluster
    // request after it gets 3.
    EXPECT_EQ(manager->getDerivedDataPoints("X", false)->name(), "X-2");
    EXPECT_EQ(manager->getDerivedDataClusters("X", false)->name(), "X-3");
    // One for each of "X", "X-1", "X-2" and "X-3"; the two lookups with reuse add none.
    EXPECT_EQ(ui.count(UiOp::NewDerivedDataAdded), 4);
}

TEST_F(RegistryTest, RegisteringTheSameKindAndNameReplaces)
{
    WQM_DataManager* manager = load({{"a.fcs", Matrix(3, {1.0f})}});
    int deletions = 0;
    auto* old = new TrackedPoints(&deletions);
    old->setName("Down");
    // Type 1 stands for points. The manager takes ownership here and connects the object to its
    // own callback.
    manager->addDerivedData(1, "Down", old);
    EXPECT_EQ(old->callback, &ui);
    EXPECT_EQ(ui.count(UiOp::NewDerivedDataAdded), 1);

    // Drops the first announcement, so that the check for an empty recorder covers the replacement
    // alone.
    ui.clear();
    auto* replacement = new TrackedPoints(&deletions);
    replacement->setName("Down");
    testing::internal::CaptureStdout();
    manager->addDerivedData(1, "Down", replacement);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ERROR] Tried to add new derived data Down, but already exists.\n");
    // The manager deleted the replaced object, so `old` dangles from here on and must not be used.
    EXPECT_EQ(deletions, 1);
    EXPECT_TRUE(ui.empty()) << "a replacement is not announced";
    EXPECT_THAT(manager->listDerivedDataPoints(), ElementsAre(replacement));

    // Registering an object again under its own entry keeps it.
    testing::internal::CaptureStdout();
    // Here the old and the new object are the same pointer. Deleting the old one without comparing
    // them would destroy the object being registered and raise the count to 2.
    manager->addDerivedData(1, "Down", replacement);
    // The output is captured only to be dropped; the test does not pin down what this call prints.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(deletions, 1);

    // The manager deletes what it holds.
    delete manager;
    // One deletion for the replaced object and one for its replacement, which shows that the
    // second registration did not leave two owners.
    EXPECT_EQ(deletions, 2);
}

TEST_F(RegistryTest, PerFileSelections)
{
    WQM_DataManager* manager =
        load({{"/data/a.fcs", Matrix(3, {1.0f})}, {"/data/b.fcs", Matrix(2, {1.0f})}});
    WQM_DerivedDataClusters* first = manager->getSelectionPerFile(0);
    WQM_DerivedDataClusters* second = manager->getSelectionPerFile(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->name(), "Selection Per File");
    // The suffix follows without a space or hyphen, unlike "Selection 2" among the global
    // selections.
    EXPECT_EQ(second->name(), "Selection Per File2");
    // One cluster per loaded file, named by its full path and in loading order; the member lists
    // start out empty.
    EXPECT_THAT(first->names, ElementsAre("/data/a.fcs", "/data/b.fcs"));
    EXPECT_EQ(first->clusterCount(), 2);
    EXPECT_TRUE(first->members[0].empty());
    // This lookup would create a missing "All Points", and a fresh object would differ from the
    // source. Equality therefore shows that the source is the registered set.
    EXPECT_EQ(first->source, manager->getDerivedDataPoints("All Points", true));
    EXPECT_EQ(first->callback, &ui);
    EXPECT_EQ(manager->getSelectionPerFile(0), first);
    EXPECT_EQ(manager->getSelectionPerFile(2), nullptr);
    EXPECT_EQ(manager->getSelectionPerFile(-1), nullptr);
    EXPECT_TRUE(manager->listDerivedDataClusters().empty()) << "not registered";
    EXPECT_EQ(ui.count(UiOp::DataRefreshed), 0);
}

TEST_F(RegistryTest, PointDataSetsAfterLoading)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder has to exist before the table below is built, because touch() can create a file
    // but not its parent folder.
    QDir(dir.path()).mkpath("other");
    struct Case
    {
        std::vector<QString> paths;
        std::vector<std::string> names; // in order of announcement, "All Points" last
    };
    // Set names are cut at the first dot, so "b.tar.fcs" gives "b". A single file gets no set of
    // its own, as "All Points" already covers it. Names in use get a suffix: the second "a"
    // becomes "a-1", and "Selection" becomes "Selection-1" because the global selection holds that
    // name.
    const Case cases[] = {
        {{touch(dir.filePath("a.fcs")), touch(dir.filePath("b.tar.fcs"))},
         {"a", "b", "All Points"}},
        {{touch(dir.filePath("a.fcs"))}, {"All Points"}},
        // The same base name in two folders, and a file named like the global selection.
        {{dir.filePath("a.fcs"), touch(dir.filePath("other/a.fcs")),
          touch(dir.filePath("Selection.fcs"))},
         {"a", "a-1", "Selection-1", "All Points"}},
        // A path without a file names its set.
        {{dir.filePath("a.fcs"), "/nowhere/c.fcs"}, {"a", "/nowhere/c.fcs", "All Points"}},
    };
    for (const Case& c : cases) {
        std::vector<FileSpec> files;
        // File f gets f + 2 rows, so the files differ in size and a mix-up between them would
        // show.
        for (size_t f = 0; f < c.paths.size(); ++f)
            files.push_back({c.paths[f], Matrix(f + 2, {float(f)})});
        WQM_DataManager* manager = load(files);
        manager->createPointDataSets();

        std::vector<std::string> announced;
        // The recorder keeps untyped pointers, so they are cast back before their fields can be
        // read.
        for (const void* object : ui.objectsOf(UiOp::DataRefreshed)) {
            const auto* points = static_cast<const WQM_DerivedDataPoints*>(object);
            announced.push_back(points->name());
            EXPECT_EQ(points->origin, manager);
            EXPECT_TRUE(points->statisticsOutOfDate);
        }
        EXPECT_EQ(announced, c.names);
        // The sets are registered in the order they are announced, which lets the loop below take
        // list entry f as the set of file f.
        EXPECT_EQ(namesOf(manager->listDerivedDataPoints()), c.names);
        EXPECT_TRUE(manager->getSelection(0)->points.empty()) << "the global selection is kept";

        // Each file's set holds its rows; "All Points" all of them.
        std::vector<std::pair<int, uint64_t>> all;
        for (size_t f = 0; f < c.paths.size(); ++f) {
            std::vector<std::pair<int, uint64_t>> own;
            for (uint64_t r = 0; r < f + 2; ++r)
                own.emplace_back(int(f), r);
            all.insert(all.end(), own.begin(), own.end());
            // With one file the list holds only "All Points", so there is no set per file to
            // compare.
            if (c.paths.size() > 1) {
                EXPECT_EQ(pointsOf(manager->listDerivedDataPoints()[f]), own);
            }
        }
        EXPECT_EQ(pointsOf(manager->getDerivedDataPoints("All Points", true)), all);
        // The next case reuses the recorder and would otherwise see the announcements of this one
        // too.
        ui.clear();
    }
}

TEST_F(RegistryTest, AllPointsWithoutNonFiniteRows)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Row 1 of the first file holds a NaN and row 0 of the second an infinity, each beside a
    // finite value, so one bad entry is enough to make a row non-finite.
    WQM_DataManager* manager =
        load({{"a.fcs", {{1, 2}, {nan, 0}, {3, 4}}}, {"b.fcs", {{0, -inf}, {5, 6}}}});
    manager->createPointDataSets();
    WQM_DerivedDataPoints* all = manager->getDerivedDataPoints("All Points", true);
    // createPointDataSets keeps non-finite rows: 3 + 2 = 5 points.
    EXPECT_EQ(all->points.size(), 5u);

    ui.clear();
    // This call leaves out rows with a non-finite value. Of the five, (0, 1) and (1, 0) go, and
    // (0, 0), (0, 2) and (1, 1) stay. The set is refilled in place, so pointers to it remain
    // valid.
    manager->createAllPointsDataSet();
    EXPECT_EQ(manager->getDerivedDataPoints("All Points", true), all) << "reused";
    EXPECT_THAT(pointsOf(all),
                ElementsAre(std::make_pair(0, 0u), std::make_pair(0, 2u), std::make_pair(1, 1u)));
    EXPECT_EQ(ui.objectsOf(UiOp::DataRefreshed), std::vector<const void*>{all});
}

TEST_F(RegistryTest, AddingDimensions)
{
    WQM_DataManager* manager = load(
        {{"a.fcs", Matrix(2, {1.0f})}, {"b.fcs", Matrix(3, {1.0f})}, {"c.fcs", Matrix(1, {1.0f})}});
    WQM_DerivedDataPoints* selection = manager->getSelection(0);
    WQM_DerivedDataPoints* registered = manager->getDerivedDataPoints("tSNE", true);
    WQM_DerivedDataClusters* clusters = manager->getDerivedDataClusters("Map", true);
    WQM_DerivedDataClusters* perFile = manager->getSelectionPerFile(0);
    // Cleared by hand, so that a flag found set later can only come from addDimensions.
    selection->statisticsOutOfDate = registered->statisticsOutOfDate = false;
    clusters->statisticsOutOfDate = perFile->statisticsOutOfDate = false;
    ui.clear();

    testing::internal::CaptureStdout();
    // An empty list still prints its line but changes no data, sends no notification and leaves
    // the statistics valid.
    manager->addDimensions({}, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "addDimensions\n");
    EXPECT_TRUE(ui.empty());
    EXPECT_FALSE(selection->statisticsOutOfDate);

    // The sample-tag channel: every item of file i holds i.
    testing::internal::CaptureStdout();
    manager->addDimensions({"VLTRN_ST"}, -1);
    testing::internal::GetCapturedStdout();
    for (size_t f = 0; f < 3; ++f) {
        const auto& container = *manager->files[f].container();
        // One column from the matrix plus the new one, which is appended at index 1.
        ASSERT_EQ(container.columnCount(), 2u);
        for (uint64_t r = 0; r < container.rowCount(); ++r)
            EXPECT_EQ(container.get(r, 1), float(f));
        EXPECT_EQ(manager->files[f].header()->dimensionCount(), 2u);
        EXPECT_EQ(manager->files[f].header()->dimensionName(1), "VLTRN_ST");
    }
    // The manager's own header and name list must grow together with the header of each file.
    EXPECT_EQ(manager->header()->dimensionCount(), 2u);
    EXPECT_EQ(manager->dimensionNames, QStringList({"g0", "VLTRN_ST"}));
    // One notification for the whole call, although three files changed.
    EXPECT_EQ(ui.operations(), std::vector<UiOp>{UiOp::DimensionsAdded});
    // Unregistered selections are marked as well as registered ones, so the manager cannot rely on
    // derivedData alone to find them.
    EXPECT_TRUE(selection->statisticsOutOfDate);
    EXPECT_TRUE(perFile->statisticsOutOfDate);
    EXPECT_TRUE(registered->statisticsOutOfDate);
    EXPECT_TRUE(clusters->statisticsOutOfDate);

    // A fill value above -0.5 is the value of every new entry; NaN counts as the file index.
    testing::internal::CaptureStdout();
    // Adds columns 2 and 3, both filled with 3. The next call adds column 4, where NaN selects the
    // file index, so the third file holds 2 there.
    manager->addDimensions({"x", "y"}, 3.0f);
    manager->addDimensions({"n"}, std::numeric_limits<float>::quiet_NaN());
    testing::internal::GetCapturedStdout();
    const auto& last = *manager->files[2].container();
    EXPECT_EQ(last.get(0, 2), 3.0f);
    EXPECT_EQ(last.get(0, 3), 3.0f);
    EXPECT_EQ(last.get(0, 4), 2.0f);
    // g0, VLTRN_ST, x, y and n.
    EXPECT_EQ(manager->dimensionNames.size(), 5);
}

TEST_F(RegistryTest, DownsampledSelectionIsRegistered)
{
    WQM_DataManager* manager = load({{"a.fcs", Matrix(10, {1.0f})}, {"b.fcs", Matrix(6, {1.0f})}});
    // Fills "All Points", from which the sample is drawn.
    manager->createPointDataSets();
    ui.clear();
    testing::internal::CaptureStdout();
    // The list gives a limit for each file. The first file gives 4 of its 10 rows; the second has
    // only 6, so a limit of 100 takes them all, and the counts are 4 and 6.
    WQM_DerivedDataPoints* sample = manager->addDerivedDataPoints(
        "Sample", manager->getDerivedDataPoints("All Points", true), {4, 100});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sample->name(), "Sample");
    EXPECT_EQ(sample->callback, &ui);
    EXPECT_THAT(sample->fileCounts, ElementsAre(4, 6));
    EXPECT_EQ(manager->getDerivedDataPoints("Sample", true), sample);
    // The refresh of the sample comes first and the announcement of a new entry second; the
    // comparison fixes this order.
    EXPECT_EQ(ui.operations(), (std::vector<UiOp>{UiOp::DataRefreshed, UiOp::NewDerivedDataAdded}));
}
