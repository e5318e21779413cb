#pragma once
// Import of a meta-data table (one line per cell, one column per variable) onto the loaded items.
// One column names the items (the key column); "_color" columns of "#RRGGBB" values colour the
// labels of a companion label column; every other column becomes a category coloured here: by
// the Viridis ramp when all its labels are finite numbers, else by evenly spaced hues.
//
// The table is read transposed (WQM_CsvTable with a header row, no row-name column): its row c is
// the file's column c, titled by rowNames[c], and cell (c, line) lies at cells[c * columnCount +
// line]. GUI thread; the matching runs in OpenMP loops, the synchronisation behind a loop progress.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct WQM_CsvTable;

// Per loaded file, per item: the index of the meta-data line describing the item, or -1.
using MetaDataMapping = std::vector<std::vector<int64_t>>;

// Adds the table's columns to the data manager's categories. keyColumn >= 0 names the column of
// item names; -1 searches columns 0 to 2 for it; -2 matches line i to item i when one file is
// loaded (else searches). Items are matched by name ignoring ASCII letter case. Returns true when
// a category was added or an existing one coloured, so that the caller rebuilds the cluster sets
// from the categories. False, with the categories as they were, when no file is loaded, the file
// cannot be read, the key column names no column or no column matches the items.
// A numeric category's labels equal to `missingLabel` (when not empty) count as missing values:
// those items carry the empty label.
bool importMetaDataCsv(const QString& path, int keyColumn, const QString& missingLabel);

// The first of the columns 0, 1 and 2 whose values name more than half of all loaded items (ASCII
// letter case ignored), with `mapping` built for it. -2 with an empty mapping when no file is
// loaded or no candidate passes.
int findMetaDataKeyColumn(const WQM_CsvTable& table, const std::string* cells,
                          MetaDataMapping& mapping);

// Builds `mapping` for the given key column: every item gets the first line whose key cell equals
// its name ignoring ASCII letter case, or -1. A column outside the table matches nothing.
void synchronizeMetaData(int keyColumn, const WQM_CsvTable& table, const std::string* cells,
                         MetaDataMapping& mapping);
