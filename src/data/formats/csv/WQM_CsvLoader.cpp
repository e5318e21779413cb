/*
 * Reads a comma-separated table of floats, with names in its first row and first column, into a
 * file header and a data container. Rows become events and columns become dimensions, after an
 * optional transposition by the table reader. Sizes are checked before anything is written, then
 * the header is filled, and the entry receives its container only once all values are stored.
 */
#include "data/formats/csv/WQM_CsvLoader.h"

#include "data/formats/csv/CsvCompanionTables.h"
#include "data/formats/csv/WQM_CsvTable.h"
#include "data/formats/fcs/FcsError.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"
#include "data/util/TextFields.h"
#include "data/util/WaitCursor.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// Records and prints the reason and returns the error code, so a caller can write `return
// fail(...)`.
int WQM_CsvLoader::fail(const QString& reason)
{
    m_lastError = reason;
    std::cout << reason.toStdString() << std::endl;
    return FcsUnknownError;
}

int WQM_CsvLoader::load(WQM_FileEntry* entry, WQM_FileHeader* header, bool transpose,
                        ValueTransform transform, bool countsPerMillion)
{
    WaitCursor cursor;
    path = header->fileName();
    m_lastError.clear();

    WQM_CsvTable table;
    table.path = path;
    table.separator = ',';
    table.headerRow = true;
    table.rowNameColumn = true;
    table.transpose = transpose;
    const std::unique_ptr<float[]> values = table.readFloats();
    if (!values) {
        m_lastError = table.lastError; // printed by the table reader
        return FcsUnknownError;
    }

    const std::uint64_t rows = table.rowCount;
    const std::uint64_t columns = table.columnCount;
    // An empty table counts as success: the header and the entry stay untouched and no error text
    // is set.
    if (rows == 0 || columns == 0) {
        std::cout << "no values in " << path.toStdString() << std::endl;
        return FcsNoError;
    }
    // Checked before the casts below, which store the row count as a signed and the column count
    // as an unsigned 32-bit number.
    if (rows > std::uint64_t(std::numeric_limits<std::int32_t>::max()) ||
        columns > std::uint64_t(std::numeric_limits<std::uint32_t>::max())) {
        return fail(QStringLiteral("too many rows or columns in ") + path);
    }

    std::vector<std::string> cornerParts;
    splitString(replaceCharacter(table.cornerCell, '"', ' '), '\\', cornerParts);
    CompanionLabels labels;
    // Companion labels are looked up only if a backslash splits the corner cell into exactly two
    // parts; the second part goes to the reader. Otherwise `labels` stays empty and names serve as
    // labels.
    if (cornerParts.size() == 2)
        labels =
            transpose ? readGeneLabels(path, cornerParts[1]) : readCellLabels(path, cornerParts[1]);

    // Has to precede the loop, which assigns item names by index.
    header->setEventCount(std::int32_t(rows), true);
    QStringList& itemNames = header->itemNames();
    for (std::uint64_t r = 0; r < rows; ++r)
        itemNames[int(r)] = QString::fromStdString(table.rowNames[std::size_t(r)]);

    std::vector<WQM_DimensionInfo>& dimensions = header->dimensions();
    dimensions.assign(std::size_t(columns), WQM_DimensionInfo());
    const auto dimensionCount = std::int64_t(columns);
#pragma omp parallel for schedule(static)
    // Threads only search `labels` and each writes its own dimension. A column without a label
    // uses its name for both long and short name.
    for (std::int64_t j = 0; j < dimensionCount; ++j) {
        const std::string& name = table.columnNames[std::size_t(j)];
        const auto label = labels.find(name);
        WQM_DimensionInfo& dimension = dimensions[std::size_t(j)];
        dimension.longName = QString::fromStdString(label != labels.end() ? label->second : name);
        dimension.shortName = QString::fromStdString(name);
        dimension.range = 1;
        dimension.bits = 32;
        dimension.scale = 0.0;
    }
    header->setDataType(QStringLiteral("F"));

    auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
    container->resize(rows, std::uint32_t(columns));
    try {
        // If this throws, the header is already filled, but the entry has not been given the new
        // container.
        container->fillFromBuffer(values.get(), countsPerMillion, transform);
    } catch (const std::exception& error) {
        // A transform that needs the whole matrix cannot be applied while the values are stored.
        return fail(QStringLiteral("Error reading file ") + path + QStringLiteral(": ") +
                    QString::fromUtf8(error.what()));
    }
    entry->setContainer(std::move(container));

    // Comes last, when the dimensions already carry their new names.
    header->longNames().clear();
    header->shortNames().clear();
    header->rebuildNameLists();
    return FcsNoError;
}
