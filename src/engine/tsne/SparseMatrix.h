#pragma once
// The sparse matrix of high-dimensional probabilities (one sorted row per point) and its binary form.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

struct SparseRow
{
    // Sorted by ascending column, every column at most once.
    std::vector<std::pair<uint32_t, float>> entries;

    // The value stored for `column`; inserts (column, 0) at its sorted place when absent.
    float& operator[](uint32_t column);
    // The stored value, or 0 when the row has no entry for `column`.
    float value(uint32_t column) const;
};

struct SparseMatrix
{
    std::vector<SparseRow> rows;

    void clear() { rows.clear(); }
    // New rows are empty, existing rows are kept.
    void resize(size_t rowCount) { rows.resize(rowCount); }
    size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
    SparseRow& operator[](size_t row) { return rows[row]; }
    const SparseRow& operator[](size_t row) const { return rows[row]; }

    // Little-endian: row count, then per row its entry count and (column, float value) pairs.
    void writeBinary(std::ostream& stream) const;
    // Replaces the matrix with the one on the stream. A truncated or malformed stream (a count
    // the stream cannot hold, a column at or beyond the row count) leaves the matrix as it was,
    // returns false and, when `error` is given, says what was wrong.
    bool readBinary(std::istream& stream, std::string* error = nullptr);
};
