#pragma once
// Reader of delimited text tables (CSV data files, companion and meta-data tables, link tables,
// initial embeddings). The caller places it on its stack, sets the path and options, and reads
// the cells once, as numbers or as texts; afterwards the names and counts describe the table.
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct WQM_CsvTable
{
    // Cells in row-major order (row count x column count), or null when the file cannot be read.
    // A field's number is its longest numeric prefix (0 when none); a missing field (a line
    // shorter than the first) is 0 or the empty text.
    std::unique_ptr<float[]> readFloats();
    std::unique_ptr<std::string[]> readStrings();

    // With a header row and a row-name column: the header's first field. After a transposed read
    // its backslash-separated parts are reversed (genes\cells becomes cells\genes).
    std::string cornerCell;
    std::vector<std::string> columnNames;
    std::vector<std::string> rowNames;
    std::uint64_t columnCount = 0;
    std::uint64_t rowCount = 0;

    QString path;
    // Must not be a space, a tab or a double quote.
    char separator = ',';
    bool headerRow = false;
    bool rowNameColumn = false;
    // Rows and columns are exchanged after reading, names and counts included.
    bool transpose = false;

    // Why the last read gave null, as printed ("problem reading file " + path ...); empty after a
    // read that succeeded.
    QString lastError;

private:
    template <typename Cell, typename Convert> std::unique_ptr<Cell[]> read(Convert convert);
    void fail(const char* reason);
};
