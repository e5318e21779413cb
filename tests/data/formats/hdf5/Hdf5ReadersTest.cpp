/*
 * Checks how the HDF5 readers decode fixed-size string cells, convert numbers, read slices and
 * refuse data sets whose claimed size cannot be right. The first test works on bytes in memory;
 * the other two have h5py write a small file and then read it through the C++ library. Two kinds
 * of failure are kept apart: an object of the wrong kind makes a reader return false, while an
 * impossible range, size or memory type makes it throw.
 */
#include "data/formats/hdf5/Hdf5Readers.h"

#include "H5pyFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

namespace {

TEST(Hdf5ReadersTest, StringCellsAreCutAtTheirFirstNulAndLoseTheirQuotes)
{
    struct Case
    {
        std::string cell; // the cell's bytes, padding included
        QString text;
    };
    // Cells with NUL bytes are built with an explicit length, since a plain literal would end at
    // its first NUL. The cut comes before the quotes are removed: a quoted abc followed by two
    // NULs first becomes the quoted abc, then abc. A leading quote costs the text its last byte
    // too. The UTF-8 literal is split before "e" because the hex escape would otherwise take that
    // letter as another digit.
    const Case cases[] = {
        {"abc", "abc"},
        {std::string("abc\0\0", 5), "abc"},
        {std::string("\0abc", 4), ""},
        {"\"abc\"", "abc"},                   // a quoted name that fills its cell
        {std::string("\"abc\"\0\0", 7), "abc"}, // and one that does not
        {"\"ab", "a"},                        // the last byte goes, whatever it is
        {"\"", ""},
        {"a\"b\"", "a\"b\""}, // quotes inside the name stay
        {"", ""},
        {"Gr\xC3\xBC\xC3\x9F" "e", QString::fromUtf8("Grüße")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeStringCell(c.cell.data(), c.cell.size()), c.text)
            << "cell of " << c.cell.size() << " bytes";
}

TEST(Hdf5ReadersTest, SlicesAndWholeReadsStayInsideTheDataSet)
{
    if (h5fixture::pythonWithH5py().isEmpty())
        FAIL() << "python3 with h5py is not available (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    const QString path = dir.filePath("numbers.h5");
    h5fixture::Writer writer;
    // The optional last list is the shape, so "matrix" holds its four numbers as two rows of two.
    writer.add(path, {h5fixture::group(
                         "g", {h5fixture::numbers("values", "i8", {10, 20, 30, 40, 50}),
                               h5fixture::numbers("matrix", "u2", {1, 2, 3, 4}, {2, 2}),
                               h5fixture::numbers("empty", "f4", {}),
                               h5fixture::group("sub", {})})});
    QString error;
    ASSERT_TRUE(writer.write(&error)) << error.toStdString();

    H5::Exception::dontPrint();
    H5::H5File file(path.toStdString(), H5F_ACC_RDONLY);
    H5::Group group = file.openGroup("g");

    std::vector<uint32_t> whole;
    // The elements are stored as 8-byte integers and the library converts them to the 4-byte
    // memory type while reading.
    ASSERT_TRUE(readDataSetHDF5(group, "values", whole, H5::PredType::NATIVE_UINT32));
    EXPECT_EQ(whole, std::vector<uint32_t>({10, 20, 30, 40, 50}));
    // Starts with one element so that the check below proves the reader empties the vector.
    std::vector<float> none{1.0f};
    EXPECT_TRUE(readDataSetHDF5(group, "empty", none, H5::PredType::NATIVE_FLOAT));
    EXPECT_TRUE(none.empty());
    // Missing, two-dimensional and group objects are not readable data sets.
    std::vector<uint16_t> patterns;
    EXPECT_FALSE(readDataSetHDF5(group, "missing", patterns, H5::PredType::NATIVE_UINT16));
    EXPECT_FALSE(readDataSetHDF5(group, "matrix", patterns, H5::PredType::NATIVE_UINT16));
    EXPECT_FALSE(readDataSetHDF5(group, "sub", patterns, H5::PredType::NATIVE_UINT16));
    QStringList strings;
    EXPECT_FALSE(readStringDataSetHDF5(group, "values", strings)); // numbers are not strings
    // The memory type must fit the element.
    EXPECT_THROW(readDataSetHDF5(group, "values", patterns, H5::PredType::NATIVE_UINT32),
                 std::logic_error);

    H5::DataSet values = group.openDataSet("values");
    std::vector<uint32_t> slice;
    // The last two arguments are the first element and the count: 1 and 3 select elements 1 to 3.
    ASSERT_TRUE(readDataSetSliceHDF5(values, slice, H5::PredType::NATIVE_UINT32, 1, 3));
    EXPECT_EQ(slice, std::vector<uint32_t>({20, 30, 40}));
    // Starting right at the end is allowed when nothing is asked for, and it empties the slice
    // left from the previous read.
    ASSERT_TRUE(readDataSetSliceHDF5(values, slice, H5::PredType::NATIVE_UINT32, 5, 0));
    EXPECT_TRUE(slice.empty());
    // 3 + 3 = 6 reaches past the five elements, so the range is refused as a whole instead of
    // being shortened.
    EXPECT_THROW(readDataSetSliceHDF5(values, slice, H5::PredType::NATIVE_UINT32, 3, 3),
                 std::out_of_range);
    // A start beyond the end is refused even with a count of zero.
    EXPECT_THROW(readDataSetSliceHDF5(values, slice, H5::PredType::NATIVE_UINT32, 6, 0),
                 std::out_of_range);
}

TEST(Hdf5ReadersTest, RefusesDataSetsThatClaimMoreThanTheFileOrTheMemoryHolds)
{
    if (h5fixture::pythonWithH5py().isEmpty())
        FAIL() << "python3 with h5py is not available (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    const QString path = dir.filePath("claims.h5");
    h5fixture::Writer writer;
    // These data sets declare a size without storing values, so the file stays small while "plain"
    // claims 4,000,000,000 bytes and "names" 1,600,000,000. Two are compressed, and one keeps its
    // values in another file.
    writer.add(path, {h5fixture::group(
                         "g", {h5fixture::unwritten("plain", "u4", 1e9),
                               h5fixture::unwritten("names", "S16", 1e8),
                               h5fixture::unwritten("packed", "u1", 1e15, true),
                               h5fixture::unwritten("small_packed", "u2", 3000, true),
                               h5fixture::unwritten("outside", "u4", 4, false, "values.bin")})});
    QString error;
    ASSERT_TRUE(writer.write(&error)) << error.toStdString();

    H5::Exception::dontPrint();
    H5::H5File file(path.toStdString(), H5F_ACC_RDONLY);
    H5::Group group = file.openGroup("g");
    // Turns a refusal into its message. A read that returns normally gives "not refused", which
    // matches none of the expected texts; other exception types pass through and fail the test.
    auto refusal = [&](auto&& read) -> std::string {
        try {
            read();
        } catch (const std::out_of_range& e) {
            return e.what();
        }
        return "not refused";
    };

    std::vector<uint32_t> numbers;
    EXPECT_EQ(
        refusal([&] { readDataSetHDF5(group, "plain", numbers, H5::PredType::NATIVE_UINT32); }),
        "problem reading plain: 1000000000 elements of 4 bytes, more than the file's " +
            std::to_string(QFileInfo(path).size()) + " bytes");
    QStringList names;
    EXPECT_THAT(refusal([&] { readStringDataSetHDF5(group, "names", names); }),
                ::testing::StartsWith("problem reading names: 100000000 elements of 16 bytes"));
    std::vector<uint8_t> bytes;
    EXPECT_THAT(
        refusal([&] { readDataSetHDF5(group, "packed", bytes, H5::PredType::NATIVE_UINT8); }),
        ::testing::StartsWith("problem reading packed: 1000000000000000 compressed elements"));
    // Four elements would be a plausible size, so this refusal depends on where the values are
    // stored and not on how many there are.
    EXPECT_EQ(
        refusal([&] { readDataSetHDF5(group, "outside", numbers, H5::PredType::NATIVE_UINT32); }),
        "problem reading outside: its values are stored outside the file");
    EXPECT_TRUE(numbers.empty()); // nothing was allocated for a refused data set

    // A compressed data set may well unpack to more than the file's size.
    std::vector<uint16_t> patterns;
    // 3000 elements need 6000 bytes once unpacked. They were never written, so the library
    // supplies the fill value zero.
    ASSERT_TRUE(readDataSetHDF5(group, "small_packed", patterns, H5::PredType::NATIVE_UINT16));
    EXPECT_EQ(patterns, std::vector<uint16_t>(3000, 0));
}

} // namespace
