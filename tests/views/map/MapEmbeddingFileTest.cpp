/*
 * Checks how one line of comma-separated text becomes a list of floats plus a status. Most cases
 * pass through a helper that writes the text to a temporary file and reads it back, while the
 * missing-file and folder cases call the reader directly. A bad field does not change the status:
 * it is reported separately by index and text.
 */
#include "views/map/MapEmbeddingFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The directory lives until the read has finished and is deleted on return, so callers can inspect
// only the returned result, not the file.
MapEmbeddingFile readText(const QByteArray& text)
{
    QTemporaryDir dir;
    return readMapEmbeddingFile(testsupport::writeFixtureFile(dir, "map.map", text));
}

} // namespace

TEST(MapEmbeddingFileTest, ReadsTheFirstLineOnly)
{
    const MapEmbeddingFile map = readText("1.5,-2,3e2,0.25\n9,9,9\n");
    EXPECT_EQ(map.status, MapEmbeddingFile::Status::Read);
    EXPECT_THAT(map.values, ElementsAre(1.5f, -2.0f, 300.0f, 0.25f));
    EXPECT_TRUE(map.allNumbers());
}

TEST(MapEmbeddingFileTest, BlanksQuotesAndLineEndsAroundFieldsAreIgnored)
{
    EXPECT_THAT(readText(" 1 ,\t2\t, \"3\",4  \r\nx").values, ElementsAre(1.0f, 2.0f, 3.0f, 4.0f));
    // No line end at all.
    EXPECT_THAT(readText("-0.5,7").values, ElementsAre(-0.5f, 7.0f));
}

TEST(MapEmbeddingFileTest, NamesTheFirstFieldThatIsNoFiniteNumber)
{
    struct Case
    {
        const char* text;
        int64_t bad;
        const char* field;
    };
    // Indices count from zero and the first bad field wins: "1,abc,3,x" gives 1, not 3. "1e39" is
    // a valid double but exceeds the float maximum of about 3.4e38.
    const Case cases[] = {
        {"1,abc,3,x", 1, "abc"}, {"1,2,3x", 2, "3x"},   {"1,,2", 1, ""},     {"nan,1", 0, "nan"},
        {"1,inf", 1, "inf"},     {"1e39,0", 0, "1e39"}, {"1,2 3", 1, "2 3"}, {"", 0, ""},
    };
    for (const Case& c : cases) {
        const MapEmbeddingFile map = readText(c.text);
        EXPECT_EQ(map.status, MapEmbeddingFile::Status::Read) << c.text;
        EXPECT_EQ(map.firstBadField, c.bad) << c.text;
        EXPECT_EQ(map.badFieldText, c.field) << c.text;
    }
    // Every field still has a value, so the count can be told even when a field is bad.
    EXPECT_EQ(readText("1,abc,3,x").values.size(), 4u);
    EXPECT_EQ(readText("").values.size(), 1u);
}

TEST(MapEmbeddingFileTest, MissingAndUnreadableFilesAreToldApart)
{
    QTemporaryDir dir;
    EXPECT_EQ(readMapEmbeddingFile(dir.filePath("none.map")).status,
              MapEmbeddingFile::Status::Missing);
    // A folder exists under the requested name but cannot be read as a file, which needs no
    // permission changes.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.map"));
    const MapEmbeddingFile folder = readMapEmbeddingFile(dir.filePath("folder.map"));
    EXPECT_EQ(folder.status, MapEmbeddingFile::Status::Unreadable);
    EXPECT_FALSE(folder.problem.isEmpty());
    EXPECT_TRUE(folder.values.empty());
}

TEST(MapEmbeddingFileTest, ReadsLongLinesAsWritten)
{
    // The stand-in builder writes four decimals per value; a parallel conversion must keep the
    // order and every digit.
    std::vector<float> expected;
    QByteArray text;
    for (int i = 0; i < 50000; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%.4f", (i % 977) * 0.37 - 150.0);
        text += (i ? "," : "") + QByteArray(number);
        // Parsing the printed text, not the unrounded double, makes exact comparison valid: i = 1
        // gives "-149.6300".
        expected.push_back(std::strtof(number, nullptr));
    }
    const MapEmbeddingFile map = readText(text + "\n");
    EXPECT_TRUE(map.allNumbers());
    EXPECT_THAT(map.values, ElementsAreArray(expected));
}
