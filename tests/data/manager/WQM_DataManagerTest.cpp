/*
 * Checks how files registered with WQM_DataManager combine, using headers and containers built in
 * memory instead of read from disk. The helpers makeHeader and makeContainer produce the pieces,
 * and addFile hands them to addLoadedFile, giving up the header when the result is 0. A
 * parameterised suite registers a base file and a changed twin to pin down which differences merge
 * and which are refused. Other tests cover the arcsinh transform, the singleton's lifetime and
 * WQM_VirtualDataContainer, which reads its rows through the manager that holds the files.
 */
#include "data/manager/WQM_DataManager.h"

#include "RecordingUiInterface.h"
#include "data/model/WQM_VirtualDataContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

using ::testing::ElementsAre;

// A header as a reader leaves it: dimension records, name lists, event count and item names.
std::unique_ptr<WQM_FileHeader> makeHeader(const QString& path, int32_t events,
                                           const QStringList& names = {"CD3", "CD4", "CD8"})
{
    auto header = std::make_unique<WQM_FileHeader>();
    header->setFileName(path);
    header->setFormatVersion("FCS3.0");
    // Passing true goes with generated item names: unchangedMerge expects 1000 of them for 1000
    // events.
    header->setEventCount(events, true);
    for (const QString& name : names) {
        WQM_DimensionInfo dimension;
        dimension.longName = name;
        dimension.shortName = name + "-A";
        dimension.range = 1024;
        dimension.bits = 32;
        dimension.scale = 0.0;
        header->dimensions().push_back(dimension);
    }
    // Has to follow the loop, so that the name lists cover the dimensions just added.
    header->rebuildNameLists();
    header->setDate("01-JAN-2020");
    header->setCyt("Cytometer");
    header->setDataType("F");
    return header;
}

// Cell values are first + row * columns + column, so reading the wrong row or column shows up.
// With 3 columns and first = 100, row 2, column 1 holds 107.
std::shared_ptr<WQM_HybridNonSparseDataContainer> makeContainer(uint64_t rows, uint32_t columns,
                                                                float first = 0.0f)
{
    auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
    container->resize(rows, columns);
    for (uint64_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            container->set(r, c, float(first + r * columns + c));
    return container;
}

// Registers a file; the manager owns the header when it is added.
int addFile(WQM_DataManager& manager, std::unique_ptr<WQM_FileHeader> header,
            std::shared_ptr<WQM_HybridNonSparseDataContainer> container)
{
    // The path is copied out first, and the entry gets a raw pointer, so the unique_ptr still owns
    // the header during the call.
    const QString path = header->fileName();
    WQM_FileEntry entry(path, header.get(), std::move(container));
    const int result = manager.addLoadedFile(entry);
    // Ownership passes on only with success. After a refusal the unique_ptr frees the header on
    // return; keeping it after a success would leave the manager with a dangling pointer.
    if (result == 0)
        header.release();
    return result;
}

int addFile(WQM_DataManager& manager, std::unique_ptr<WQM_FileHeader> header)
{
    // Sizes the values to match the header, before the header is moved away. A count of -1 becomes
    // 0 rows; cast straight to uint64_t it would ask for an enormous container.
    auto container = makeContainer(uint64_t(std::max(header->eventCount(), 0)),
                                   uint32_t(header->dimensionCount()));
    return addFile(manager, std::move(header), std::move(container));
}

QString summaryOf(const WQM_FileHeader* header)
{
    // Summary and item names go into one string, so a single comparison shows that two headers
    // agree or that a refused file changed nothing.
    QString text;
    header->summary(text);
    return text + header->itemNames().join(",");
}

// Returns the stored 16 bits rather than the float from get(), which tells apart values that
// compare equal, such as 0.0 and -0.0.
uint16_t patternAt(const WQM_HybridNonSparseDataContainer& container, uint64_t row,
                   uint32_t column)
{
    return container.row(row)[column];
}

TEST(WQM_DataManagerTest, StartsEmptyWithThePlaceholderCategory)
{
    WQM_DataManager manager;
    EXPECT_EQ(manager.header(), nullptr);
    EXPECT_TRUE(manager.files.empty());
    EXPECT_TRUE(manager.itemLinks.empty());
    EXPECT_EQ(manager.callback, nullptr);
    EXPECT_EQ(manager.datasetType(), 0);
    EXPECT_TRUE(manager.resourcePrefix.isEmpty());
    EXPECT_TRUE(manager.loadedFilesText().isEmpty());
    ASSERT_EQ(manager.metaDataCategories()->size(), 1u);
    EXPECT_EQ(manager.metaDataCategories()->front().name, "<Select Meta-Data>");
    EXPECT_TRUE(manager.metaDataCategories()->front().values.empty());
}

TEST(WQM_DataManagerTest, InstanceIsReplacedAfterDeletion)
{
    WQM_DataManager* first = WQM_DataManager::instance();
    EXPECT_EQ(WQM_DataManager::instance(), first);
    // Puts state into the first instance, so the checks after the deletion can tell a new manager
    // from the old one.
    ASSERT_EQ(addFile(*first, makeHeader("/data/a.fcs", 2)), 0);

    // A manager of its own does not disturb the singleton when it goes.
    { WQM_DataManager other; }
    EXPECT_EQ(WQM_DataManager::instance(), first);

    // Deleting the singleton has to reset what instance() returns, or the next call would hand out
    // freed memory. The checks look at the contents and not the address, because the allocator may
    // reuse it.
    delete first;
    WQM_DataManager* second = WQM_DataManager::instance();
    EXPECT_TRUE(second->files.empty());
    EXPECT_EQ(second->header(), nullptr);
    // Leaves no singleton behind for later tests in the same process.
    delete second;
}

TEST(WQM_DataManagerTest, FirstFileBecomesTheMergedHeader)
{
    WQM_DataManager manager;
    ASSERT_EQ(addFile(manager, makeHeader("/data/a.fcs", 4)), 0);
    ASSERT_NE(manager.header(), nullptr);
    EXPECT_NE(manager.header(), manager.files[0].header()); // a copy, owned separately
    EXPECT_EQ(summaryOf(manager.header()), summaryOf(manager.files[0].header()));
    EXPECT_EQ(manager.dimensionNames, QStringList({"CD3", "CD4", "CD8"}));
    EXPECT_EQ(manager.loadedFilesText(), "/data/a.fcs: 0\n");
    EXPECT_EQ(manager.filePath(0), "/data/a.fcs");
    // An index past the end or below zero gives an empty path.
    EXPECT_TRUE(manager.filePath(1).isEmpty());
    EXPECT_TRUE(manager.filePath(-1).isEmpty());
}

TEST(WQM_DataManagerTest, AddedEntrySharesTheContainer)
{
    WQM_DataManager manager;
    auto container = makeContainer(3, 3);
    ASSERT_EQ(addFile(manager, makeHeader("/data/a.fcs", 3), container), 0);
    EXPECT_EQ(manager.files[0].container(), container);
    // One reference is the local variable, the other the manager's entry. A deep copy would leave
    // the count at 1.
    EXPECT_EQ(container.use_count(), 2);
}

TEST(WQM_DataManagerTest, EntryWithoutValuesOrHeaderIsRefused)
{
    WQM_DataManager manager;
    // Both entries are refused, so the header stays with this unique_ptr, which is declared first
    // and outlives the entry pointing to it.
    auto header = makeHeader("/data/a.fcs", 3);
    WQM_FileEntry noValues("/data/a.fcs", header.get());
    EXPECT_EQ(manager.addLoadedFile(noValues), 4);
    WQM_FileEntry noHeader("/data/a.fcs", nullptr, makeContainer(3, 3));
    EXPECT_EQ(manager.addLoadedFile(noHeader), 4);
    EXPECT_TRUE(manager.files.empty());
    EXPECT_EQ(manager.header(), nullptr);
    EXPECT_TRUE(manager.loadedFilesText().isEmpty());
}

// The second file of every case differs from the first by `change`.
struct MergeCase
{
    const char* name;
    std::function<void(WQM_FileHeader&)> change;
    int expected;
    // Null for the refused cases, because the test returns before it would call it.
    std::function<void(const WQM_FileHeader& merged)> check;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}

class MergeTest : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(MergeTest, MergesOrRefusesTheSecondFile)
{
    const MergeCase& c = GetParam();
    WQM_DataManager manager;
    ASSERT_EQ(addFile(manager, makeHeader("/data/a.fcs", 1000)), 0);
    // These snapshots of the merged state are compared again after a refusal, which must leave no
    // partial merge behind.
    const QString mergedBefore = summaryOf(manager.header());
    const QStringList namesBefore = manager.dimensionNames;
    const QString textBefore = manager.loadedFilesText();

    // Starts out identical to the first file, path included, so the outcome depends on `change`
    // alone.
    auto second = makeHeader("/data/a.fcs", 1000);
    c.change(*second);
    // Read now, because `second` is null once it has been moved into addFile.
    const int32_t secondEvents = second->eventCount();
    ASSERT_EQ(addFile(manager, std::move(second)), c.expected);

    if (c.expected != 0) {
        EXPECT_EQ(manager.files.size(), 1u);
        EXPECT_EQ(summaryOf(manager.header()), mergedBefore);
        EXPECT_EQ(manager.dimensionNames, namesBefore);
        EXPECT_EQ(manager.loadedFilesText(), textBefore);
        return;
    }
    ASSERT_EQ(manager.files.size(), 2u);
    // The entries keep their own counts, even where the merged header shows -1.
    EXPECT_EQ(manager.files[0].header()->eventCount(), 1000);
    EXPECT_EQ(manager.files[1].header()->eventCount(), secondEvents);
    EXPECT_EQ(manager.dimensionNames, QStringList({"CD3", "CD4", "CD8"}));
    c.check(*manager.header());
}

// Values that agree survive the merge. Event counts are compared, not summed: two files of 1000
// events give 1000, not 2000.
void unchangedMerge(const WQM_FileHeader& merged)
{
    EXPECT_EQ(merged.fileName(), "/data/a.fcs");
    EXPECT_EQ(merged.eventCount(), 1000);
    EXPECT_EQ(merged.itemNames().size(), 1000);
    EXPECT_EQ(merged.date(), "01-JAN-2020");
    EXPECT_EQ(merged.cyt(), "Cytometer");
    EXPECT_EQ(merged.formatVersion(), "FCS3.0");
}

// The table fixes the merge rules. A differing path, event count or keyword is accepted and
// replaced by a marker in the merged header, while a differing range or annotation is accepted and
// ignored. A different number of dimensions, or another long name, short name, bit width or scale,
// refuses the file with 4.
const MergeCase kMergeCases[] = {
    {"SameFile", [](WQM_FileHeader&) {}, 0, unchangedMerge},
    {"OtherPath", [](WQM_FileHeader& h) { h.setFileName("/data/b.fcs"); }, 0,
     [](const WQM_FileHeader& m) {
         EXPECT_EQ(m.fileName(), "multiple files");
         EXPECT_EQ(m.eventCount(), 1000);
     }},
    {"OtherEventCount", [](WQM_FileHeader& h) { h.setEventCount(2000, true); }, 0,
     [](const WQM_FileHeader& m) {
         // The merged count is -1 when the files disagree, here 1000 against 2000, and the item
         // names are dropped with it.
         EXPECT_EQ(m.eventCount(), -1);
         EXPECT_TRUE(m.itemNames().isEmpty());
     }},
    {"OtherDate", [](WQM_FileHeader& h) { h.setDate("02-JAN-2020"); }, 0,
     [](const WQM_FileHeader& m) {
         EXPECT_EQ(m.date(), "multiple");
         EXPECT_EQ(m.cyt(), "Cytometer");
         EXPECT_EQ(m.dataType(), "F");
         EXPECT_EQ(m.formatVersion(), "FCS3.0");
     }},
    {"OtherKeywordsAndVersion",
     [](WQM_FileHeader& h) {
         h.setBtim("1");
         h.setEtim("2");
         h.setCyt("Other");
         h.setByteOrder("4,3,2,1");
         h.setDataType("I");
         h.setSys("s");
         h.setProj("p");
         h.setExp("e");
         h.setCells("c");
         h.setCreator("me");
         h.setFormatVersion("FCS2.0");
     },
     0,
     [](const WQM_FileHeader& m) {
         for (const QString& value :
              {m.btim(), m.etim(), m.cyt(), m.byteOrder(), m.dataType(), m.sys(), m.proj(),
               m.exp(), m.cells(), m.creator(), m.formatVersion()})
             EXPECT_EQ(value, "multiple");
         EXPECT_EQ(m.date(), "01-JAN-2020");
     }},
    {"OtherRangeAndAnnotation",
     [](WQM_FileHeader& h) {
         h.dimensions()[1].range = 7;
         h.dimensions()[2].annotation = "a note";
     },
     0,
     [](const WQM_FileHeader& m) {
         // The first file's values win: the range stays 1024 rather than 7, and the annotation
         // stays empty.
         EXPECT_EQ(m.dimensions()[1].range, 1024);
         EXPECT_TRUE(m.dimensions()[2].annotation.isEmpty());
     }},
    {"OneDimensionMore", [](WQM_FileHeader& h) { h.addDimension("CD19"); }, 4, nullptr},
    {"OneDimensionLess", [](WQM_FileHeader& h) { h.dimensions().pop_back(); }, 4, nullptr},
    {"OtherLongName", [](WQM_FileHeader& h) { h.dimensions()[1].longName = "CD5"; }, 4, nullptr},
    {"OtherShortName", [](WQM_FileHeader& h) { h.dimensions()[1].shortName = "CD4-H"; }, 4,
     nullptr},
    {"OtherBits", [](WQM_FileHeader& h) { h.dimensions()[1].bits = 16; }, 4, nullptr},
    {"OtherScale", [](WQM_FileHeader& h) { h.dimensions()[2].scale = 4.0; }, 4, nullptr},
};

// The generator puts the case name into the test name, so a new case needs a unique name made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Headers, MergeTest, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WQM_DataManagerTest, NanScaleMatchesNothingNotEvenItself)
{
    WQM_DataManager manager;
    auto first = makeHeader("/data/a.fcs", 2);
    // NaN is unequal to itself, so even an exact copy of this header fails the scale comparison
    // and is refused.
    first->dimensions()[0].scale = std::numeric_limits<double>::quiet_NaN();
    // The copy has to be taken before `first` is moved into the manager.
    auto second = std::make_unique<WQM_FileHeader>(first.get());
    ASSERT_EQ(addFile(manager, std::move(first)), 0);
    EXPECT_EQ(addFile(manager, std::move(second)), 4);
    EXPECT_EQ(manager.files.size(), 1u);
}

TEST(WQM_DataManagerTest, ThreeFilesKeepTheirOrderAndTheMergedCountStaysUnknown)
{
    WQM_DataManager manager;
    ASSERT_EQ(addFile(manager, makeHeader("/data/a.fcs", 1000)), 0);
    ASSERT_EQ(addFile(manager, makeHeader("/data/b.fcs", 2000)), 0);
    // The third file has as many events as the first, yet the count must not return to 1000: once
    // the merged header holds -1, it stays that way.
    ASSERT_EQ(addFile(manager, makeHeader("/data/c.fcs", 1000)), 0);
    EXPECT_EQ(manager.loadedFilesText(), "/data/a.fcs: 0\n/data/b.fcs: 1\n/data/c.fcs: 2\n");
    EXPECT_EQ(manager.header()->eventCount(), -1);
    EXPECT_EQ(manager.header()->fileName(), "multiple files");
    EXPECT_EQ(manager.filePath(2), "/data/c.fcs");
    EXPECT_EQ(manager.files[1].header()->eventCount(), 2000);
}

TEST(WQM_DataManagerTest, ArcsinhChangesOnlyTheChosenDimensions)
{
    WQM_DataManager manager;
    for (const char* path : {"/data/a.fcs", "/data/b.fcs"}) {
        auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
        container->resize(2, 3);
        for (uint64_t r = 0; r < 2; ++r) {
            container->set(r, 0, 5.0f);
            container->set(r, 1, 5.0f);
            container->set(r, 2, 0.0f);
        }
        ASSERT_EQ(addFile(manager, makeHeader(path, 2), container), 0);
    }

    // An empty mask selects no dimension, so both files keep their 5.
    manager.applyArcsinh(0, {});
    for (const WQM_FileEntry& entry : manager.files)
        EXPECT_EQ(entry.container()->get(1, 0), 5.0f);

    // The mask is shorter than the dimensions: the rest counts as unset.
    manager.applyArcsinh(0, {true});
    // The expected value is asinh(5 / 5) = 0.8814. The stored pattern has 7 fraction bits, which
    // gives steps of 1/256 between 0.5 and 1, and 0.8814 * 256 = 225.6 rounds to 226, so get()
    // returns 226/256 = 113/128.
    for (const WQM_FileEntry& entry : manager.files) {
        for (uint64_t r = 0; r < 2; ++r) {
            EXPECT_EQ(patternAt(*entry.container(), r, 0), 0x3F62); // asinh(1)
            EXPECT_EQ(entry.container()->get(r, 0), 113.0f / 128.0f);
            EXPECT_EQ(entry.container()->get(r, 1), 5.0f);
        }
    }

    manager.applyArcsinh(7, {false, false, true});
    // Comparing the bits also rules out a negative zero, which a float comparison would accept.
    EXPECT_EQ(patternAt(*manager.files[1].container(), 0, 2), 0x0000); // zero stays zero
    EXPECT_EQ(manager.files[1].container()->get(0, 1), 5.0f);
}

TEST(WQM_DataManagerTest, ArcsinhStopsAtTheHeaderEventCount)
{
    WQM_DataManager manager;
    auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
    container->resize(3, 1);
    for (uint64_t r = 0; r < 3; ++r)
        container->set(r, 0, 5.0f);
    // The header counts 2 events but the container has 3 rows, so row 2 lies beyond the transform
    // and must keep its 5. The local pointer shares the container, which makes the change visible
    // here.
    ASSERT_EQ(addFile(manager, makeHeader("/data/a.fcs", 2, {"CD3"}), container), 0);
    manager.applyArcsinh(0, {true});
    EXPECT_EQ(container->get(1, 0), 113.0f / 128.0f);
    EXPECT_EQ(container->get(2, 0), 5.0f);

    // A header that claims more rows than the container holds must not write past it.
    WQM_DataManager other;
    auto shortContainer = makeContainer(1, 1, 5.0f);
    ASSERT_EQ(addFile(other, makeHeader("/data/b.fcs", 4, {"CD3"}), shortContainer), 0);
    other.applyArcsinh(0, {true});
    EXPECT_EQ(shortContainer->get(0, 0), 113.0f / 128.0f);
}

TEST(WQM_DataManagerTest, AnnouncesNothingAndNeedsNoCallback)
{
    RecordingUiInterface ui;
    // Runs the same steps with a recording callback and with none. The recorder must stay empty
    // through two accepted files, a refused one and a transform, and the null round must not
    // dereference the callback.
    for (WQM_UiInterface* callback : {static_cast<WQM_UiInterface*>(&ui),
                                      static_cast<WQM_UiInterface*>(nullptr)}) {
        WQM_DataManager manager;
        manager.callback = callback;
        EXPECT_EQ(addFile(manager, makeHeader("/data/a.fcs", 3)), 0);
        EXPECT_EQ(addFile(manager, makeHeader("/data/b.fcs", 5)), 0);
        EXPECT_EQ(addFile(manager, makeHeader("/data/c.fcs", 5, {"CD3"})), 4);
        manager.applyArcsinh(0, {true, true, true});
        EXPECT_EQ(manager.files.size(), 2u);
    }
    EXPECT_TRUE(ui.empty());
}

// Two files sit behind a view of four rows that picks from them out of order. The manager is
// declared before the view, so it is destroyed after it and the view's owner pointer stays valid.
class VirtualDataContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(addFile(manager, makeHeader("/data/a.fcs", 2), makeContainer(2, 3, 0.0f)), 0);
        ASSERT_EQ(addFile(manager, makeHeader("/data/b.fcs", 3), makeContainer(3, 3, 100.0f)),
                  0);
        view.owner = &manager;
        // Pairs of file index and row: view row 0 is row 2 of file 1, and view row 3 is row 1 of
        // file 0.
        view.points = {{1, 2}, {0, 0}, {1, 0}, {0, 1}};
    }

    WQM_DataManager manager;
    WQM_VirtualDataContainer view;
};

// Row 0 of the view is the point {1, 2}, so column 1 reads 100 + 2 * 3 + 1 = 107. Row 3 is {0, 1},
// so column 2 reads 0 + 1 * 3 + 2 = 5.
TEST_F(VirtualDataContainerTest, ReadsEachRowFromItsFile)
{
    // File a holds r * 3 + c, file b 100 + r * 3 + c.
    EXPECT_EQ(view.get(0, 1), 107.0f);
    EXPECT_EQ(view.get(1, 2), 2.0f);
    EXPECT_EQ(view.get(2, 0), 100.0f);
    EXPECT_EQ(view.get(3, 2), 5.0f);
}

TEST_F(VirtualDataContainerTest, OutOfRangeReadsAsZeroAndUnlinked)
{
    // The view has rows 0 to 3, so row 4 does not exist yet. After the three additions, rows 4 to
    // 6 exist but point at nothing readable.
    EXPECT_EQ(view.get(4, 0), 0.0f);
    EXPECT_FALSE(view.isLinked(4));
    view.points.push_back({2, 0});  // no such file
    view.points.push_back({-1, 0}); // nor this
    view.points.push_back({0, 9});  // no such row
    EXPECT_EQ(view.get(4, 0), 0.0f);
    EXPECT_EQ(view.get(5, 0), 0.0f);
    EXPECT_EQ(view.get(6, 0), 0.0f);
    EXPECT_EQ(view.get(0, 3), 0.0f); // no such column
    EXPECT_FALSE(view.isLinked(5));

    // Has points but no owner, so even a row that exists in the view cannot be looked up and reads
    // as zero.
    WQM_VirtualDataContainer ownerless;
    ownerless.points = view.points;
    EXPECT_EQ(ownerless.get(0, 0), 0.0f);
    EXPECT_EQ(ownerless.get(1000, 0), 0.0f);
    EXPECT_FALSE(ownerless.isLinked(0));
}

TEST_F(VirtualDataContainerTest, LinkedMeansHavingCrossLinks)
{
    EXPECT_FALSE(view.isLinked(0)); // no link table yet
    manager.itemLinks.resize(1);    // file 0 only
    manager.itemLinks[0].resize(2);
    // The link lives in the table of file 0, row 0. Its target {1, 2} is what view row 0 shows,
    // yet that row still counts as unlinked below: links are looked up from the item that holds
    // them, not from their target.
    manager.itemLinks[0][0].crossLinks.insert({1, 2});
    manager.itemLinks[0][1].groupLinks.insert({0, 0}); // same-file links do not count
    EXPECT_TRUE(view.isLinked(1));
    EXPECT_FALSE(view.isLinked(3));
    EXPECT_FALSE(view.isLinked(0)); // file 1 has no links table
}

} // namespace
