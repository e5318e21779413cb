/*
 * Checks a dense matrix container that keeps its values as 16-bit bfloat16 patterns, one vector
 * per row. The tests size it, fill it by cell, row callback, sparse arrays or flat buffer, and
 * then transform it in place. Stored values are rounded, so expectations go through the same
 * rounding or use numbers that bfloat16 holds exactly. Failures have to leave the contents alone
 * where the tests compare them, and the variance-stabilising transform is accepted only by
 * applyTransform, which sees the whole matrix.
 */
#include "data/model/WQM_HybridNonSparseDataContainer.h"

#include "ValueFixture.h"

#include <QApplication>
#include <QProgressDialog>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using Container = WQM_HybridNonSparseDataContainer;
using valuefixture::outOfRangeMessage;
using valuefixture::pattern;

// Gives the float that reading a cell returns after this value was stored. Expected results need
// it because bfloat16 keeps only eight significant bits.
float rounded(double value)
{
    return bfloat16ToFloat(pattern(value));
}

// A container with rows × columns values value(r, c), stored without transform.
template <class F> Container filled(uint64_t rows, uint32_t columns, F value)
{
    // The size must be set first, since set ignores rows outside the current range.
    Container c;
    c.resize(rows, columns);
    for (uint64_t r = 0; r < rows; ++r)
        for (uint32_t j = 0; j < columns; ++j)
            c.set(r, j, static_cast<float>(value(r, j)));
    return c;
}

// Reads one row back as floats, so expectations can be written as plain numbers.
std::vector<float> rowValues(const Container& c, uint64_t row)
{
    std::vector<float> values;
    for (uint32_t j = 0; j < c.columnCount(); ++j)
        values.push_back(c.get(row, j));
    return values;
}

// Counts the progress dialogs that exist, shown or hidden. Tests compare the count before and
// after a fill to see that none is left behind.
int progressDialogCount()
{
    int count = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<QProgressDialog*>(w))
            ++count;
    return count;
}

const ValueTransform kNone{};
const ValueTransform kLog2{ValueTransform::Log2PlusOne, 0};
const ValueTransform kVst{ValueTransform::VarianceStabilizing, 0};

} // namespace

TEST(WQM_HybridNonSparseDataContainerTest, ResizeKeepsValuesAndZeroFills)
{
    // The starting rows are {1, 2} and {3, 4}; values keep their row and column when the width
    // changes.
    Container c = filled(2, 2, [](uint64_t r, uint32_t j) { return 1 + r * 2 + j; });
    c.resize(3, 3);
    EXPECT_EQ(c.rowCount(), 3u);
    EXPECT_EQ(c.columnCount(), 3u);
    EXPECT_THAT(rowValues(c, 0), testing::ElementsAre(1, 2, 0));
    EXPECT_THAT(rowValues(c, 1), testing::ElementsAre(3, 4, 0));
    EXPECT_THAT(rowValues(c, 2), testing::ElementsAre(0, 0, 0));
    // The count is rows times columns: it is 9 here although five of the cells hold zero.
    EXPECT_EQ(c.nonZeroCount(), 9u);
    for (const auto& row : c.rows())
        EXPECT_EQ(row.size(), 3u);

    // Shrinking keeps the top left corner and drops the rest.
    c.resize(1, 1);
    EXPECT_THAT(rowValues(c, 0), testing::ElementsAre(1));
    EXPECT_EQ(c.rows().size(), 1u);
    EXPECT_EQ(c.nonZeroCount(), 1u);
}

TEST(WQM_HybridNonSparseDataContainerTest, WriteRowsOnSeveralThreadsReplacesTheContents)
{
    // Enough rows for every thread to allocate and fill some of them at the same time.
    const uint64_t rows = 5000;
    const uint32_t columns = 37;
    // Mostly zeros, which the rows must arrive holding.
    auto value = [](uint64_t r, uint32_t j) {
        // About one cell in eleven is set. The largest value is 96 + 36 = 132, which bfloat16
        // holds exactly, so the results can be compared without rounding.
        return float((r * 7 + j) % 11 == 0 ? r % 97 + j : 0);
    };
    // The sequential and the parallel path must give the same matrix.
    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel);
        WQM_HybridNonSparseDataContainer container;
        container.resize(3, 80); // previous contents are dropped, not kept
        container.set(1, 50, 9.0f);
        // The callback receives a row that already has its final width and holds zeros, so it
        // writes only the non-zero cells. In the parallel case it can run for several rows at
        // once; it may read shared data but must write only to its own row.
        container.writeRows(rows, columns, parallel,
                            [&](uint64_t r, WQM_HybridNonSparseDataContainer::Row& row) {
                                for (uint32_t j = 0; j < columns; ++j)
                                    if (value(r, j) != 0.0f)
                                        floatToBfloat16(row[j], value(r, j));
                            });
        ASSERT_EQ(container.rowCount(), rows);
        ASSERT_EQ(container.columnCount(), columns);
        EXPECT_EQ(container.nonZeroCount(), rows * columns);
        for (uint64_t r = 0; r < rows; ++r) {
            ASSERT_EQ(container.row(r).size(), columns);
            for (uint32_t j = 0; j < columns; ++j)
                ASSERT_EQ(container.get(r, j), value(r, j)) << r << ", " << j;
        }
    }
}

// Rows written in one block of their own (a matrix of megabytes) must grow, shrink, copy and be
// replaced like any other rows: a copy or a second write must never see the block's memory.
TEST(WQM_HybridNonSparseDataContainerTest, RowsOfOneBlockGrowCopyAndAreReplaced)
{
    // 1100 rows of 2003 two-byte cells come to about 4.4 MB. One row takes 4006 bytes, so the next
    // row does not start on a 64-byte boundary unless padding is added.
    const uint64_t rows = 1100;
    const uint32_t columns = 2003; // not a whole number of cache lines
    // Values stay between 0 and 7, exact in bfloat16.
    auto value = [](uint64_t r, uint32_t j) { return float((r + j) % 13 == 0 ? r % 7 + 1 : 0); };
    auto write = [&](uint64_t r, WQM_HybridNonSparseDataContainer::Row& row) {
        for (uint32_t j = 0; j < columns; ++j)
            if (value(r, j) != 0.0f)
                floatToBfloat16(row[j], value(r, j));
    };
    Container c;
    c.writeRows(rows, columns, true, write);
    // Both ways of copying are covered: construction here and, below, assignment over a container
    // that already has rows of its own.
    Container copy = c;
    Container assigned;
    assigned.resize(2, 2);
    assigned = c;

    c.addColumns(2, 5.0f); // every row outgrows its slot
    // The extra row is added after the block was written, so rows of different origin have to live
    // together.
    c.resize(rows + 1, columns + 2);
    // The pattern 0x3F80 is 1.0. The callback sets only the last of four cells, so zeros in the
    // others show that nothing of the old contents comes through.
    c.writeRows(3, 4, false,
                [](uint64_t, WQM_HybridNonSparseDataContainer::Row& row) { row[3] = 0x3F80; });
    ASSERT_EQ(c.rowCount(), 3u);
    for (uint64_t r = 0; r < 3; ++r)
        EXPECT_THAT(rowValues(c, r), testing::ElementsAre(0, 0, 0, 1));

    // The source has been grown and overwritten by now; copies that still pointed into its block
    // would read changed or freed memory.
    for (const Container* other : {&copy, &assigned}) {
        ASSERT_EQ(other->rowCount(), rows);
        for (uint64_t r = 0; r < rows; r += 37) {
            ASSERT_EQ(other->row(r).size(), columns);
            for (uint32_t j = 0; j < columns; ++j)
                ASSERT_EQ(other->get(r, j), value(r, j)) << r << ", " << j;
        }
    }

    // Growing one copy and shrinking another must not affect each other.
    Container grown = copy;
    grown.addColumns(1, 2.0f);
    copy.resize(rows, 3);
    EXPECT_THAT(rowValues(copy, 1), testing::ElementsAre(0, 0, 0));
    for (uint64_t r = 0; r < rows; r += 101) {
        ASSERT_EQ(grown.row(r).size(), columns + 1);
        EXPECT_EQ(grown.get(r, columns), 2.0f);
        EXPECT_EQ(grown.get(r, 12 - uint32_t(r % 13)), value(r, 12 - uint32_t(r % 13)));
    }
}

TEST(WQM_HybridNonSparseDataContainerTest, GetAndSetRoundAndGuardTheRowRange)
{
    Container c;
    c.resize(2, 2);
    const float third = 1.0f / 3.0f;
    c.set(1, 0, third);
    // One third is 1.3333 times 2^-2, and 0.3333 of 128 fraction steps is 42.67. Rounding up to 43
    // gives 0x3EAB, which reads back as 0.333984375.
    EXPECT_EQ(c.row(1)[0], 0x3EAB);
    EXPECT_EQ(c.get(1, 0), bfloat16ToFloat(0x3EAB));
    // The value is a subnormal and is stored as zero. Rounding alone would have given 0x0001,
    // because the smallest bfloat16 subnormal is about 9.2e-41.
    c.set(1, 1, 1e-40f);
    EXPECT_EQ(c.row(1)[1], 0x0000);

    // A row outside the range is reported on standard output and not by an exception: the write is
    // dropped and the read returns 0. The exact text is checked, including the requested row 5.
    testing::internal::CaptureStdout();
    c.set(2, 0, third);
    const float outside = c.get(5, 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(outside, 0.0f);
    EXPECT_EQ(printed, " WQM_HybridNonSparseDataContainer::set row out of range\n"
                       " WQM_HybridNonSparseDataContainer::get row out of range\n5\t2\n");
    EXPECT_EQ(c.nonZeroCount(), 4u);
}

TEST(WQM_HybridNonSparseDataContainerTest, AddColumnsAppendsTheFillValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        uint32_t count;
        float fill;
        uint16_t expected;
    };
    // The expected patterns show that the fill value is rounded like any stored value, and that a
    // NaN is stored as 0x7FC0.
    for (const Case& k : {Case{2, 0.0f, 0x0000}, Case{1, 3.0f, pattern(3.0)},
                          Case{3, -0.1f, pattern(-0.1)}, Case{1, nan, 0x7FC0}}) {
        Container c = filled(50, 2, [](uint64_t r, uint32_t j) { return r + j + 1; });
        c.addColumns(k.count, k.fill);
        EXPECT_EQ(c.columnCount(), 2 + k.count);
        for (uint64_t r = 0; r < c.rowCount(); ++r) {
            ASSERT_EQ(c.row(r).size(), 2 + k.count);
            // The old second column held r + 2 and must not be shifted or overwritten by the new
            // columns.
            EXPECT_EQ(c.get(r, 1), r + 2.0f);
            for (uint32_t j = 2; j < c.columnCount(); ++j)
                ASSERT_EQ(c.row(r)[j], k.expected) << "fill " << k.fill;
        }
    }
    Container empty;
    empty.addColumns(4, 1.0f);
    // The width is recorded even without rows, while the cell count stays 0 times 4.
    EXPECT_EQ(empty.columnCount(), 4u);
    EXPECT_EQ(empty.nonZeroCount(), 0u);
}

TEST(WQM_HybridNonSparseDataContainerTest, AddRowStoresZerosAndChecksItsLists)
{
    Container c = filled(2, 4, [](uint64_t, uint32_t) { return 5; });
    // The call writes into an existing row: 7 becomes log2(8) = 3 in column 3, the explicit zero
    // overwrites the 5 in column 0, and columns 1 and 2 are not listed and keep their 5.
    c.addRow(1, {3, 0, 9}, {7, 0, 1}, kLog2);
    EXPECT_THAT(rowValues(c, 1), testing::ElementsAre(0, 5, 5, 3)); // column 9 is dropped
    EXPECT_THAT(rowValues(c, 0), testing::ElementsAre(5, 5, 5, 5));

    // Three refusals follow: lists of unequal length, a transform that cannot work on single
    // values, and a row past the end. Row 0 is compared afterwards to show that none of them wrote
    // anything.
    EXPECT_EQ(outOfRangeMessage([&] {
                  c.addRow(0, {0, 1}, {1}, kNone);
              }),
              "WQM_HybridNonSparseDataContainer::addRow vectors have different sizes!");
    EXPECT_EQ(outOfRangeMessage([&] { c.addRow(0, {0}, {1}, kVst); }), "invalid transform type");
    EXPECT_EQ(outOfRangeMessage([&] { c.addRow(2, {0}, {1}, kNone); }),
              "WQM_HybridNonSparseDataContainer::addRow row out of range");
    EXPECT_THAT(rowValues(c, 0), testing::ElementsAre(5, 5, 5, 5));
}

TEST(WQM_HybridNonSparseDataContainerTest, FillFromSparseStoresNonZeroEntries)
{
    Container c;
    c.resize(3, 3);
    // This value lies under the explicit zero of the sparse data, so it shows whether zeros are
    // written or skipped.
    c.set(0, 2, 8.0f);
    // Row 0: explicit zero at column 2 is skipped; row 1 empty; row 2 two values and a column
    // beyond the row, which is dropped.
    c.fillFromSparse({0, 2, 2, 5}, {0, 2, 1, 0, 7}, {3, 0, 15, 1, 4}, kLog2);
    EXPECT_THAT(rowValues(c, 0), testing::ElementsAre(2, 0, 8));
    EXPECT_THAT(rowValues(c, 1), testing::ElementsAre(0, 0, 0));
    EXPECT_THAT(rowValues(c, 2), testing::ElementsAre(1, 4, 0));

    // A longer index pointer adds zero rows of the full width before they are filled.
    c.fillFromSparse({0, 0, 0, 0, 1, 2}, {1, 2}, {3, 4}, kNone);
    ASSERT_EQ(c.rowCount(), 5u);
    EXPECT_EQ(c.rows().size(), 5u);
    EXPECT_THAT(rowValues(c, 3), testing::ElementsAre(0, 3, 0));
    EXPECT_THAT(rowValues(c, 4), testing::ElementsAre(0, 0, 4));
    EXPECT_EQ(c.nonZeroCount(), 15u);

    // Two pointers shrink the matrix to one row, and that row still has its values from the first
    // fill.
    c.fillFromSparse({0, 0}, {}, {}, kNone);
    EXPECT_EQ(c.rowCount(), 1u);
    EXPECT_THAT(rowValues(c, 0), testing::ElementsAre(2, 0, 8));
}

TEST(WQM_HybridNonSparseDataContainerTest, FillFromSparseRejectsBadInput)
{
    Container c;
    c.resize(200, 2);
    // Each of the 200 rows gets one entry in column 1, which gives the loop enough work to be
    // shared between threads.
    std::vector<uint32_t> pointer(201), columns(200, 1);
    for (uint32_t i = 0; i <= 200; ++i)
        pointer[i] = i;
    // The exception of a loop body comes out of the parallel loop.
    EXPECT_EQ(outOfRangeMessage(
                  [&] { c.fillFromSparse(pointer, columns, std::vector<float>(200, 1), kVst); }),
              "invalid transform type");

    const Container before = filled(2, 2, [](uint64_t r, uint32_t j) { return r + j; });
    // The bad pointers are an empty list, one that ends at 3 although there are two entries, and
    // one that runs up to 4 and then falls back to 1. The last has an acceptable end, so checking
    // the end alone would not catch it.
    for (const std::vector<uint32_t>& bad : {std::vector<uint32_t>{}, {0, 1, 3}, {0, 4, 1}}) {
        Container d = before;
        EXPECT_THAT(outOfRangeMessage([&] {
                        d.fillFromSparse(bad, {0, 1}, {1, 2}, kNone);
                    }),
                    testing::StartsWith("WQM_HybridNonSparseDataContainer::fillFromSparse"));
        // The input is checked before anything is resized or written, so the old contents survive
        // a refusal.
        EXPECT_EQ(d.rows(), before.rows());
        EXPECT_EQ(d.rowCount(), 2u);
    }
}

TEST(WQM_HybridNonSparseDataContainerTest, FillFromBufferWithAndWithoutCountsPerMillion)
{
    const std::vector<float> buffer = {1, 3,     0, //
                                       0, 0,     0, //
                                       2, -0.0f, 6};
    const int dialogsBefore = progressDialogCount();
    {
        Container c;
        c.resize(3, 3);
        // The buffer is read row by row and must hold rows times columns floats; the container
        // takes the size from its own state, so resize comes first.
        c.fillFromBuffer(buffer.data(), false, kNone);
        EXPECT_THAT(rowValues(c, 0), testing::ElementsAre(1, 3, 0));
        EXPECT_THAT(rowValues(c, 2), testing::ElementsAre(2, 0, 6));
        EXPECT_EQ(c.row(2)[1], 0x0000); // -0 counts as zero and is not stored
    }
    {
        Container c;
        c.resize(3, 3);
        c.set(1, 1, 9.0f); // a row summing to zero is left as it is
        c.fillFromBuffer(buffer.data(), true, kNone);
        // Row 0 sums to 4 and row 2 to 8, so both split into a quarter and three quarters of a
        // million.
        const float quarter = rounded(250000), threeQuarters = rounded(750000);
        EXPECT_THAT(rowValues(c, 0), testing::ElementsAre(quarter, threeQuarters, 0));
        EXPECT_THAT(rowValues(c, 1), testing::ElementsAre(0, 9, 0));
        EXPECT_THAT(rowValues(c, 2), testing::ElementsAre(quarter, 0, threeQuarters));
    }
    {
        Container c;
        c.resize(3, 3);
        c.fillFromBuffer(buffer.data(), true, kLog2);
        // The scaling runs before the logarithm, as in transformRow.
        EXPECT_EQ(c.get(0, 0), rounded(std::log2(250001.0f)));
    }
    EXPECT_EQ(progressDialogCount(), dialogsBefore);
}

TEST(WQM_HybridNonSparseDataContainerTest, FillFromBufferOfManyRowsAndItsFailure)
{
    const uint64_t rows = 5000;
    const uint32_t columns = 7;
    std::vector<float> buffer(rows * columns);
    // Every third value is zero, and the others are whole numbers up to 100.
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = (i % 3 == 0) ? 0.0f : static_cast<float>(i % 101);
    const int dialogsBefore = progressDialogCount();

    Container c;
    c.resize(rows, columns);
    c.fillFromBuffer(buffer.data(), false, ValueTransform{ValueTransform::SquareRoot, 0});
    for (uint64_t r = 0; r < rows; ++r)
        for (uint32_t j = 0; j < columns; ++j)
            ASSERT_EQ(c.get(r, j), rounded(std::sqrt(buffer[r * columns + j])));

    Container d;
    d.resize(rows, columns);
    // The exception starts inside the row loop and must still reach the caller with its message.
    EXPECT_EQ(outOfRangeMessage([&] { d.fillFromBuffer(buffer.data(), false, kVst); }),
              "invalid transform type");
    // The dialog goes even when the loop failed.
    EXPECT_EQ(progressDialogCount(), dialogsBefore);

    Container none;
    none.resize(2, 2);
    // A null buffer makes the call do nothing, and the size stays at 2 by 2.
    none.fillFromBuffer(nullptr, false, kNone);
    EXPECT_EQ(none.nonZeroCount(), 4u);
}

TEST(WQM_HybridNonSparseDataContainerTest, ApplyTransformInPlace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Row 3 is kept for special cells: a zero, a NaN and a negative zero.
    const auto value = [](uint64_t r, uint32_t j) { return r == 3 ? 0.0 : r * 4.0 + j * 0.37; };
    Container original = filled(4, 3, value);
    original.set(3, 1, nan);
    original.set(3, 2, -0.0f);

    // Type 0 without counts per million leaves every pattern as it was.
    Container c = original;
    c.applyTransform(kNone, false);
    // Rows are compared as patterns, so NaN cells and the sign of zero count too.
    EXPECT_EQ(c.rows(), original.rows());
    // So does a type outside 0 to 4, with or without counts per million.
    for (bool cpm : {false, true}) {
        c.applyTransform(ValueTransform{12, 0}, cpm);
        EXPECT_EQ(c.rows(), original.rows());
    }

    // The expected values start from the stored numbers, which were already rounded once, and not
    // from the generating function.
    c.applyTransform(ValueTransform{ValueTransform::Asinh, 3}, false);
    for (uint64_t r = 0; r < 3; ++r)
        for (uint32_t j = 0; j < 3; ++j)
            EXPECT_EQ(c.get(r, j), rounded(std::asinh(original.get(r, j) / 3.0))) << r << j;
    EXPECT_TRUE(std::isnan(c.get(3, 1)));
    EXPECT_EQ(c.row(3)[2], 0x8000);

    Container cpm = filled(2, 2, [](uint64_t r, uint32_t j) { return r + j + 1; });
    cpm.applyTransform(kNone, true);
    // Row 0 holds 1 and 2 with sum 3; row 1 holds 2 and 3 with sum 5, hence 400000 and 600000.
    EXPECT_THAT(rowValues(cpm, 0), testing::ElementsAre(rounded(1e6 / 3), rounded(2e6 / 3)));
    EXPECT_THAT(rowValues(cpm, 1), testing::ElementsAre(rounded(400000), rounded(600000)));
}

namespace {

// The variance-stabilising transform computed independently: column moments, the quadratic trend
// by Cramer's rule, then the transform of every value.
std::vector<std::vector<double>> expectedVst(const Container& input, bool cpm, double& cOut)
{
    const uint64_t rows = input.rowCount();
    const uint32_t cols = input.columnCount();
    std::vector<std::vector<double>> v(rows, std::vector<double>(cols));
    for (uint64_t r = 0; r < rows; ++r) {
        double sum = 0;
        for (uint32_t j = 0; j < cols; ++j)
            sum += input.get(r, j);
        for (uint32_t j = 0; j < cols; ++j) {
            const double x = input.get(r, j);
            // Scaled values are rounded to bfloat16 before the moments are taken, and zeros are
            // left out of the division, which also covers a row whose sum is zero.
            v[r][j] = cpm && x != 0 ? rounded(x / sum * 1e6) : x;
        }
    }
    std::vector<double> mean(cols), var(cols);
    for (uint32_t j = 0; j < cols; ++j) {
        for (uint64_t r = 0; r < rows; ++r)
            mean[j] += v[r][j] / rows;
        // The variance divides by the number of rows, not by one less.
        for (uint64_t r = 0; r < rows; ++r)
            var[j] += (v[r][j] - mean[j]) * (v[r][j] - mean[j]) / rows;
    }
    // Here s[k] sums the k-th powers of the column means, and t[k] sums the same powers times the
    // variance. They form the normal equations of a parabola through the (mean, variance) points.
    // Fourth powers of scaled means grow very large, so long double is used to limit the loss of
    // digits.
    long double s[5] = {}, t[3] = {};
    for (uint32_t j = 0; j < cols; ++j)
        for (int k = 0; k < 5; ++k) {
            s[k] += std::pow(static_cast<long double>(mean[j]), k);
            if (k < 3)
                t[k] += std::pow(static_cast<long double>(mean[j]), k) * var[j];
        }
    auto det = [](long double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    long double m[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
    const long double d = det(m);
    double coef[3];
    // For coefficient k, column k of the matrix is replaced by the right-hand side, and the ratio
    // of determinants is the solution.
    for (int k = 0; k < 3; ++k) {
        long double mk[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                mk[i][j] = j == k ? t[i] : m[i][j];
        coef[k] = static_cast<double>(det(mk) / d);
    }
    // The constant term of the trend plays no part in the transform.
    const double b = coef[1], c = coef[2];
    cOut = c;
    for (auto& row : v)
        for (double& x : row) {
            // With b = 4 and c = 0.5, x = 0 gives log2(4 / 2) = 1. A negative dd has no real root.
            // With b below zero and c above it, x = 0 also gives NaN, since the logarithm then
            // gets a negative number.
            const double dd = c * x * (c * x + b);
            x = dd < 0 ? std::nan("") : std::log2((2 * std::sqrt(dd) + 2 * c * x + b) / (4 * c));
        }
    return v;
}

} // namespace

TEST(WQM_HybridNonSparseDataContainerTest, VarianceStabilisingTransformFollowsTheFittedTrend)
{
    struct Case
    {
        const char* what;
        double (*value)(uint64_t, uint32_t);
        bool someNaN; // without counts per million
    };
    const Case cases[] = {
        // Spikes in (j + 1) of every 10 rows, sized so that the variance is about
        // 4·mean + mean²/2: the trend of overdispersed counts, finite everywhere.
        {"overdispersed",
         [](uint64_t r, uint32_t j) {
             // Sixty rows are six whole groups of ten, so the share of spikes is exactly p. In
             // column 0, p is 0.1 and the spike about 4.71, which gives mean 0.47 and variance
             // 1.99, matching 4 * 0.47 + 0.47² / 2.
             const double p = (j + 1) / 10.0;
             return (r % 10) < j + 1 ? 4.0 / (1.0 - 1.5 * p) : 0.0;
         },
         false},
        // A trend with a negative slope: small values, zeros among them, have no real result.
        {"negative slope",
         [](uint64_t r, uint32_t j) {
             return double((1u << j) * ((r * 7) % 4) + (r * 5) % (j + 3));
         },
         true},
    };
    for (const Case& k : cases)
        for (bool cpm : {false, true}) {
            const Container input = filled(60, 6, k.value);
            Container c = input;
            // The whole matrix is needed here because the trend is fitted across the moments of
            // all columns.
            c.applyTransform(kVst, cpm);
            double trend = 0;
            const auto expected = expectedVst(input, cpm, trend);
            int nanCount = 0;
            for (uint64_t r = 0; r < input.rowCount(); ++r)
                for (uint32_t j = 0; j < input.columnCount(); ++j) {
                    const double want = expected[r][j];
                    const float got = c.get(r, j);
                    // NaN is handled apart because a tolerance check with NaN fails even when both
                    // sides agree.
                    if (std::isnan(want)) {
                        EXPECT_TRUE(std::isnan(got)) << k.what << " " << r << "," << j;
                        ++nanCount;
                        continue;
                    }
                    // Within one bfloat16 step of the independent result.
                    EXPECT_NEAR(got, want, std::abs(want) * std::ldexp(1.0, -7) + 1e-6)
                        << k.what << " " << r << "," << j << " cpm " << cpm;
                }
            // The flag for expected NaN describes the unscaled data only. A positive quadratic
            // coefficient confirms that the case has the upward-curving trend it was built for.
            if (!cpm) {
                EXPECT_GT(trend, 0) << k.what;
                EXPECT_EQ(nanCount > 0, k.someNaN) << k.what;
            }
        }
}

TEST(WQM_HybridNonSparseDataContainerTest, VarianceStabilisingWithoutATrendLeavesValues)
{
    // No rows, no columns, or fewer than three distinct column means: nothing to fit.
    const Container cases[] = {
        Container{},
        filled(4, 0, [](uint64_t, uint32_t) { return 0; }),
        filled(0, 4, [](uint64_t, uint32_t) { return 0; }),
        filled(5, 1, [](uint64_t r, uint32_t) { return r; }),
        filled(5, 4, [](uint64_t r, uint32_t j) { return (r + j) % 2; }),
    };
    // In the last case the columns alternate between means 0.4 and 0.6, so four columns give only
    // two distinct means. The fit has no solution there, and the values must come through bit for
    // bit without an exception.
    for (const Container& input : cases) {
        Container c = input;
        c.applyTransform(kVst, false);
        EXPECT_EQ(c.rows(), input.rows());
        EXPECT_EQ(c.rowCount(), input.rowCount());
    }
}
