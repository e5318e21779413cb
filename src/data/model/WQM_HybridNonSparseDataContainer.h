#pragma once
// The value matrix of one loaded file: one dense row per item (cell or event), one column per
// dimension (gene or marker), every value a bfloat16 pattern. Readers resize it first, then fill
// it; transforms that need the whole matrix or counts-per-million normalisation run afterwards.
//
// Operations run on the calling thread and fork OpenMP loops inside; each loop iteration writes
// only its own row (or column statistics). The container is not locked.
#include "data/model/Bfloat16.h"
#include "data/model/RowAllocator.h"
#include "data/model/ValueTransform.h"
#include "data/util/MappedBlock.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class WQM_HybridNonSparseDataContainer
{
public:
    using Row = std::vector<uint16_t, RowAllocator<uint16_t>>;

    WQM_HybridNonSparseDataContainer() = default;
    // A copy holds its rows on the heap; it never shares the original's row block.
    WQM_HybridNonSparseDataContainer(const WQM_HybridNonSparseDataContainer& other);
    WQM_HybridNonSparseDataContainer& operator=(const WQM_HybridNonSparseDataContainer& other);
    WQM_HybridNonSparseDataContainer(WQM_HybridNonSparseDataContainer&&) noexcept = default;
    WQM_HybridNonSparseDataContainer&
    operator=(WQM_HybridNonSparseDataContainer&&) noexcept = default;

    // A row out of range prints a message and gives 0.
    float get(uint64_t row, uint32_t column) const
    {
        if (row >= m_rowCount) {
            reportGetOutOfRange(row);
            return 0.0f;
        }
        return bfloat16ToFloat(m_rows[row][column]);
    }

    // Stores the value as it is; a row out of range prints a message and stores nothing.
    void set(uint64_t row, uint32_t column, const float& value);

    // Existing entries are kept, new ones are 0. Throws std::bad_alloc when the rows cannot be
    // had, leaving the container empty.
    void resize(uint64_t rowCount, uint32_t columnCount);
    // Replaces the contents with rowCount rows of columnCount zeros in one block allocated
    // without initialisation; each row is zeroed by an OpenMP thread (when `parallel`) that then
    // calls writeRow(rowIndex, row) to store the row's values while the row is still in its
    // cache: the matrix is written in one pass, its pages first touched by the threads that fill
    // them. writeRow touches only the row it is handed and must not throw. Throws std::bad_alloc
    // when the block cannot be had, leaving the container empty.
    template <class WriteRow>
    void writeRows(uint64_t rowCount, uint32_t columnCount, bool parallel, WriteRow&& writeRow);
    // Appends `count` columns holding `fill` (0 when it is 0).
    void addColumns(uint32_t count, float fill);

    // Stores values[i] at columns[i] of `row` with the transform, zeros included. Throws
    // std::out_of_range when the lists differ in length or the row is out of range.
    void addRow(uint64_t row, const std::vector<uint32_t>& columns,
                const std::vector<float>& values, const ValueTransform& transform);
    // Compressed-sparse-row fill: row i holds values[k] at columns[k] for k in
    // [indexPointer[i], indexPointer[i + 1]); explicit zeros are skipped. The row count follows
    // the index pointer. Throws std::out_of_range for an index pointer that reaches beyond the
    // lists.
    void fillFromSparse(const std::vector<uint32_t>& indexPointer,
                        const std::vector<uint32_t>& columns, const std::vector<float>& values,
                        const ValueTransform& transform);
    // Fills every row from a row-major buffer of rowCount() × columnCount() values behind a
    // progress dialog.
    void fillFromBuffer(const float* buffer, bool countsPerMillion,
                        const ValueTransform& transform);
    // Transforms the whole container in place; the only place where the variance-stabilising
    // transform is valid.
    void applyTransform(const ValueTransform& transform, bool countsPerMillion);

    // The number of stored values (row count × column count once resized).
    uint64_t nonZeroCount() const;

    uint64_t rowCount() const { return m_rowCount; }
    uint32_t columnCount() const { return m_columnCount; }
    // Contiguous rows for code that streams through the values.
    const Row& row(uint64_t index) const { return m_rows[index]; }
    const std::vector<Row>& rows() const { return m_rows; }

private:
    void reportGetOutOfRange(uint64_t row) const;
    static size_t rowStride(uint32_t columnCount);
    // Drops the rows and their block, and allocates the block for rowCount rows of columnCount.
    void replaceBlock(uint64_t rowCount, uint32_t columnCount);
    void applyVarianceStabilizingTransform(bool countsPerMillion);

    // Declared before the rows, which may live in it, so that it is released after them.
    std::unique_ptr<MappedBlock> m_block;
    std::vector<Row> m_rows;
    uint64_t m_rowCount = 0;
    uint32_t m_columnCount = 0;
};

template <class WriteRow>
void WQM_HybridNonSparseDataContainer::writeRows(uint64_t rowCount, uint32_t columnCount,
                                                 bool parallel, WriteRow&& writeRow)
{
    replaceBlock(rowCount, columnCount);
    m_rows.resize(static_cast<size_t>(rowCount));
    m_rowCount = rowCount;
    m_columnCount = columnCount;
    const size_t stride = rowStride(columnCount);
    uint16_t* const base = static_cast<uint16_t*>(m_block->data());
    // Dynamic chunks of a few megabytes: a thread the machine holds back does not hold up the
    // others' rows, and each chunk's pages are mapped in by the thread that writes them.
    const int64_t chunkRows =
        std::max<int64_t>(16, int64_t((size_t(4) << 20) / (stride * sizeof(uint16_t) + 1)));
    const int64_t chunks = (int64_t(rowCount) + chunkRows - 1) / chunkRows;
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
    for (int64_t c = 0; c < chunks; ++c) {
        const size_t first = size_t(c * chunkRows);
        const size_t last = std::min(size_t(rowCount), first + size_t(chunkRows));
        m_block->mapIn(first * stride * sizeof(uint16_t),
                       (last - first) * stride * sizeof(uint16_t));
        for (size_t i = first; i < last; ++i) {
            m_rows[i] = Row(columnCount, 0, RowAllocator<uint16_t>(base + i * stride, columnCount));
            writeRow(uint64_t(i), m_rows[i]);
        }
    }
}
