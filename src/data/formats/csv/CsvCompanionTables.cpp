/*
 * Builds a map from key to label out of a table lying beside the data file. The two short readers
 * choose the file name and the label columns; readCompanionCsvLabels() loads the cells as strings,
 * finds its columns by header name and joins the label cells of each row. It empties the map
 * before its first early return, so a failed read leaves no labels from an earlier call.
 */
#include "data/formats/csv/CsvCompanionTables.h"

#include "data/formats/csv/WQM_CsvTable.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

CompanionLabels readCellLabels(const QString& dataPath, const std::string& keyColumn)
{
    CompanionLabels labels;
    readCompanionCsvLabels(labels, dataPath, QStringLiteral("columns-cells.csv"), keyColumn,
                           {"broad_class", "subclass"});
    return labels;
}

CompanionLabels readGeneLabels(const QString& dataPath, const std::string& keyColumn)
{
    CompanionLabels labels;
    readCompanionCsvLabels(labels, dataPath, QStringLiteral("rows-genes.csv"), keyColumn,
                           {"gene_symbol"});
    return labels;
}

void readCompanionCsvLabels(CompanionLabels& out, const QString& dataPath,
                            const QString& companionFile, const std::string& keyColumn,
                            const std::vector<std::string>& labelColumns)
{
    out.clear();

    WQM_CsvTable table;
    table.path = QFileInfo(dataPath).absoluteDir().filePath(companionFile);
    table.separator = ',';
    table.headerRow = true;
    table.rowNameColumn = false;
    table.transpose = false;
    const std::unique_ptr<std::string[]> cells = table.readStrings();
    if (!cells)
        return;

    const std::vector<std::string>& names = table.columnNames;
    // The match is exact and case-sensitive, and the first of several equal column names wins.
    const auto key = std::find(names.begin(), names.end(), keyColumn);
    if (key == names.end())
        return;
    const std::size_t keyIndex = std::size_t(key - names.begin());

    std::vector<std::size_t> labelIndices;
    for (const std::string& label : labelColumns) {
        // A missing label column is skipped, and the order of labelColumns decides the order in
        // the label, whatever the order in the table.
        const auto found = std::find(names.begin(), names.end(), label);
        if (found != names.end())
            labelIndices.push_back(std::size_t(found - names.begin()));
    }
    if (labelIndices.empty())
        return;

    const std::size_t columns = std::size_t(table.columnCount);
    for (std::uint64_t r = 0; r < table.rowCount; ++r) {
        // Cells lie row after row: with 5 columns, row 2 starts at cell 10.
        const std::string* row = cells.get() + std::size_t(r) * columns;
        std::string label;
        for (std::size_t k = 0; k < labelIndices.size(); ++k) {
            if (k > 0)
                label += " - ";
            // An empty cell still gets its separator, so "Neuron" and "" give "Neuron - ".
            label += row[labelIndices[k]];
        }
        out[row[keyIndex]] = std::move(label);
    }
}
