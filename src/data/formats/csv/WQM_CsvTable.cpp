/*
 * Turns a delimited text file into one flat array of cells plus names and counts. Both public
 * reads share one template and differ only in how a field becomes a cell. The first line fixes the
 * width, the other non-empty lines are gathered in file order, and only then is the array sized
 * and filled in parallel, each line writing its own cells and name. A transposed read puts the
 * cells in exchanged order straight away and swaps names and counts at the end.
 */
#include "data/formats/csv/WQM_CsvTable.h"

#include "data/formats/csv/CsvLineTokenizer.h"
#include "data/util/TextFields.h"
#include "data/util/TextNumbers.h"

#include <QFile>
#include <QTextStream>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <limits>
#include <new>
#include <utility>

namespace {

// Thread 0 reports after every this many lines of its own.
constexpr std::uint64_t kProgressInterval = 99;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

void cleanColumnName(std::string& name)
{
    std::size_t begin = 0;
    while (begin < name.size() && (isBlank(name[begin]) || name[begin] == '"')) {
        ++begin;
        std::cerr << "space, tab or quote removed" << std::endl;
    }
    std::size_t end = name.size();
    while (end > begin && isBlank(name[end - 1])) {
        --end;
        std::cerr << "space, tab or quote removed" << std::endl;
    }
    name = name.substr(begin, end - begin);
}

std::string reverseBackslashParts(const std::string& corner)
{
    std::vector<std::string> parts;
    splitString(replaceCharacter(corner, '"', ' '), '\\', parts);
    std::string rebuilt;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (part != parts.rbegin())
            rebuilt += '\\';
        rebuilt += *part;
    }
    return rebuilt;
}

} // namespace

std::unique_ptr<float[]> WQM_CsvTable::readFloats()
{
    return read<float>([](const char* field) { return static_cast<float>(parseDouble(field)); });
}

std::unique_ptr<std::string[]> WQM_CsvTable::readStrings()
{
    return read<std::string>([](const char* field) { return std::string(field); });
}

// A null reason leaves the message at the path alone, as when the file cannot be opened.
void WQM_CsvTable::fail(const char* reason)
{
    lastError = QStringLiteral("problem reading file ") + path;
    if (reason)
        lastError += QStringLiteral(": ") + QString::fromLatin1(reason);
    std::cout << lastError.toStdString() << std::endl;
}

template <typename Cell, typename Convert>
std::unique_ptr<Cell[]> WQM_CsvTable::read(Convert convert)
{
    lastError.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fail(nullptr);
        return nullptr;
    }
    QTextStream stream(&file);
    // Independent of the user's locale; a byte-order mark is still recognised.
    stream.setCodec("UTF-8");

    const QString firstLine = stream.readLine();
    CsvLineTokenizer header(firstLine.toStdString());
    header.tokenize(separator);
    // The first line sets the width even without a header row: "id,a,b" has 3 fields, which with a
    // row-name column makes 2 columns. The subtraction is unsigned, so it needs at least one field
    // whenever a row-name column is set.
    const std::size_t firstFieldCount = header.fieldCount();
    const std::size_t skipped = rowNameColumn ? 1 : 0;
    const std::uint64_t columns = firstFieldCount - skipped;

    std::vector<QString> lines;
    columnNames.resize(columns);
    if (headerRow) {
        if (rowNameColumn)
            cornerCell = header.field(0);
        // The vector already has its final size, so each iteration assigns one element of its own
        // and no lock is needed.
        const auto count = static_cast<std::int64_t>(columns);
#pragma omp parallel for schedule(static)
        for (std::int64_t j = 0; j < count; ++j)
            columnNames[static_cast<std::size_t>(j)] =
                header.field(static_cast<std::size_t>(j) + skipped);
        for (std::string& name : columnNames)
            cleanColumnName(name);
    } else {
        makeIndexedNames(columnNames, "VAR");
        // An empty line is never a data line, also when it is the first.
        if (!firstLine.isEmpty())
            lines.push_back(firstLine);
    }

    std::cout << std::endl;
    while (!stream.atEnd()) {
        QString line = stream.readLine();
        if (!line.isEmpty())
            lines.push_back(std::move(line));
    }
    std::cout << std::endl;

    // Empty lines were dropped while reading, so row i is the i-th non-empty line and not a
    // position in the file.
    const std::uint64_t rows = lines.size();
    rowNames.resize(rows);
    if (!rowNameColumn)
        makeIndexedNames(rowNames, "");

    // Dividing the limit keeps the check itself from wrapping, and the test for 0 columns guards
    // the division. With a 32-bit size and 4-byte cells, 1000 columns allow 1073741 rows.
    if (columns != 0 && rows > std::numeric_limits<std::size_t>::max() / sizeof(Cell) / columns) {
        fail("table too large");
        return nullptr;
    }
    // Float cells start uninitialised, so the two inner loops below must between them write every
    // cell.
    std::unique_ptr<Cell[]> cells(new (std::nothrow) Cell[rows * columns]);
    if (!cells) {
        fail("not enough memory");
        return nullptr;
    }
    // The counts change only once the memory is there; a read that fails earlier leaves them as
    // they were, though the names may already be replaced.
    rowCount = rows;
    columnCount = columns;

    // This counts the lines of all threads and serves only the progress text, so relaxed order is
    // enough. The plain counter below is touched by thread 0 alone.
    std::atomic<std::uint64_t> finished{0};
    std::uint64_t finishedByThread0 = 0;
    const auto rowTotal = static_cast<std::int64_t>(rows);
    Cell* const out = cells.get();
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t r = 0; r < rowTotal; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const QByteArray utf8 = lines[i].toUtf8();
        // Drops the line's text once it is converted, so text and cells are not both held in full.
        lines[i] = QString();
        CsvLineTokenizer tokenizer(std::string(utf8.constData(), std::size_t(utf8.size())));
        tokenizer.tokenize(separator, firstFieldCount);

        if (rowNameColumn)
            rowNames[i] = tokenizer.field(0);
        const std::size_t present = tokenizer.fieldCount() - skipped;
        // Fields beyond the width are ignored and missing ones filled: with 2 columns, a line
        // holding one value sets cell 0 from it and cell 1 to the default.
        const std::size_t used = std::min<std::size_t>(present, columns);
        // Cell j of line i lives at i * columns + j, or at j * rows + i when transposed.
        const std::size_t base = transpose ? i : i * columns;
        const std::size_t step = transpose ? rows : 1;
        for (std::size_t j = 0; j < used; ++j)
            out[base + j * step] = convert(tokenizer.field(j + skipped));
        for (std::size_t j = used; j < columns; ++j)
            out[base + j * step] = Cell();

        const std::uint64_t total = finished.fetch_add(1, std::memory_order_relaxed) + 1;
        if (omp_get_thread_num() == 0 && ++finishedByThread0 % kProgressInterval == 0)
            std::cout << "converted " << total << " rows out of " << rows << std::endl;
    }

    if (transpose) {
        std::swap(rowNames, columnNames);
        std::swap(rowCount, columnCount);
        cornerCell = reverseBackslashParts(cornerCell);
    }
    return cells;
}
