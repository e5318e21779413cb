/*
 * Writes small CSV files into a temporary directory and reads them back as a float matrix or as
 * rows of text. The matrix reader demands rows of equal length and reports failure as an empty
 * matrix, while a field that is no number becomes 0. The text cases pin how quotes, separators and
 * unfinished lines are split.
 */
#include "data/formats/csv/CsvFloatMatrix.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

class CsvFloatMatrixTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QByteArray& content)
    {
        // The counter gives each content a file of its own within a test.
        const QString path = QDir(dir.path()).filePath(QString("t%1.csv").arg(count++));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The file closes as it goes out of scope, so its content is on disk before the caller
        // opens the path.
        return path;
    }

    QTemporaryDir dir;
    int count = 0;
};

using Matrix = std::vector<std::vector<float>>;

} // namespace

TEST_F(CsvFloatMatrixTest, ReadsRowsOfEqualLength)
{
    struct Case
    {
        const char* content;
        Matrix expected;
    };
    // A blank last line adds a row of one field: beside rows of two that empties the whole result,
    // in a one-column file it reads as 0.
    const Case cases[] = {
        {"1,2\n3,4\n", {{1, 2}, {3, 4}}},
        {"1,2\n3,4", {{1, 2}, {3, 4}}}, // no line break after the last line
        {"1,2\r\n3,4\r\n", {{1, 2}, {3, 4}}},
        {"\"1.5\",-2e3\n3,\"4\"\n", {{1.5f, -2000}, {3, 4}}},
        {"1,x\n,7\n", {{1, 0}, {0, 7}}}, // no number: 0
        {"1,2\n3\n", {}},                // unequal rows
        {"1,2\n3,4\n\n", {}},            // a blank line is a row of one empty field
        {"1\n2\n\n", {{1}, {2}, {0}}},
        {"1,2\n\"3,4", {{1, 2}}}, // ends inside an open quote
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readCsvFloatMatrix(write(c.content)), c.expected) << c.content;
    EXPECT_TRUE(readCsvFloatMatrix(QDir(dir.path()).filePath("absent.csv")).empty());
}

TEST_F(CsvFloatMatrixTest, QuotedFieldsKeepSeparatorsAndQuotes)
{
    struct Case
    {
        const char* content;
        QList<QStringList> expected;
    };
    // A row that ends inside an open quote is dropped whole, including its finished field a.
    const Case cases[] = {
        {"a,\"b,c\"\nd,e\n", {{"a", "b,c"}, {"d", "e"}}},
        {"\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"\"line\nbreak\",2\n", {{"line\nbreak", "2"}}},
        {"\"\",\"\"\"\"\n", {{"", "\""}}},
        {"a,b\nc,", {{"a", "b"}, {"c", ""}}}, // the last line ends in a comma
        {"a,\"b\n", {}},
        {"\xC3\xA9,\xC3\x9F\n", {{QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xC3\x9F")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseCsvFile(write(c.content)), c.expected) << c.content;
}
