/*
 * Loads small CSV files through WQM_DataManager::loadCsvFile and checks the values, names and
 * bookkeeping that result. Each test writes its data file, and the companion tables that label the
 * columns, into one temporary directory before it loads, because the labels are looked up beside
 * the data file. The load returns an Fcs code; on success the manager gains a file entry with
 * header and container, on failure it must stay as it was. Two tests go below the manager, to the
 * companion-table readers and to WQM_CsvLoader itself.
 */
#include "data/formats/csv/WQM_CsvLoader.h"
#include "TestSupport.h"
#include "data/formats/csv/CsvCompanionTables.h"
#include "data/formats/fcs/FcsError.h"
#include "data/manager/WQM_DataManager.h"
#include "data/model/Bfloat16.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::IsEmpty;

namespace {

// Containers keep values as bfloat16, with 8 significant bits, so an expected value that does not
// fit must make the same round trip. Near 250000 the representable values are 1024 apart, so
// 250000 itself cannot come back.
float stored(float value)
{
    uint16_t pattern = 0;
    floatToBfloat16(pattern, value);
    return bfloat16ToFloat(pattern);
}

// Genes as rows, samples as columns; the corner cell names both key columns.
const char* const kSamplesByGene = "gene_id\\sample_id,s1,s2,s3\n"
                                   "g1,1,2,3\n"
                                   "g2,4,5,6\n";

// The key is sample_id; the two other columns are joined with " - " into one label, so s1 becomes
// "Neuron - L2/3 IT".
const char* const kCellsTable = "sample_id,broad_class,subclass\n"
                                "s1,Neuron,L2/3 IT\n"
                                "s2,Glia,Astro\n"
                                "s3,Neuron,Pvalb\n";

const char* const kGenesTable = "gene_id,gene_symbol\n"
                                "g1,Snap25\n"
                                "g2,Gad1\n";

// Googletest builds a new fixture for each test, so directory and manager start empty. Tests that
// need a second clean manager declare their own.
class CsvLoaderTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without a usable directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QString& name, const QByteArray& text)
    {
        return testsupport::writeFixtureFile(dir, name, text);
    }

    // Every value of the container, row by row.
    static std::vector<std::vector<float>> values(const WQM_DataManager& manager, size_t file)
    {
        // Neither the index nor the container is checked gently: at() throws for an unknown file
        // and the container is dereferenced at once. Call this only after a load that returned
        // FcsNoError.
        const auto& container = manager.files.at(file).container();
        std::vector<std::vector<float>> rows;
        for (uint64_t r = 0; r < container->rowCount(); ++r) {
            rows.emplace_back();
            for (uint32_t c = 0; c < container->columnCount(); ++c)
                rows.back().push_back(container->get(r, c));
        }
        return rows;
    }

    // With no files expected, header, text and dimension names must be empty too. With a file
    // already loaded only the count is compared, so the caller has to compare the text itself.
    static void expectUnchanged(const WQM_DataManager& manager, size_t files)
    {
        EXPECT_EQ(manager.files.size(), files);
        if (files == 0) {
            EXPECT_EQ(manager.header(), nullptr);
            EXPECT_TRUE(manager.loadedFilesText().isEmpty());
            EXPECT_TRUE(manager.dimensionNames.isEmpty());
        }
    }

    QTemporaryDir dir;
    WQM_DataManager manager;
};

TEST_F(CsvLoaderTest, ReadsFileAsItIsWithCellLabels)
{
    const QString path = write("data.csv", kSamplesByGene);
    write("columns-cells.csv", kCellsTable);

    // The second argument selects the transposed read and the last one counts per million; both
    // are off here.
    ASSERT_EQ(manager.loadCsvFile(path, 0, ValueTransform(), 0), FcsNoError);
    ASSERT_EQ(manager.files.size(), 1u);
    const WQM_FileHeader& header = *manager.files[0].header();

    EXPECT_EQ(header.fileName(), path);
    EXPECT_EQ(manager.files[0].path(), path);
    // Events are the rows of the container, here the two genes, not the three samples.
    EXPECT_EQ(header.eventCount(), 2);
    EXPECT_EQ(header.itemNames(), QStringList({"g1", "g2"}));
    // The companion label becomes the long name, while the column name from the data file stays as
    // the short name.
    EXPECT_EQ(header.longNames(),
              QStringList({"Neuron - L2/3 IT", "Glia - Astro", "Neuron - Pvalb"}));
    EXPECT_EQ(header.shortNames(), QStringList({"s1", "s2", "s3"}));
    EXPECT_EQ(header.dataType(), "F");
    for (const WQM_DimensionInfo& dimension : header.dimensions()) {
        // A CSV file carries no range, bit width or scale, so every dimension gets the same fixed
        // values.
        EXPECT_EQ(dimension.range, 1);
        EXPECT_EQ(dimension.bits, 32);
        EXPECT_EQ(dimension.scale, 0.0);
        EXPECT_TRUE(dimension.annotation.isEmpty());
    }
    EXPECT_EQ(values(manager, 0), (std::vector<std::vector<float>>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(manager.dimensionNames, header.longNames());
    // The text has one line per file: path, colon, index in load order.
    EXPECT_EQ(manager.loadedFilesText(), path + ": 0\n");
}

TEST_F(CsvLoaderTest, TransposedReadMakesSamplesItemsAndGeneSymbolsNames)
{
    const QString path = write("data.csv", kSamplesByGene);
    write("rows-genes.csv", kGenesTable);
    // Present but not consulted for a transposed read.
    write("columns-cells.csv", kCellsTable);

    ASSERT_EQ(manager.loadCsvFile(path, 1, ValueTransform(), 0), FcsNoError);
    const WQM_FileHeader& header = *manager.files.at(0).header();

    EXPECT_EQ(header.eventCount(), 3);
    EXPECT_EQ(header.itemNames(), QStringList({"s1", "s2", "s3"}));
    // Transposing also swaps the parts of the corner cell, so the columns are now keyed by gene_id
    // and take their labels from rows-genes.csv.
    EXPECT_EQ(header.longNames(), QStringList({"Snap25", "Gad1"}));
    EXPECT_EQ(header.shortNames(), QStringList({"g1", "g2"}));
    // The 4 of row g2, column s1 moves to row 0, column 1.
    EXPECT_EQ(values(manager, 0), (std::vector<std::vector<float>>{{1, 4}, {2, 5}, {3, 6}}));
}

// Which long names the dimensions get for variations of the corner cell and the companion table.
TEST_F(CsvLoaderTest, LongNamesFollowTheCompanionTable)
{
    struct Case
    {
        const char* what;
        const char* corner;
        const char* companion; // columns-cells.csv, or null for none
        QStringList longNames;
    };
    // The corner cell must split into exactly two parts at the backslash, and the second part must
    // name a column of the companion table; otherwise the long names fall back to the short ones.
    // The class comes before the subclass whatever the column order, hence "X - x". When s1 occurs
    // twice the last row wins, and s2, which has no row, keeps its own name. A row that ends early
    // gives empty parts, so a bare s1 is labelled " - ".
    const Case cases[] = {
        {"subclass only", "gene_id\\sample_id", "sample_id,subclass\ns1,A\ns2,B\n", {"A", "B"}},
        {"labels in the order given, not the file's",
         "gene_id\\sample_id",
         "subclass,sample_id,broad_class\nx,s1,X\ny,s2,Y\n",
         {"X - x", "Y - y"}},
        {"quoted corner cell",
         "\"gene_id\\sample_id\"",
         "sample_id,subclass\ns1,A\ns2,B\n",
         {"A", "B"}},
        {"a later row overwrites an earlier one",
         "gene_id\\sample_id",
         "sample_id,subclass\ns1,A\ns1,C\n",
         {"C", "s2"}},
        {"corner without a backslash",
         "sample_id",
         "sample_id,subclass\ns1,A\ns2,B\n",
         {"s1", "s2"}},
        {"corner with three parts",
         "a\\b\\sample_id",
         "sample_id,subclass\ns1,A\ns2,B\n",
         {"s1", "s2"}},
        {"no key column", "gene_id\\cell", "sample_id,subclass\ns1,A\ns2,B\n", {"s1", "s2"}},
        {"no label column", "gene_id\\sample_id", "sample_id,cluster\ns1,A\ns2,B\n", {"s1", "s2"}},
        {"short companion rows",
         "gene_id\\sample_id",
         "sample_id,broad_class,subclass\ns1\ns2,B\n",
         {" - ", "B - "}},
        {"no companion table", "gene_id\\sample_id", nullptr, {"s1", "s2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own directory, or the case without a companion table would find the
        // one left by the case before it.
        QTemporaryDir caseDir;
        ASSERT_TRUE(caseDir.isValid());
        QFile data(caseDir.filePath("data.csv"));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(QByteArray(c.corner) + ",s1,s2\ng1,1,2\n");
        // Closing flushes the text to disk before the loader opens the file; the companion file is
        // closed by its destructor at the end of its block.
        data.close();
        if (c.companion) {
            QFile companion(caseDir.filePath("columns-cells.csv"));
            ASSERT_TRUE(companion.open(QIODevice::WriteOnly));
            companion.write(c.companion);
        }
        // A fresh manager keeps index 0 pointing at this case's file.
        WQM_DataManager fresh;
        ASSERT_EQ(fresh.loadCsvFile(data.fileName(), 0, ValueTransform(), 0), FcsNoError);
        EXPECT_EQ(fresh.files.at(0).header()->longNames(), c.longNames);
        EXPECT_EQ(fresh.files.at(0).header()->shortNames(), QStringList({"s1", "s2"}));
    }
}

TEST_F(CsvLoaderTest, CompanionLabelsAreKeyedByTheNamedColumn)
{
    const QString path = write("data.csv", kSamplesByGene);
    write("columns-cells.csv", kCellsTable);
    write("rows-genes.csv", kGenesTable);

    // The key column is passed by name, as the loader would take it from the corner cell.
    EXPECT_EQ(readCellLabels(path, "sample_id"),
              (CompanionLabels{
                  {"s1", "Neuron - L2/3 IT"}, {"s2", "Glia - Astro"}, {"s3", "Neuron - Pvalb"}}));
    EXPECT_EQ(readGeneLabels(path, "gene_id"), (CompanionLabels{{"g1", "Snap25"}, {"g2", "Gad1"}}));

    // The map starts with a foreign entry to show that a read replaces the contents instead of
    // adding to them.
    CompanionLabels labels{{"stale", "entry"}};
    // Key and label columns are exchanged here, so symbols lead to ids; neither role is tied to a
    // column position.
    readCompanionCsvLabels(labels, path, "rows-genes.csv", "gene_symbol", {"gene_id"});
    EXPECT_EQ(labels, (CompanionLabels{{"Gad1", "g2"}, {"Snap25", "g1"}}));
    // A companion file that does not exist also clears the map, so labels of an earlier table
    // cannot linger.
    readCompanionCsvLabels(labels, path, "missing.csv", "gene_id", {"gene_symbol"});
    EXPECT_THAT(labels, IsEmpty());
}

// A file that cannot be read, or that brings no values, registers nothing, also beside a file
// that is loaded already.
TEST_F(CsvLoaderTest, FailedLoadsLeaveTheManagerUnchanged)
{
    struct Case
    {
        const char* what;
        const char* name;
        const char* text; // null: the file does not exist
        int code;
    };
    // Two kinds of failure are told apart: a path that cannot be read gives FcsUnknownError, while
    // a readable file without any rows or without any columns of values gives FcsFilesDiffer.
    const Case cases[] = {
        {"missing file", "missing.csv", nullptr, FcsUnknownError},
        {"folder instead of a file", ".", nullptr, FcsUnknownError},
        {"empty file", "empty.csv", "", FcsFilesDiffer},
        {"header row only", "header.csv", "gene_id\\sample_id,s1,s2\n", FcsFilesDiffer},
        {"row names only", "names.csv", "genes\ng1\ng2\n", FcsFilesDiffer},
        {"blank lines only", "blank.csv", "\n\n\n", FcsFilesDiffer},
    };
    // The first pass starts from an empty manager, the second from one that holds a file with a
    // single value.
    for (int loaded = 0; loaded < 2; ++loaded) {
        WQM_DataManager fresh;
        if (loaded) {
            ASSERT_EQ(fresh.loadCsvFile(write("first.csv", "g\\s,s1\ng1,1\n"), 0, {}, 0),
                      FcsNoError);
        }
        const QString textBefore = fresh.loadedFilesText();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (loaded ? " after a loaded file" : ""));
            // Without text nothing is written, so the path leads to an absent file or, for ".", to
            // the directory itself.
            const QString path = c.text ? write(c.name, c.text) : dir.filePath(c.name);
            EXPECT_EQ(fresh.loadCsvFile(path, 0, ValueTransform(), 0), c.code);
            // The transposed read must give the same code, although "row names only" then has
            // columns without rows instead of rows without columns.
            EXPECT_EQ(fresh.loadCsvFile(path, 1, ValueTransform(), 0), c.code);
            // A file the reader cannot read says so where the window gets it.
            EXPECT_EQ(fresh.lastLoadProblem, c.code == FcsUnknownError
                                                 ? QStringLiteral("problem reading file ") + path
                                                 : QString());
            expectUnchanged(fresh, size_t(loaded));
            EXPECT_EQ(fresh.loadedFilesText(), textBefore);
        }
    }
}

TEST_F(CsvLoaderTest, RaggedLinesNeverReachBeyondTheirFields)
{
    const QString path = write("ragged.csv", "genes\\cells,c1,c2,c3\n"
                                             "g1,1\n"          // short: the rest is 0
                                             "g2,2,3,4,5,6\n"  // long: the surplus is ignored
                                             "\n"              // blank: no row
                                             "g3\n"            // only a name
                                             "g4,\"7\",,9\n"); // quoted and empty fields
    ASSERT_EQ(manager.loadCsvFile(path, 0, ValueTransform(), 0), FcsNoError);
    EXPECT_EQ(manager.files.at(0).header()->itemNames(), QStringList({"g1", "g2", "g3", "g4"}));
    // The header row fixes the width at three: g1 is filled up to 1, 0, 0 and g2 loses its surplus
    // 5 and 6. The quoted 7 is read as a number and the empty field beside it as 0.
    EXPECT_EQ(values(manager, 0),
              (std::vector<std::vector<float>>{{1, 0, 0}, {2, 3, 4}, {0, 0, 0}, {7, 0, 9}}));

    // A second manager is needed because g1 to g4 as columns would not match c1 to c3 of the file
    // already loaded.
    WQM_DataManager transposed;
    ASSERT_EQ(transposed.loadCsvFile(path, 1, ValueTransform(), 0), FcsNoError);
    EXPECT_EQ(transposed.files.at(0).header()->itemNames(), QStringList({"c1", "c2", "c3"}));
    EXPECT_EQ(values(transposed, 0),
              (std::vector<std::vector<float>>{{1, 2, 0, 7}, {0, 3, 0, 0}, {0, 4, 0, 9}}));
}

TEST_F(CsvLoaderTest, ValuesAreTransformedAsTheyAreStored)
{
    const QString path = write("data.csv", "g\\s,a,b\nr1,1,3\nr2,0,7\n");
    ValueTransform log2;
    // log2(x + 1) turns 1, 3, 0 and 7 into 1, 2, 0 and 3, all exact in bfloat16, so no round trip
    // through stored() is needed.
    log2.type = ValueTransform::Log2PlusOne;
    ASSERT_EQ(manager.loadCsvFile(path, 0, log2, 0), FcsNoError);
    EXPECT_EQ(values(manager, 0), (std::vector<std::vector<float>>{{1, 2}, {0, 3}}));

    // Counts per million per row: r1 = 1 and 3 of 4.
    WQM_DataManager normalised;
    // The last argument turns on the scaling: 1 / 4 * 1000000 = 250000 and 3 / 4 * 1000000 =
    // 750000.
    ASSERT_EQ(normalised.loadCsvFile(path, 0, ValueTransform(), 1), FcsNoError);
    const auto& container = *normalised.files.at(0).container();
    EXPECT_EQ(container.get(0, 0), stored(250000.0f));
    EXPECT_EQ(container.get(0, 1), stored(750000.0f));
    EXPECT_EQ(container.get(1, 0), 0.0f);

    // The variance-stabilising transform needs the whole matrix: refused, nothing registered.
    WQM_DataManager refused;
    ValueTransform vst;
    vst.type = ValueTransform::VarianceStabilizing;
    // The refusal comes back as a code, and the manager must not keep a half-made entry.
    EXPECT_EQ(refused.loadCsvFile(path, 0, vst, 0), FcsUnknownError);
    expectUnchanged(refused, 0);
}

TEST_F(CsvLoaderTest, FilesWithTheSameColumnsMerge)
{
    const QString first = write("a.csv", "g\\s,x,y\nr1,1,2\n");
    // Only the columns have to agree; the number and names of the rows may differ between files.
    const QString second = write("b.csv", "g\\s,x,y\nr1,3,4\nr2,5,6\n");
    const QString other = write("c.csv", "g\\s,x,z\nr1,1,2\n");
    ASSERT_EQ(manager.loadCsvFile(first, 0, ValueTransform(), 0), FcsNoError);
    ASSERT_EQ(manager.loadCsvFile(second, 0, ValueTransform(), 0), FcsNoError);
    // One differing column name, z instead of y, is enough for a refusal.
    EXPECT_EQ(manager.loadCsvFile(other, 0, ValueTransform(), 0), FcsFilesDiffer);

    ASSERT_EQ(manager.files.size(), 2u);
    // With more than one file the manager's header speaks for all of them, so it carries a
    // placeholder name and -1 instead of an event count.
    EXPECT_EQ(manager.header()->fileName(), "multiple files");
    EXPECT_EQ(manager.header()->eventCount(), -1);
    EXPECT_EQ(manager.loadedFilesText(), first + ": 0\n" + second + ": 1\n");
}

// Calls the loader without a manager: the caller owns entry and header, and the loader only fills
// them.
TEST_F(CsvLoaderTest, LoaderFillsTheGivenEntryAndHeader)
{
    const QString path = write("data.csv", kSamplesByGene);
    WQM_FileHeader header;
    // Both header and entry carry the path before the load, as they do for the failing file below.
    header.setFileName(path);
    WQM_FileEntry entry(path, &header);
    WQM_CsvLoader loader;
    EXPECT_EQ(loader.load(&entry, &header, false, ValueTransform(), false), FcsNoError);
    EXPECT_EQ(loader.path, path);
    ASSERT_TRUE(entry.container());
    EXPECT_EQ(entry.container()->rowCount(), 2u);
    EXPECT_EQ(entry.container()->columnCount(), 3u);
    EXPECT_EQ(header.dimensionCount(), 3u);

    WQM_FileHeader missingHeader;
    missingHeader.setFileName(dir.filePath("missing.csv"));
    WQM_FileEntry missing(missingHeader.fileName(), &missingHeader);
    // The same loader is used again after a success, so nothing of the first table may reach the
    // second entry or header.
    EXPECT_EQ(loader.load(&missing, &missingHeader, false, ValueTransform(), false),
              FcsUnknownError);
    EXPECT_FALSE(missing.container());
    EXPECT_EQ(missingHeader.dimensionCount(), 0u);
}

} // namespace
