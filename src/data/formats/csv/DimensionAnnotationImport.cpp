/*
 * Copies annotations from a two-column table of names and texts into the dimensions of the merged
 * header. The checks come before the first write, so a missing header, an unreadable table or a
 * wrong column count returns false with the old annotations intact.
 */
#include "data/formats/csv/DimensionAnnotationImport.h"

#include "data/formats/csv/WQM_CsvTable.h"
#include "data/manager/WQM_DataManager.h"
#include "data/util/AsciiCase.h"

#include <QHash>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

bool importDimensionAnnotations(const QString& path)
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    if (!manager->mergedHeader)
        return false;

    WQM_CsvTable table;
    table.path = path;
    table.separator = ',';
    table.headerRow = true;
    table.rowNameColumn = false;
    table.transpose = false;
    const std::unique_ptr<std::string[]> cells = table.readStrings();
    if (!cells)
        return false;
    if (table.columnCount != 2) {
        std::cout << "incorrect file format" << std::endl;
        return false;
    }

    std::vector<WQM_DimensionInfo>& dimensions = manager->mergedHeader->dimensions();
    // Several dimensions can share a name, so each lower-cased name leads to a list of indices and
    // a matching row annotates them all.
    QHash<QString, std::vector<size_t>> dimensionsByName;
    for (size_t d = 0; d < dimensions.size(); ++d) {
        const QString longName = asciiLower(dimensions[d].longName);
        const QString shortName = asciiLower(dimensions[d].shortName);
        dimensionsByName[longName].push_back(d);
        // Without this test a dimension whose two names agree would be listed twice.
        if (shortName != longName)
            dimensionsByName[shortName].push_back(d);
    }

    // From here on the old annotations are gone, even if no row matches and the result is false.
    for (WQM_DimensionInfo& dimension : dimensions)
        dimension.annotation.clear();
    bool annotated = false;
    for (uint64_t row = 0; row < table.rowCount; ++row) {
        // Each row takes two cells: row 3 has its name at 6 and its annotation at 7.
        const auto found =
            dimensionsByName.constFind(asciiLower(QString::fromStdString(cells[row * 2])));
        if (found == dimensionsByName.constEnd())
            continue;
        const QString annotation = QString::fromStdString(cells[row * 2 + 1]);
        for (const size_t d : *found)
            dimensions[d].annotation = annotation;
        annotated = true;
    }
    return annotated;
}
