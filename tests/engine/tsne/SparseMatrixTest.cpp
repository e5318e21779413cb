/*
 * Checks element access on a sparse row and the binary form of a sparse matrix. One three-row
 * matrix is given both as bytes and as an object, so writing and reading are each compared with
 * fixed data and not just with one another. Reading is tried on a string stream and on a buffer
 * that cannot seek, where the length cannot be asked for in advance. The failing inputs are cut or
 * patched from a valid stream.
 */
#include "engine/tsne/SparseMatrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <streambuf>
#include <vector>

namespace {

using Entries = std::vector<std::pair<uint32_t, float>>;

// Takes int values so that 0x80 or 0xC0 can be listed without a narrowing error, and appends them
// singly so that zero bytes are kept.
std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values)
        text.push_back(char(v));
    return text;
}

// 0.5f is 0x3F000000, 0.25f is 0x3E800000, -2.0f is 0xC0000000.
const std::string threeRows = bytes({
    3, 0, 0, 0,                                     // rows
    2, 0, 0, 0,                                     // row 0: two entries
    1, 0, 0, 0, 0x00, 0x00, 0x00, 0x3F,             //   (1, 0.5)
    2, 0, 0, 0, 0x00, 0x00, 0x80, 0x3E,             //   (2, 0.25)
    0, 0, 0, 0,                                     // row 1: empty
    1, 0, 0, 0,                                     // row 2: one entry
    0, 0, 0, 0, 0x00, 0x00, 0x00, 0xC0,             //   (0, -2)
});

SparseMatrix threeRowMatrix()
{
    SparseMatrix m;
    m.resize(3);
    // Row 1 is left alone and is written as a bare entry count of 0. These lists bypass
    // operator[], so they are given in column order.
    m[0].entries = {{1, 0.5f}, {2, 0.25f}};
    m[2].entries = {{0, -2.f}};
    return m;
}

// A stream that cannot seek, as a pipe or socket would be.
class ForwardOnlyBuffer : public std::streambuf
{
public:
    explicit ForwardOnlyBuffer(std::string data) : m_data(std::move(data))
    {
        // Once this area is used up, the inherited underflow() reports the end of the stream; the
        // inherited seekoff() fails, so tellg() gives -1. The pointers lead into m_data, which
        // must not change afterwards.
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

private:
    std::string m_data;
};

} // namespace

TEST(SparseRowTest, ElementAccessKeepsColumnsSortedAndUnique)
{
    SparseRow row;
    // Nine accesses leave seven entries, since 5 and 2 come twice and add up to 2. 3000000000 does
    // not fit an int32_t: compared as signed, it would sort first.
    for (uint32_t column : {5u, 2u, 9u, 2u, 0u, 7u, 5u, 3000000000u, 1u})
        row[column] += 1.f;
    const Entries expected = {{0, 1.f}, {1, 1.f},  {2, 2.f},         {5, 2.f},
                              {7, 1.f}, {9, 1.f}, {3000000000u, 1.f}};
    EXPECT_EQ(row.entries, expected);
    EXPECT_EQ(row.value(5), 2.f);
    EXPECT_EQ(row.value(4), 0.f);
    EXPECT_EQ(row.entries.size(), expected.size()) << "value() must not insert";
}

TEST(SparseMatrixTest, WritesTheBinaryFormByteForByte)
{
    std::ostringstream out;
    threeRowMatrix().writeBinary(out);
    EXPECT_EQ(out.str(), threeRows);

    std::ostringstream empty;
    SparseMatrix().writeBinary(empty);
    EXPECT_EQ(empty.str(), bytes({0, 0, 0, 0}));
}

TEST(SparseMatrixTest, ReadsTheBinaryFormFromSeekableAndForwardOnlyStreams)
{
    std::istringstream in(threeRows);
    SparseMatrix fromFile;
    ASSERT_TRUE(fromFile.readBinary(in));
    EXPECT_EQ(fromFile.rows.size(), 3u);
    for (size_t r = 0; r < 3; ++r)
        EXPECT_EQ(fromFile[r].entries, threeRowMatrix()[r].entries) << "row " << r;

    ForwardOnlyBuffer buffer(threeRows);
    std::istream pipe(&buffer);
    SparseMatrix fromPipe;
    ASSERT_TRUE(fromPipe.readBinary(pipe));
    EXPECT_EQ(fromPipe[0].entries, fromFile[0].entries);
    EXPECT_EQ(fromPipe[2].entries, fromFile[2].entries);
}

TEST(SparseMatrixTest, ReadingSortsColumnsAndKeepsTheLastRepeatedValue)
{
    // One row of 6 rows with the pairs (5, 1), (2, 2), (5, 3).
    const std::string data = bytes({6, 0, 0, 0, 3, 0, 0, 0,                  //
                                    5, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F,      // 1.0
                                    2, 0, 0, 0, 0x00, 0x00, 0x00, 0x40,      // 2.0
                                    5, 0, 0, 0, 0x00, 0x00, 0x40, 0x40,      // 3.0
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The 20 zero bytes at the end are the entry counts of the five empty rows. They are needed
    // because column 5 must be below the row count.
    std::istringstream in(data);
    SparseMatrix m;
    ASSERT_TRUE(m.readBinary(in));
    EXPECT_EQ(m[0].entries, (Entries{{2, 2.f}, {5, 3.f}}));
}

TEST(SparseMatrixTest, RoundTripsARealisticMatrix)
{
    SparseMatrix m;
    m.resize(200);
    // Rows 0, 17, 34 and so on stay empty. The step of 7 shares no factor with 200, so no column
    // repeats within a row, but wrapping breaks the order: row 6 fills 186, 193, 0, 7, 14, 21.
    for (uint32_t r = 0; r < 200; ++r)
        for (uint32_t j = 0; j < r % 17; ++j)
            m[r][(r * 31 + j * 7) % 200] = float(r) / float(j + 1);
    std::stringstream stream;
    m.writeBinary(stream);
    SparseMatrix back;
    ASSERT_TRUE(back.readBinary(stream));
    ASSERT_EQ(back.size(), m.size());
    for (size_t r = 0; r < m.size(); ++r)
        EXPECT_EQ(back[r].entries, m[r].entries);
}

TEST(SparseMatrixTest, RejectsCorruptOrTruncatedStreamsAndKeepsItsRows)
{
    std::ostringstream good;
    threeRowMatrix().writeBinary(good);
    const std::string valid = good.str();
    std::string badColumn = valid;
    badColumn[8] = 3; // first column of row 0 becomes 3, not below the 3 rows
    std::string hugeRowCount = valid;
    std::memset(&hugeRowCount[0], 0xFF, 4);
    std::string hugeEntryCount = valid;
    std::memset(&hugeEntryCount[4], 0xFF, 4);

    // The valid stream has 40 bytes: 4 for the row count, then 20, 4 and 12 for the rows. A cut at
    // 14 falls two bytes into the first value, and a cut at 28 removes all of row 2.
    const struct
    {
        const char* name;
        std::string data;
    } cases[] = {
        {"empty stream", ""},
        {"partial row count", valid.substr(0, 3)},
        {"missing rows", valid.substr(0, 4)},
        {"cut inside an entry", valid.substr(0, 14)},
        {"cut before the last row", valid.substr(0, valid.size() - 12)},
        {"cut inside the last value", valid.substr(0, valid.size() - 1)},
        {"column beyond the row count", badColumn},
        {"row count larger than the stream", hugeRowCount},
        {"entry count larger than the stream", hugeEntryCount},
    };
    for (const auto& c : cases) {
        for (bool seekable : {true, false}) {
            // A row with known content shows whether a failed read has changed the matrix. Matrix
            // and streams are made anew in each pass, because reading uses a stream up.
            SparseMatrix m;
            m.resize(1);
            m[0][0] = 7.f;
            std::istringstream in(c.data);
            ForwardOnlyBuffer buffer(c.data);
            std::istream pipe(&buffer);
            std::string error;
            EXPECT_FALSE(m.readBinary(seekable ? in : pipe, &error))
                << c.name << (seekable ? "" : " (forward-only)");
            EXPECT_FALSE(error.empty()) << c.name;
            ASSERT_EQ(m.size(), 1u) << c.name;
            EXPECT_EQ(m[0].entries, (Entries{{0, 7.f}})) << c.name;
        }
    }
}
