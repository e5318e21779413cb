/*
 * Builds the CSV targets: the table reader under every option set, a full data load beside sound
 * companion tables, the same load with damaged companions, and the float matrix reader. Each run
 * writes its input into the workspace, reads it back through the code under test and turns the
 * result into an outcome. Beyond faults that end the process, the runs check that names, headers
 * and cells agree on their sizes, and report a mismatch as a finding. The two load targets share
 * loadData, which picks its options by the iteration.
 */
#include "FuzzTargets.h"

#include "data/formats/csv/CsvFloatMatrix.h"
#include "data/formats/csv/WQM_CsvTable.h"
#include "data/manager/WQM_DataManager.h"

#include <string>

namespace {

// The option sets the callers read tables with: data files (as they are and transposed, numbers),
// companion tables, annotations and linked meta-data (texts), meta-data files (texts, transposed)
// and linked samples (texts, no header row).
struct TableOptions
{
    bool headerRow, rowNameColumn, transpose, numbers;
};
// The last set reads numbers with row names but no header row, a mix that the uses listed above do
// not include.
constexpr TableOptions kTableOptions[] = {
    {true, true, false, true},  {true, true, true, true},     {true, false, false, false},
    {true, false, true, false}, {false, false, false, false}, {false, true, false, true},
};

template <class Cell>
bool describesTable(const WQM_CsvTable& table, const std::unique_ptr<Cell[]>& cells)
{
    // Null cells mean the reader refused the input, so there is nothing to compare. Otherwise a
    // table of 3 rows and 2 columns needs exactly 3 row names and 2 column names, even when the
    // options say that the file holds none.
    return !cells || (table.rowNames.size() == table.rowCount &&
                      table.columnNames.size() == table.columnCount);
}

FuzzOutcome runTable(const QByteArray& input, const QDir& workspace, uint64_t)
{
    const QString path = writeInput(workspace, QStringLiteral("table.csv"), input);
    bool anyRead = false;
    for (const TableOptions& options : kTableOptions) {
        // A fresh table for each set, so that names and counts from one read cannot hide a
        // mismatch in the next.
        WQM_CsvTable table;
        table.path = path;
        table.headerRow = options.headerRow;
        table.rowNameColumn = options.rowNameColumn;
        table.transpose = options.transpose;
        bool described = true;
        if (options.numbers) {
            const std::unique_ptr<float[]> cells = table.readFloats();
            described = describesTable(table, cells);
            anyRead = anyRead || cells;
        } else {
            const std::unique_ptr<std::string[]> cells = table.readStrings();
            described = describesTable(table, cells);
            anyRead = anyRead || cells;
        }
        if (!described)
            return {FuzzOutcome::Finding, "the names do not describe the table"};
    }
    // One successful read is enough: the sets contradict each other, so a good file need not suit
    // them all.
    return {anyRead ? FuzzOutcome::Accepted : FuzzOutcome::Rejected, ""};
}

// A CSV data file whose corner cell names the companion tables' key columns.
const char kDataFile[] = "gene_id\\sample_id,s1,s2,s3\n"
                         "g1,1,0,2.5\n"
                         "g2,0,3,0\n"
                         "g3,7,0,1\n";
// The keys s1 to s3 match the columns of kDataFile, and the quoted comma in the last row has to
// stay inside one field.
const char kCellsTable[] = "sample_id,broad_class,subclass\n"
                           "s1,Neuron,L2/3 IT\n"
                           "s2,Glia,Astro\n"
                           "s3,\"Neuron, inhibitory\",Sst\n";
const char kGenesTable[] = "gene_id,gene_symbol\n"
                           "g1,Gad1\n"
                           "g2,Slc17a7\n"
                           "g3,Mbp\n";

// Transposition, transform and counts per million, each with its own storing path.
struct DataOptions
{
    int transpose;
    ValueTransform transform;
    int countsPerMillion;
};
const DataOptions kDataOptions[] = {
    {0, {}, 0},
    {1, {}, 0},
    {0, {ValueTransform::Asinh, 5.0}, 1},
    {1, {ValueTransform::Log2PlusOne, 0.0}, 0},
};

FuzzOutcome loadData(const QString& path, uint64_t iteration)
{
    // Iteration 7 takes entry 3, transposed with Log2PlusOne. A target's variant count has to
    // match the entries it reaches, or a replay by variant number would load with other options
    // than the failing run.
    const DataOptions& options = kDataOptions[iteration % 4];
    WQM_DataManager manager;
    const int code =
        manager.loadCsvFile(path, options.transpose, options.transform, options.countsPerMillion);
    if (code != FcsNoError)
        return {FuzzOutcome::Rejected, "refused by the data manager"};
    // Reached only after a successful load. Rows must agree in three places: the header's event
    // count, its item names and the container; columns in two.
    const WQM_FileHeader& header = *manager.files.at(0).header();
    const auto& container = *manager.files.at(0).container();
    if (uint64_t(header.eventCount()) != container.rowCount() ||
        header.dimensions().size() != container.columnCount() ||
        uint64_t(header.itemNames().size()) != container.rowCount())
        return {FuzzOutcome::Finding, "the header does not describe the container"};
    return {FuzzOutcome::Accepted, ""};
}

FuzzOutcome runData(const QByteArray& input, const QDir& workspace, uint64_t iteration)
{
    // Both companions are in place before the load starts, since loadData is given only the path
    // of the data file.
    writeInput(workspace, QStringLiteral("columns-cells.csv"), kCellsTable);
    writeInput(workspace, QStringLiteral("rows-genes.csv"), kGenesTable);
    return loadData(writeInput(workspace, QStringLiteral("data.csv"), input), iteration);
}

FuzzOutcome runCompanion(const QByteArray& input, const QDir& workspace, uint64_t iteration)
{
    writeInput(workspace, QStringLiteral("columns-cells.csv"), input);
    writeInput(workspace, QStringLiteral("rows-genes.csv"), input);
    // The remainder by 2 limits this target to the first two entries, plain and transposed without
    // a transform, in line with its 2 variants.
    return loadData(writeInput(workspace, QStringLiteral("data.csv"), kDataFile), iteration % 2);
}

FuzzOutcome runFloatMatrix(const QByteArray& input, const QDir& workspace, uint64_t)
{
    const QString path = writeInput(workspace, QStringLiteral("profiles.csv"), input);
    const QList<QStringList> rows = parseCsvFile(path);
    const std::vector<std::vector<float>> matrix = readCsvFloatMatrix(path);
    // Each row is measured against the first. An empty matrix skips the loop, so front() is not
    // called on it, and counts as rejected below.
    for (const auto& row : matrix)
        if (row.size() != matrix.front().size())
            return {FuzzOutcome::Finding, "rows of unequal length"};
    return {matrix.empty() ? FuzzOutcome::Rejected : FuzzOutcome::Accepted, ""};
}

} // namespace

std::vector<FuzzTarget> csvFuzzTargets()
{
    return {
        makeFuzzTarget("csv-table", true, ".csv", 1, runTable),
        makeFuzzTarget("csv-data", true, ".csv", 4, runData),
        makeFuzzTarget("csv-companion", true, ".csv", 2, runCompanion),
        makeFuzzTarget("csv-float-matrix", true, ".csv", 1, runFloatMatrix),
    };
}
