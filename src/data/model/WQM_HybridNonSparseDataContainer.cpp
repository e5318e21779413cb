/*
 * Sizes, fills and transforms a dense matrix of bfloat16 rows, mostly in OpenMP loops over the
 * rows. Rows live on the heap or in slots of one block, so wherever the block is released the rows
 * go first. The sparse and buffer fills skip zeros and clear nothing, so they count on rows that
 * are still zero. The row and column counts must match the rows' real sizes, because the loops
 * index by them.
 */
#include "data/model/WQM_HybridNonSparseDataContainer.h"

#include "data/progress/ProgressReporter.h"
#include "data/util/ParallelExceptionCarrier.h"

#include "data/model/QuadraticFit.h"

#include <memory>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace {

// OpenMP loops count with a signed index.
int64_t loopCount(uint64_t count)
{
    return static_cast<int64_t>(count);
}

} // namespace

// Copying a row gives the copy an allocator without a slot, so its values go to the heap, and
// m_block stays null.
WQM_HybridNonSparseDataContainer::WQM_HybridNonSparseDataContainer(
    const WQM_HybridNonSparseDataContainer& other)
    : m_rows(other.m_rows), m_rowCount(other.m_rowCount), m_columnCount(other.m_columnCount)
{
}

WQM_HybridNonSparseDataContainer&
WQM_HybridNonSparseDataContainer::operator=(const WQM_HybridNonSparseDataContainer& other)
{
    if (this != &other) {
        // The copy is built first: rows of the block would otherwise be assigned in place.
        std::vector<Row> rows(other.m_rows);
        // The local vector now holds the old rows, which may live in the old block, so it is
        // cleared before the block is released. A failed copy throws earlier and leaves this
        // container unchanged.
        m_rows.swap(rows);
        rows.clear();
        m_block.reset();
        m_rowCount = other.m_rowCount;
        m_columnCount = other.m_columnCount;
    }
    return *this;
}

// Rounds up to a multiple of 32 values, which is 64 bytes: 32 columns keep a stride of 32, 33
// columns get 64.
size_t WQM_HybridNonSparseDataContainer::rowStride(uint32_t columnCount)
{
    // Rows start on cache lines of their own, so that two threads never write to one line.
    return (size_t(columnCount) + 31) / 32 * 32;
}

void WQM_HybridNonSparseDataContainer::replaceBlock(uint64_t rowCount, uint32_t columnCount)
{
    // The old matrix is freed before the new block is requested, so the two are not held at once.
    // The counts are zeroed first as well, which leaves a consistent empty container if the
    // allocation throws.
    std::vector<Row>().swap(m_rows);
    m_block.reset();
    m_rowCount = 0;
    m_columnCount = 0;
    m_block =
        std::make_unique<MappedBlock>(size_t(rowCount) * rowStride(columnCount) * sizeof(uint16_t));
}

void WQM_HybridNonSparseDataContainer::reportGetOutOfRange(uint64_t row) const
{
    std::cout << " WQM_HybridNonSparseDataContainer::get row out of range" << std::endl
              << row << '\t' << m_rowCount << std::endl;
}

void WQM_HybridNonSparseDataContainer::set(uint64_t row, uint32_t column, const float& value)
{
    if (row >= m_rowCount) {
        std::cout << " WQM_HybridNonSparseDataContainer::set row out of range" << std::endl;
        return;
    }
    floatToBfloat16(m_rows[row][column], value);
}

void WQM_HybridNonSparseDataContainer::resize(uint64_t rowCount, uint32_t columnCount)
{
    try {
        m_rowCount = rowCount;
        m_columnCount = columnCount;
        m_rows.resize(rowCount);
        // An exception must not leave an OpenMP loop, so the carrier runs each row's work and a
        // failure is thrown again after the loop, where the handler below can empty the container.
        ParallelExceptionCarrier carrier;
        const int64_t n = loopCount(rowCount);
#pragma omp parallel for schedule(dynamic)
        for (int64_t i = 0; i < n; ++i)
            carrier.run([&] { m_rows[i].resize(columnCount, 0); });
        carrier.rethrow();
    } catch (...) {
        // Rows of another length than the column count would be read past their end.
        std::vector<Row>().swap(m_rows);
        m_block.reset();
        m_rowCount = 0;
        m_columnCount = 0;
        throw;
    }
}

void WQM_HybridNonSparseDataContainer::addColumns(uint32_t count, float fill)
{
    // Compared by subtraction because the sum itself could wrap round in 32 bits.
    if (count > std::numeric_limits<uint32_t>::max() - m_columnCount)
        throw std::length_error("WQM_HybridNonSparseDataContainer::addColumns too many columns");
    // A row in the block fills its slot exactly, so growing moves it to the heap while the block
    // stays allocated.
    const int64_t n = loopCount(m_rowCount);
#pragma omp parallel for schedule(dynamic)
    for (int64_t i = 0; i < n; ++i)
        m_rows[i].resize(m_rows[i].size() + count, 0);

    if (fill != 0.0f) { // NaN included
        // The fill is encoded once, then written over the last entries of each row, which the loop
        // above left at 0.
        uint16_t pattern;
        floatToBfloat16(pattern, fill);
#pragma omp parallel for schedule(dynamic)
        for (int64_t i = 0; i < n; ++i) {
            Row& row = m_rows[i];
            std::fill(row.end() - count, row.end(), pattern);
        }
    }
    m_columnCount += count;
}

void WQM_HybridNonSparseDataContainer::addRow(uint64_t row, const std::vector<uint32_t>& columns,
                                              const std::vector<float>& values,
                                              const ValueTransform& transform)
{
    if (columns.size() != values.size())
        throw std::out_of_range(
            "WQM_HybridNonSparseDataContainer::addRow vectors have different sizes!");
    if (row >= m_rowCount)
        throw std::out_of_range("WQM_HybridNonSparseDataContainer::addRow row out of range");
    // Both checks come before the first write. A column beyond the row is dropped by
    // transformValue.
    Row& target = m_rows[row];
    for (size_t i = 0; i < columns.size(); ++i)
        transformValue(target, columns[i], values[i], transform);
}

void WQM_HybridNonSparseDataContainer::fillFromSparse(const std::vector<uint32_t>& indexPointer,
                                                      const std::vector<uint32_t>& columns,
                                                      const std::vector<float>& values,
                                                      const ValueTransform& transform)
{
    // The pointer comes from a file: check it before it sizes the container or indexes the lists.
    if (indexPointer.empty())
        throw std::out_of_range("WQM_HybridNonSparseDataContainer::fillFromSparse empty index "
                                "pointer");
    const uint64_t entries = std::min(columns.size(), values.size());
    for (uint32_t offset : indexPointer)
        if (offset > entries)
            throw std::out_of_range("WQM_HybridNonSparseDataContainer::fillFromSparse index "
                                    "pointer beyond the values");

    // One offset more than there are rows: {0, 2, 2, 5} describes three, holding entries 0 and 1,
    // none, and 2 to 4. Added rows start as zeros; rows already there keep their contents.
    if (m_rowCount + 1 != indexPointer.size()) {
        m_rowCount = indexPointer.size() - 1;
        m_rows.resize(m_rowCount, Row(m_columnCount, 0));
    }

    ParallelExceptionCarrier carrier;
    const int64_t n = loopCount(m_rowCount);
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < n; ++i)
        carrier.run([&] {
            Row& row = m_rows[i];
            // A pair that does not increase runs no iterations and leaves its row as it was.
            for (uint32_t k = indexPointer[i]; k < indexPointer[i + 1]; ++k)
                if (values[k] != 0.0f)
                    transformValue(row, columns[k], values[k], transform);
        });
    carrier.rethrow();
}

void WQM_HybridNonSparseDataContainer::fillFromBuffer(const float* buffer, bool countsPerMillion,
                                                      const ValueTransform& transform)
{
    if (!buffer)
        return;
    const uint32_t columns = m_columnCount;
    const std::unique_ptr<LoopProgress> progress = ProgressReporter::loop(m_rowCount, QString());
    ParallelExceptionCarrier carrier;
    const int64_t n = loopCount(m_rowCount);
#pragma omp parallel for schedule(dynamic)
    for (int64_t r = 0; r < n; ++r) {
        carrier.run([&] {
            const float* source = buffer + static_cast<size_t>(r) * columns;
            Row& row = m_rows[r];
            if (!countsPerMillion) {
                for (uint32_t j = 0; j < columns; ++j)
                    if (source[j] != 0.0f)
                        transformValue(row, j, source[j], transform);
                return;
            }
            // The sum uses the buffer's full floats, whereas applyTransform can only sum values
            // already rounded to bfloat16.
            double sum = 0.0;
            for (uint32_t j = 0; j < columns; ++j)
                sum += source[j];
            if (sum == 0.0)
                return;
            for (uint32_t j = 0; j < columns; ++j) {
                const float normalised = ::countsPerMillion(source[j], sum);
                if (normalised != 0.0f)
                    transformValue(row, j, normalised, transform);
            }
        });
        progress->setItemDone(static_cast<uint64_t>(r));
    }
    progress->close();
    carrier.rethrow();
}

void WQM_HybridNonSparseDataContainer::applyTransform(const ValueTransform& transform,
                                                      bool countsPerMillion)
{
    if (transform.type == ValueTransform::None && !countsPerMillion)
        return;
    // This transform needs statistics over the whole matrix, so it cannot take the row-by-row
    // path, where transformRow throws for it.
    if (transform.type == ValueTransform::VarianceStabilizing) {
        applyVarianceStabilizingTransform(countsPerMillion);
        return;
    }
    ParallelExceptionCarrier carrier;
    const int64_t n = loopCount(m_rowCount);
#pragma omp parallel for schedule(dynamic)
    for (int64_t i = 0; i < n; ++i)
        carrier.run([&] { transformRow(m_rows[i], transform, countsPerMillion); });
    carrier.rethrow();
}

void WQM_HybridNonSparseDataContainer::applyVarianceStabilizingTransform(bool countsPerMillion)
{
    if (m_rowCount == 0 || m_columnCount == 0)
        return; // nothing to fit

    const int64_t rows = loopCount(m_rowCount);
    // Normalisation comes first so that the means and variances below describe the values that are
    // then transformed.
    if (countsPerMillion) {
#pragma omp parallel for schedule(dynamic)
        for (int64_t i = 0; i < rows; ++i)
            transformRow(m_rows[i], ValueTransform{}, true);
    }

    // Population mean and variance of every column: the variance-mean trend to stabilise.
    const int64_t columns = m_columnCount;
    std::vector<double> means(m_columnCount), variances(m_columnCount);
    const double count = static_cast<double>(m_rowCount);
#pragma omp parallel for schedule(dynamic)
    for (int64_t j = 0; j < columns; ++j) {
        // A column holding 1, 2 and 3 gives mean 2 and variance 2/3, dividing by the row count.
        double sum = 0.0;
        for (int64_t i = 0; i < rows; ++i)
            sum += bfloat16ToFloat(m_rows[i][j]);
        const double mean = sum / count;
        double squares = 0.0;
        for (int64_t i = 0; i < rows; ++i) {
            const double deviation = bfloat16ToFloat(m_rows[i][j]) - mean;
            squares += deviation * deviation;
        }
        means[j] = mean;
        variances[j] = squares / count;
    }

    std::vector<double> coefficients;
    // The fit needs three distinct column means, so a matrix of one or two columns stops here.
    // Counts-per-million values stored above remain.
    if (!fitQuadraticPolynomial(means, variances, coefficients))
        return; // no trend to stabilise: every value would become NaN
    const double b = coefficients[1];
    const double c = coefficients[2];

#pragma omp parallel for schedule(dynamic)
    for (int64_t i = 0; i < rows; ++i)
        for (uint16_t& stored : m_rows[i]) {
            const double x = bfloat16ToFloat(stored);
            // With b = 3 and c = 1, x = 1 gives d = 4 and y = log2(9 / 4), about 1.17. Zeros are
            // transformed too, unlike in transformRow: x = 0 gives log2(3 / 4), about -0.42. A
            // negative d has no real square root and becomes NaN.
            const double d = c * x * (c * x + b);
            const double y = d < 0.0
                                 ? std::numeric_limits<double>::quiet_NaN()
                                 : std::log2((2.0 * std::sqrt(d) + 2.0 * c * x + b) / (4.0 * c));
            floatToBfloat16(stored, static_cast<float>(y));
        }
}

// Adds up the row lengths, so stored zeros count too: 3 rows of 4 columns give 12 whatever they
// hold.
uint64_t WQM_HybridNonSparseDataContainer::nonZeroCount() const
{
    uint64_t count = 0;
    for (const Row& row : m_rows)
        count += row.size();
    return count;
}
