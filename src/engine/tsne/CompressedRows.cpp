/*
 * Flattens a sparse matrix in two passes, the first finding the row offsets and the second copying
 * the entries in row order.
 */
#include "engine/tsne/CompressedRows.h"

#include "engine/tsne/SparseMatrix.h"

CompressedRows CompressedRows::of(const SparseMatrix& matrix)
{
    CompressedRows rows;
    rows.start.reserve(matrix.size() + 1);
    // Rows of 2, 0 and 3 entries give 0, 2, 2, 5; an empty row repeats its offset.
    rows.start.push_back(0);
    for (const SparseRow& row : matrix.rows)
        rows.start.push_back(rows.start.back() + row.entries.size());
    rows.columns.reserve(rows.start.back());
    rows.values.reserve(rows.start.back());
    for (const SparseRow& row : matrix.rows)
        for (const auto& [column, value] : row.entries) {
            rows.columns.push_back(column);
            rows.values.push_back(value);
        }
    return rows;
}
