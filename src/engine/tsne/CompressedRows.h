#pragma once
// A sparse matrix in compressed rows: every row's columns and values one after the other in two
// arrays. The descent streams through the whole matrix every iteration, and this layout reads it
// front to back instead of from one allocation per row.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SparseMatrix;

struct CompressedRows
{
    // Row i holds entries [start[i], start[i + 1]); start has one more element than rows.
    std::vector<size_t> start;
    std::vector<uint32_t> columns;
    std::vector<float> values;

    static CompressedRows of(const SparseMatrix& matrix);
    size_t rowCount() const { return start.empty() ? 0 : start.size() - 1; }
};
