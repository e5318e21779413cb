/*
 * Checks how WQM_CsvTable turns a delimited text file into a flat, row-by-row array of cells. A
 * test sets path, separator and the three switches through table(), then calls readFloats or
 * readStrings, usually through floats() or strings(). The read returns the cells and fills the
 * table's counts, names and corner cell, so those are meaningful only afterwards. A null result
 * means the file could not be read, whereas a table without cells still gives a pointer.
 */
#include "data/formats/csv/WQM_CsvTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <omp.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Names = std::vector<std::string>;

class CsvTableTest : public ::testing::Test
{
protected:
    // Opening with WriteOnly truncates, so a loop can reuse one name for every case. The file is
    // closed when the function returns, which puts the content on disk before a table reads it.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static WQM_CsvTable table(const QString& path, bool headerRow, bool rowNameColumn,
                              bool transpose = false)
    {
        WQM_CsvTable t;
        t.path = path;
        t.separator = ',';
        t.headerRow = headerRow;
        t.rowNameColumn = rowNameColumn;
        t.transpose = transpose;
        return t;
    }

    // Reads the table and copies the cells into a vector, whose size then follows from the counts
    // that the read has set.
    static std::vector<float> floats(WQM_CsvTable& t)
    {
        // EXPECT is used because ASSERT cannot leave a function that returns a value; the null
        // check below does that job.
        const std::unique_ptr<float[]> cells = t.readFloats();
        EXPECT_NE(cells, nullptr);
        if (!cells)
            return {};
        // The product is taken after the read, since rowCount and columnCount hold nothing useful
        // before it.
        return {cells.get(), cells.get() + t.rowCount * t.columnCount};
    }

    static Names strings(WQM_CsvTable& t)
    {
        const std::unique_ptr<std::string[]> cells = t.readStrings();
        EXPECT_NE(cells, nullptr);
        if (!cells)
            return {};
        return {cells.get(), cells.get() + t.rowCount * t.columnCount};
    }

    QTemporaryDir dir;
};

// The second row holds the awkward numbers: 4e1 reads as 40, 12abc as its leading 12 and the empty
// last field as 0.
const QByteArray kGenesByCells = "genes\\cells,c1,c2,c3\n"
                                 "g1,1,2.5,-3\n"
                                 "g2,4e1,12abc,\n";

TEST_F(CsvTableTest, ReadsHeaderRowRowNamesAndCells)
{
    const QString path = write("table.csv", kGenesByCells);

    WQM_CsvTable numbers = table(path, true, true);
    EXPECT_THAT(floats(numbers), ElementsAre(1.f, 2.5f, -3.f, 40.f, 12.f, 0.f));
    EXPECT_EQ(numbers.cornerCell, "genes\\cells");
    EXPECT_EQ(numbers.columnNames, (Names{"c1", "c2", "c3"}));
    EXPECT_EQ(numbers.rowNames, (Names{"g1", "g2"}));
    EXPECT_EQ(numbers.rowCount, 2u);
    EXPECT_EQ(numbers.columnCount, 3u);

    WQM_CsvTable texts = table(path, true, true);
    // The text read hands out the fields as written, without any number conversion.
    EXPECT_EQ(strings(texts), (Names{"1", "2.5", "-3", "4e1", "12abc", ""}));
    EXPECT_EQ(texts.columnNames, numbers.columnNames);
    EXPECT_EQ(texts.rowNames, numbers.rowNames);
}

TEST_F(CsvTableTest, TransposedReadExchangesRowsColumnsAndTheCornerCellParts)
{
    const QString path = write("table.csv", kGenesByCells);

    WQM_CsvTable numbers = table(path, true, true, true);
    // The cell of file row i and column j lands at j * 2 + i, so the 40 of row 1, column 0 comes
    // second.
    EXPECT_THAT(floats(numbers), ElementsAre(1.f, 40.f, 2.5f, 12.f, -3.f, 0.f));
    EXPECT_EQ(numbers.cornerCell, "cells\\genes");
    EXPECT_EQ(numbers.rowNames, (Names{"c1", "c2", "c3"}));
    EXPECT_EQ(numbers.columnNames, (Names{"g1", "g2"}));
    EXPECT_EQ(numbers.rowCount, 3u);
    EXPECT_EQ(numbers.columnCount, 2u);

    WQM_CsvTable texts = table(path, true, true, true);
    EXPECT_EQ(strings(texts), (Names{"1", "4e1", "2.5", "12abc", "-3", ""}));

    // Quotes in the corner cell become blanks, which the split drops; one part stays as it is.
    const struct
    {
        const char* corner;
        const char* rewritten;
    } corners[] = {{"\"a\\b\"", "b\\a"}, {"one", "one"}, {"x\\y\\z", "z\\y\\x"}, {"", ""}};
    for (const auto& c : corners) {
        WQM_CsvTable t = table(write("corner.csv", QByteArray(c.corner) + ",v\nr,1\n"), true,
                               true, true);
        // The returned cells are of no interest; the call is made because only a read fills
        // cornerCell.
        floats(t);
        EXPECT_EQ(t.cornerCell, c.rewritten) << c.corner;
    }
}

TEST_F(CsvTableTest, QuotedFieldsKeepSeparatorsAndLoseTheirQuotes)
{
    const QString path = write("quoted.csv", "id,\"name, full\",note\n"
                                             "a,\"b,c\",d\n"
                                             "\"e\" ,\"abc\"def,  padded  \n");
    WQM_CsvTable t = table(path, true, false);
    // A comma within quotes does not split the field. Whatever stands between the closing quote
    // and the next comma is dropped, so "abc"def gives abc. Unquoted fields lose leading blanks
    // but keep trailing ones.
    EXPECT_EQ(strings(t), (Names{"a", "b,c", "d", "e", "abc", "padded  "}));
    EXPECT_EQ(t.columnNames, (Names{"id", "name, full", "note"}));
    // Without a row name column the rows are numbered from 0, and the first header field is an
    // ordinary column name, which leaves the corner cell empty.
    EXPECT_EQ(t.rowNames, (Names{"0", "1"}));
    EXPECT_EQ(t.cornerCell, "");
}

TEST_F(CsvTableTest, HeaderNamesLoseBlanksAndQuotesOneMessageEach)
{
    // The three blanks and tabs after b give three messages, one for each character taken off. The
    // first and third headers hold two blanks each and yet give one message.
    const struct
    {
        const char* header;
        Names names;
        int removals;
    } cases[] = {
        {" a,b ", {"a", "b"}, 1},
        {"a,b\t \t", {"a", "b"}, 3},
        {"\"x \",\" y\"", {"x", "y"}, 1},
        {"plain,names", {"plain", "names"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // Only the read itself runs under the capture, so other output on stderr does not enter
        // the count.
        WQM_CsvTable t = table(write("header.csv", QByteArray(c.header) + "\n1,2\n"), true, false);
        ::testing::internal::CaptureStderr();
        const std::vector<float> cells = floats(t);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(t.columnNames, c.names);
        EXPECT_THAT(cells, ElementsAre(1.f, 2.f));
        int removals = 0;
        // Each search starts one character after the last hit, so every message is counted once.
        for (std::size_t at = errors.find("space, tab or quote removed\n"); at != std::string::npos;
             at = errors.find("space, tab or quote removed\n", at + 1))
            ++removals;
        EXPECT_EQ(removals, c.removals) << errors;
    }
}

TEST_F(CsvTableTest, WithoutHeaderRowTheFirstLineIsDataAndNamesAreIndexed)
{
    const QString path = write("plain.csv", "r1,1,2\nr2,3,4\n");

    WQM_CsvTable named = table(path, false, true);
    // The preset text shows that a read without a header row leaves the corner cell alone.
    named.cornerCell = "untouched";
    EXPECT_THAT(floats(named), ElementsAre(1.f, 2.f, 3.f, 4.f));
    // The numbering skips the row name column: three fields with names on give VAR0 and VAR1, with
    // names off VAR0 to VAR2.
    EXPECT_EQ(named.columnNames, (Names{"VAR0", "VAR1"}));
    EXPECT_EQ(named.rowNames, (Names{"r1", "r2"}));
    EXPECT_EQ(named.cornerCell, "untouched");

    WQM_CsvTable plain = table(path, false, false);
    EXPECT_EQ(strings(plain), (Names{"r1", "1", "2", "r2", "3", "4"}));
    EXPECT_EQ(plain.columnNames, (Names{"VAR0", "VAR1", "VAR2"}));
    EXPECT_EQ(plain.rowNames, (Names{"0", "1"}));
}

TEST_F(CsvTableTest, LineEndsBlankLinesAndByteOrderMarks)
{
    // The same table with blank lines, with CRLF line ends, without a final line end and with a
    // UTF-8 byte order mark. If the mark were kept, it would become part of the corner cell "k".
    // The letter k is no hex digit, so it ends the last escape.
    const QByteArray variants[] = {
        "k,v\n\nr1,1\n\n\nr2,2\n\n",
        "k,v\r\nr1,1\r\n\r\nr2,2\r\n",
        "k,v\nr1,1\nr2,2",
        "\xef\xbb\xbfk,v\nr1,1\nr2,2\n",
    };
    for (const QByteArray& content : variants) {
        SCOPED_TRACE(content.toStdString());
        WQM_CsvTable t = table(write("lines.csv", content), true, true);
        EXPECT_THAT(floats(t), ElementsAre(1.f, 2.f));
        EXPECT_EQ(t.cornerCell, "k");
        EXPECT_EQ(t.columnNames, (Names{"v"}));
        EXPECT_EQ(t.rowNames, (Names{"r1", "r2"}));
    }
}

TEST_F(CsvTableTest, EmptyAndHeaderOnlyFilesGiveTablesWithoutRows)
{
    // Transposed, the two columns of the header turn into two rows with no columns, and their
    // names into row names.
    WQM_CsvTable headerOnly = table(write("header.csv", "id,a,b\n"), true, true, true);
    const std::unique_ptr<float[]> none = headerOnly.readFloats();
    // Even with zero cells the pointer must not be null, because null is the sign for an
    // unreadable file.
    EXPECT_NE(none, nullptr);
    EXPECT_EQ(headerOnly.rowCount, 2u);
    EXPECT_EQ(headerOnly.columnCount, 0u);
    EXPECT_EQ(headerOnly.rowNames, (Names{"a", "b"}));

    for (const bool headerRow : {true, false}) {
        WQM_CsvTable empty = table(write("empty.csv", ""), headerRow, false);
        const std::unique_ptr<std::string[]> cells = empty.readStrings();
        EXPECT_NE(cells, nullptr);
        EXPECT_EQ(empty.rowCount, 0u) << headerRow;
        EXPECT_EQ(empty.rowNames.size(), 0u);
    }
}

TEST_F(CsvTableTest, UnreadableFileGivesNullAndLeavesTheTableAsSet)
{
    const QString paths[] = {QDir(dir.path()).filePath("missing.csv"), dir.path()};
    for (const QString& path : paths) {
        WQM_CsvTable t = table(path, true, true);
        // Values no file here would produce; finding them again after both reads shows that a
        // failed read writes nothing to the table.
        t.rowCount = 7;
        t.columnCount = 5;
        t.columnNames = {"kept"};
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(t.readFloats(), nullptr);
        EXPECT_EQ(t.readStrings(), nullptr);
        const std::string output = ::testing::internal::GetCapturedStdout();
        // This message goes to stdout, unlike the one about removed blanks, which goes to stderr.
        EXPECT_THAT(output, HasSubstr("problem reading file " + path.toStdString() + "\n"));
        EXPECT_EQ(t.rowCount, 7u);
        EXPECT_EQ(t.columnCount, 5u);
        EXPECT_EQ(t.columnNames, (Names{"kept"}));
    }
}

TEST_F(CsvTableTest, RaggedLinesFillMissingCellsAndIgnoreExtraOnes)
{
    const QString path = write("ragged.csv", "id,a,b,c\n"
                                             "r1,1\n"
                                             "r2\n"
                                             "r3,1,2,3,4,5\n"
                                             "r4,,7\n");
    for (const bool transpose : {false, true}) {
        SCOPED_TRACE(transpose);
        WQM_CsvTable numbers = table(path, true, true, transpose);
        const std::vector<float> cells = floats(numbers);
        WQM_CsvTable texts = table(path, true, true, transpose);
        const Names cellTexts = strings(texts);
        if (!transpose) {
            // The header gives three columns, so r2, which has only a name, still takes up three
            // cells and the 4 and 5 of r3 are dropped.
            EXPECT_THAT(cells, ElementsAre(1, 0, 0, 0, 0, 0, 1, 2, 3, 0, 7, 0));
            EXPECT_EQ(cellTexts, (Names{"1", "", "", "", "", "", "1", "2", "3", "", "7", ""}));
            EXPECT_EQ(numbers.rowNames, (Names{"r1", "r2", "r3", "r4"}));
        } else {
            // Each group of four is one file column: a holds 1, 0, 1, 0 for r1 to r4.
            EXPECT_THAT(cells, ElementsAre(1, 0, 1, 0, 0, 0, 2, 7, 0, 0, 3, 0));
            EXPECT_EQ(cellTexts, (Names{"1", "", "1", "", "", "", "2", "7", "", "", "3", ""}));
            EXPECT_EQ(numbers.columnNames, (Names{"r1", "r2", "r3", "r4"}));
        }
    }
}

TEST_F(CsvTableTest, ParallelReadPlacesEveryCell)
{
    // Every cell holds its own index, at most 1500 * 13 - 1 = 19499, which a float stores exactly.
    // A cell put in the wrong place therefore shows up as a wrong value.
    const int rows = 1500;
    const int columns = 13;
    QByteArray content = "corner";
    for (int j = 0; j < columns; ++j)
        content += ",c" + QByteArray::number(j);
    content += '\n';
    for (int i = 0; i < rows; ++i) {
        content += "r" + QByteArray::number(i);
        for (int j = 0; j < columns; ++j)
            content += ',' + QByteArray::number(i * columns + j);
        content += '\n';
    }
    const QString path = write("large.csv", content);

    for (const bool transpose : {false, true}) {
        SCOPED_TRACE(transpose);
        WQM_CsvTable t = table(path, true, true, transpose);
        const std::vector<float> cells = floats(t);
        ASSERT_EQ(cells.size(), std::size_t(rows * columns));
        ASSERT_EQ(t.rowNames.size(), std::size_t(transpose ? columns : rows));
        // Mismatches are counted, so a broken read gives one failure and not up to 19500.
        int wrong = 0;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) {
                const std::size_t at = transpose ? std::size_t(j * rows + i)
                                                 : std::size_t(i * columns + j);
                wrong += cells[at] != float(i * columns + j);
            }
        EXPECT_EQ(wrong, 0);
        // The names of the file's rows end up as column names after a transposed read.
        const Names& fileRows = transpose ? t.columnNames : t.rowNames;
        EXPECT_EQ(fileRows[1234], "r1234");
    }
}

TEST_F(CsvTableTest, ReportsProgressEvery99LinesOfTheFirstThread)
{
    QByteArray content = "id,v\n";
    for (int i = 0; i < 200; ++i)
        content += "r,1\n";
    WQM_CsvTable t = table(write("progress.csv", content), true, true);

    // The thread setting outlives this test, so it is saved here and put back after the read;
    // otherwise later tests would run on one thread.
    const int threads = omp_get_max_threads();
    // With one thread, the first thread handles all 200 lines and the output is predictable:
    // reports at 99 and 198, the next one would be due at 297.
    omp_set_num_threads(1);
    ::testing::internal::CaptureStdout();
    const std::vector<float> cells = floats(t);
    const std::string output = ::testing::internal::GetCapturedStdout();
    omp_set_num_threads(threads);

    EXPECT_EQ(cells.size(), 200u);
    EXPECT_EQ(output, "\n\nconverted 99 rows out of 200\nconverted 198 rows out of 200\n");
}

} // namespace
