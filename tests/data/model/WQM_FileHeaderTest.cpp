/*
 * Checks the header that describes a data file: its keywords, event count with item names,
 * dimension records and the two name lists kept beside them. Records can be pushed directly, after
 * which the lists must be rebuilt once, or added by name, which extends records and lists
 * together. The summary text is built from this state, and the tests also use it to compare a
 * copied header with its source.
 */
#include "data/model/WQM_FileHeader.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <limits>

namespace {

// Builds a dimension record in one expression; without an annotation argument that field stays
// empty.
WQM_DimensionInfo dimension(const QString& longName, const QString& shortName, int32_t range,
                            int32_t bits, double scale, const QString& annotation = QString())
{
    WQM_DimensionInfo info;
    info.longName = longName;
    info.shortName = shortName;
    info.range = range;
    info.bits = bits;
    info.scale = scale;
    info.annotation = annotation;
    return info;
}

// A header as an FCS reader leaves it: every keyword, two dimensions, named items.
void fillFcsLike(WQM_FileHeader& header)
{
    header.setFileName("/data/run 7.fcs");
    header.setFormatVersion("FCS3.0");
    // The count is set first because it resizes the item names; without the fill flag it leaves
    // two empty names, which the next statement replaces.
    header.setEventCount(2, false);
    header.itemNames() = QStringList{"e0", "e1"};
    header.dimensions().push_back(dimension("CD3", "Ir191Di", 1024, 32, 1.0, "T cells"));
    header.dimensions().push_back(dimension("CD19 (B)", "Nd144Di", 262144, 16, 0.5));
    // Pushing records does not touch the name lists, so they are rebuilt once both records are in
    // place.
    header.rebuildNameLists();
    header.setBtim("10:00:00");
    header.setEtim("10:30:00");
    header.setCyt("Helios");
    header.setDate("21-DEC-2026");
    header.setByteOrder("1,2,3,4");
    header.setDataType("F");
    header.setSys("Linux");
    header.setProj("P1");
    header.setExp("E1");
    header.setCells("PBMC");
    header.setCreator("acquirer");
}

// Compares field by field, so a failure names the field that differs.
void expectSameDimension(const WQM_DimensionInfo& a, const WQM_DimensionInfo& b)
{
    EXPECT_EQ(a.longName, b.longName);
    EXPECT_EQ(a.shortName, b.shortName);
    EXPECT_EQ(a.range, b.range);
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.annotation, b.annotation);
}

} // namespace

TEST(WQM_FileHeaderTest, NewHeaderIsEmpty)
{
    const WQM_FileHeader header;
    EXPECT_TRUE(header.fileName().isEmpty());
    EXPECT_TRUE(header.formatVersion().isEmpty());
    EXPECT_EQ(header.eventCount(), 0);
    EXPECT_EQ(header.dimensionCount(), 0u);
    EXPECT_TRUE(header.longNames().isEmpty());
    EXPECT_TRUE(header.shortNames().isEmpty());
    EXPECT_TRUE(header.itemNames().isEmpty());
    // These are the eleven keywords, all empty in a new header.
    for (const QString& keyword : {header.btim(), header.etim(), header.cyt(), header.date(),
                                   header.byteOrder(), header.dataType(), header.sys(),
                                   header.proj(), header.exp(), header.cells(), header.creator()})
        EXPECT_TRUE(keyword.isEmpty());

    const WQM_DimensionInfo info;
    EXPECT_TRUE(info.longName.isEmpty() && info.shortName.isEmpty() && info.annotation.isEmpty());
    // A bare record starts with zero bits and zero scale, unlike one made by addDimension, which
    // gets 32 bits and a scale of 1.
    EXPECT_EQ(info.range, 0);
    EXPECT_EQ(info.bits, 0);
    EXPECT_EQ(info.scale, 0.0);
}

TEST(WQM_FileHeaderTest, SummaryText)
{
    struct Case
    {
        const char* what;
        std::function<void(WQM_FileHeader&)> setup;
        const char* expected;
    };
    // File name and version lines are printed even when empty, which explains the leading line
    // breaks of the first case. The blank line after a group belongs to the last keyword of that
    // group, so leaving out Date or Cells removes the gap too. The variables banner appears only
    // when there are dimensions, and annotations such as "T cells" are not printed.
    const Case cases[] = {
        {"empty header", [](WQM_FileHeader&) {}, "\n\n\n0 Events\n0 Variables\n\n"},
        {"full header", fillFcsLike,
         "/data/run 7.fcs\nFCS3.0\n\n"
         "2 Events\n"
         "2 Variables\n\n"
         "Start Time: 10:00:00\n"
         "Stop Time: 10:30:00\n"
         "Date: 21-DEC-2026\n\n"
         "Byte Order: 1,2,3,4\n"
         "Datatype: F\n\n"
         "Cytometry: Helios\n"
         "System: Linux\n"
         "Project: P1\n"
         "Experiment: E1\n"
         "Cells: PBMC\n\n"
         "Creator: acquirer\n\n\n"
         "========== Variables ==========\n"
         "\n--CD3 // Ir191Di --\nRange: 1024\n32 bits\nExponent: 1\n"
         "\n--CD19 (B) // Nd144Di --\nRange: 262144\n16 bits\nExponent: 0.5\n"},
        // Absent keywords leave out their line ending too; a merged header of differing files.
        {"some keywords, differing files",
         [](WQM_FileHeader& h) {
             h.setFileName("multiple files");
             h.setFormatVersion("multiple");
             // A count of -1 stands for files that disagree, and the summary puts words in place
             // of the number.
             h.setEventCount(-1, false);
             h.setEtim("11:00");
             h.setDataType("F");
             h.setCreator("multiple");
         },
         "multiple files\nmultiple\n\n"
         "different numbers of Events\n"
         "0 Variables\n\n"
         "Stop Time: 11:00\n"
         "Datatype: F\n\n"
         "Creator: multiple\n\n\n"},
        {"added dimension",
         [](WQM_FileHeader& h) {
             h.setFileName("a.h5");
             h.setEventCount(100000, false);
             // The one name given here serves as both long and short name, so the summary shows it
             // twice.
             h.addDimension("Sample Tag");
         },
         "a.h5\n\n\n"
         "100000 Events\n"
         "1 Variables\n\n"
         "========== Variables ==========\n"
         "\n--Sample Tag // Sample Tag --\nRange: 0\n32 bits\nExponent: 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WQM_FileHeader header;
        c.setup(header);
        // The old text must disappear: the summary replaces its argument and does not append to
        // it.
        QString text = "left over from before";
        header.summary(text);
        EXPECT_EQ(text.toStdString(), std::string(c.expected));
    }
}

TEST(WQM_FileHeaderTest, SetEventCountSizesAndNamesItems)
{
    WQM_FileHeader header;
    // With the fill flag, items are named by their zero-based index in decimal.
    header.setEventCount(3, true);
    EXPECT_EQ(header.eventCount(), 3);
    EXPECT_EQ(header.itemNames(), (QStringList{"0", "1", "2"}));

    // The negative count is stored as given, but the name list is emptied because it cannot have a
    // negative length.
    header.setEventCount(-1, true);
    EXPECT_EQ(header.eventCount(), -1);
    EXPECT_TRUE(header.itemNames().isEmpty());

    // Without the fill flag existing names stay and new ones are empty; shrinking cuts the tail.
    header.itemNames() = QStringList{"a", "b"};
    // Growing from two names to four keeps "a" and "b" and adds two empty ones; the later shrink
    // to one keeps only "a".
    header.setEventCount(4, false);
    EXPECT_EQ(header.itemNames(), (QStringList{"a", "b", "", ""}));
    header.setEventCount(1, false);
    EXPECT_EQ(header.itemNames(), QStringList{"a"});
    header.setEventCount(0, true);
    EXPECT_EQ(header.eventCount(), 0);
    EXPECT_TRUE(header.itemNames().isEmpty());

    // Large enough for every worker to take a share; a copy sharing the list is left alone.
    header.setEventCount(3, true);
    // Qt lists share their storage after a copy until one side writes. The copy must therefore
    // detach before workers fill the names, or the three names of the source would change with it.
    WQM_FileHeader copy(&header);
    const int32_t n = 50000;
    copy.setEventCount(n, true);
    ASSERT_EQ(copy.itemNames().size(), n);
    // Checking every 997th name samples the whole range cheaply. The last sample is 49850, so the
    // final name gets a check of its own.
    for (int32_t i = 0; i < n; i += 997)
        EXPECT_EQ(copy.itemNames()[i], QString::number(i));
    EXPECT_EQ(copy.itemNames().last(), QString::number(n - 1));
    EXPECT_EQ(header.itemNames(), (QStringList{"0", "1", "2"}));
}

TEST(WQM_FileHeaderTest, DimensionNameOutsideTheRecordsIsEmpty)
{
    WQM_FileHeader header;
    // With no records even index 0 is outside, and the answer is an empty string.
    EXPECT_TRUE(header.dimensionName(0).isEmpty());
    header.dimensions().push_back(dimension("CD4", "Nd145Di", 0, 32, 1.0));
    header.dimensions().push_back(dimension("CD8", "Nd146Di", 0, 32, 1.0));
    EXPECT_EQ(header.dimensionName(0), "CD4");
    EXPECT_EQ(header.dimensionName(1), "CD8");
    // Index 2 is the first one past the two records; the extreme values guard against a range
    // check that goes wrong on signed numbers.
    for (int32_t index :
         {-1, 2, 3, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(header.dimensionName(index).isEmpty());
    }
}

TEST(WQM_FileHeaderTest, NameListsFollowTheRecords)
{
    WQM_FileHeader header;
    header.dimensions().push_back(dimension("CD3", "Ir191Di", 1024, 32, 1.0));
    header.dimensions().push_back(dimension("CD19", "Nd144Di", 1024, 32, 1.0));
    // The order matters: the rebuild covers the two pushed records, and addDimension then appends
    // its own name to both lists. Rebuilding after it would list names twice.
    header.rebuildNameLists();
    header.addDimension("Sample Tag");

    EXPECT_EQ(header.dimensionCount(), 3u);
    EXPECT_EQ(header.longNames(), (QStringList{"CD3", "CD19", "Sample Tag"}));
    EXPECT_EQ(header.shortNames(), (QStringList{"Ir191Di", "Nd144Di", "Sample Tag"}));
    expectSameDimension(header.dimensions()[2], dimension("Sample Tag", "Sample Tag", 0, 32, 1.0));

    // Rebuilding appends again: readers call it once, on fresh lists.
    header.rebuildNameLists();
    // Three names were already listed and three records are appended again, which makes six.
    EXPECT_EQ(header.longNames().size(), 6);
    EXPECT_EQ(header.longNames().mid(3), (QStringList{"CD3", "CD19", "Sample Tag"}));
}

TEST(WQM_FileHeaderTest, CopyConstructionCopiesEverything)
{
    WQM_FileHeader source;
    fillFcsLike(source);
    // The constructor takes a pointer to the source, which lets it accept null as well.
    WQM_FileHeader copy(&source);

    EXPECT_EQ(copy.fileName(), source.fileName());
    EXPECT_EQ(copy.formatVersion(), source.formatVersion());
    EXPECT_EQ(copy.eventCount(), 2);
    EXPECT_EQ(copy.itemNames(), (QStringList{"e0", "e1"}));
    EXPECT_EQ(copy.longNames(), source.longNames());
    EXPECT_EQ(copy.shortNames(), source.shortNames());
    ASSERT_EQ(copy.dimensionCount(), 2u);
    for (size_t i = 0; i < 2; ++i)
        expectSameDimension(copy.dimensions()[i], source.dimensions()[i]);
    // The source summary is taken before the copy is changed below.
    const QString summaryOfSource = [&] {
        QString s;
        source.summary(s);
        return s;
    }();
    QString summaryOfCopy;
    copy.summary(summaryOfCopy);
    EXPECT_EQ(summaryOfCopy, summaryOfSource); // covers the eleven keywords

    // The copy is independent of its source.
    copy.dimensions()[0].longName = "changed";
    copy.addDimension("extra");
    copy.setDate("multiple");
    EXPECT_EQ(source.dimensionName(0), "CD3");
    EXPECT_EQ(source.dimensionCount(), 2u);
    EXPECT_EQ(source.longNames().size(), 2);
    EXPECT_EQ(source.date(), "21-DEC-2026");

    // A null source gives the same empty state as the default constructor, not a crash.
    const WQM_FileHeader fromNull(nullptr);
    QString empty;
    fromNull.summary(empty);
    EXPECT_EQ(empty, "\n\n\n0 Events\n0 Variables\n\n");
}
