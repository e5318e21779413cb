#pragma once
// Gene and cell labels for the dimensions of a CSV data file, read from a companion table in the
// data file's folder: "columns-cells.csv" describes the columns of a file read as it is,
// "rows-genes.csv" the rows of a file read transposed.
#include <QString>

#include <map>
#include <string>
#include <vector>

// Key cell -> label, ordered byte-wise.
using CompanionLabels = std::map<std::string, std::string>;

// Labels "broad_class - subclass" (or whichever of the two columns exist) from
// "columns-cells.csv", keyed by the column named keyColumn.
CompanionLabels readCellLabels(const QString& dataPath, const std::string& keyColumn);

// Labels "gene_symbol" from "rows-genes.csv", keyed by the column named keyColumn.
CompanionLabels readGeneLabels(const QString& dataPath, const std::string& keyColumn);

// Replaces out with key -> the cells of the label columns that exist, in the order given, joined
// by " - "; a later row overwrites an earlier one with the same key. Empty when the companion
// table cannot be read or has no key column or none of the label columns.
void readCompanionCsvLabels(CompanionLabels& out, const QString& dataPath,
                            const QString& companionFile, const std::string& keyColumn,
                            const std::vector<std::string>& labelColumns);
