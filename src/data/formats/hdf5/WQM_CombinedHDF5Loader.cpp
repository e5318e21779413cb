/*
 * Loads several HDF5 files onto one combined gene list, either as one matrix per file or as a
 * single matrix with the files' cells stacked in path order. read() collects the names of every
 * file, combines the genes and allocates the matrices before it reads a value, because storing a
 * value needs both its file's column map and an existing row. Values and metadata then follow file
 * by file. The results stay staged in m_entries until registerInto() offers them to the manager.
 * When read() fails, the staged data is dropped and a failure kind and message remain.
 */
#include "data/formats/hdf5/WQM_CombinedHDF5Loader.h"

#include "data/formats/fcs/FcsError.h"
#include "data/formats/hdf5/Hdf5Readers.h"
#include "data/manager/WQM_DataManager.h"
#include "data/model/Bfloat16.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"
#include "data/progress/ProgressReporter.h"
#include "data/util/ParallelExceptionCarrier.h"

#include <QFile>
#include <QFileInfo>

#include <iostream>
#include <limits>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace {

using Container = WQM_HybridNonSparseDataContainer;

// The message travels as a std::exception to the handlers in read(), where refuse() puts it behind
// the file's path.
[[noreturn]] void fail(const char* message)
{
    throw std::out_of_range(message);
}

// Damaged name lists must not size a matrix beyond the machine before anything is stored.
void checkMatricesFit(uint64_t cells, uint64_t columns)
{
    // sysconf returns -1 when it cannot tell; the limit is then unknown and the check is skipped.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0 || columns == 0)
        return;
    const uint64_t physical = uint64_t(pages) * uint64_t(pageSize);
    // Counts two bytes per value plus the row object: 20000 columns cost 40000 bytes and one Row
    // per cell. The limit is divided by this instead of multiplying it by the cell count, since
    // that product could overflow for a damaged file.
    const uint64_t rowBytes = columns * sizeof(uint16_t) + sizeof(Container::Row);
    if (cells > physical / rowBytes)
        fail("problem reading barcodes and genes: the matrices do not fit in memory!");
}

// One value as the container stores it after the transform; 0 stays 0 under every transform.
// Nothing is allocated: it runs for every value inside a parallel loop.
float transformed(float value, const ValueTransform& transform)
{
    // The value passes through the 16-bit form and is widened again, so the caller gets it already
    // rounded to that precision.
    uint16_t stored = 0;
    transformValue(&stored, 1, 0, value, transform);
    return bfloat16ToFloat(stored);
}

} // namespace

WQM_CombinedHDF5Loader::WQM_CombinedHDF5Loader() = default;
WQM_CombinedHDF5Loader::~WQM_CombinedHDF5Loader() = default;

// Leaves m_failure, m_error and m_datasetKind untouched, so callers that report a failure clear
// first and set those afterwards.
void WQM_CombinedHDF5Loader::clear()
{
    m_files.clear();
    m_genes = CombinedGeneList();
    m_entries.clear();
    m_categories.clear();
    m_kindCategoriesReady = false;
}

// The barcode list defines the number of rows, so it has to stay in the InputFile until the values
// are read.
uint64_t WQM_CombinedHDF5Loader::cellCount(size_t file) const
{
    return uint64_t(m_files[file].barcodes.size());
}

// Opens one file and fills its name lists. The file and group handles stay open in `file` because
// readValues() goes on reading through them.
void WQM_CombinedHDF5Loader::readNames(InputFile& file)
{
    file.file = H5::H5File(QFile::encodeName(file.path).constData(), H5F_ACC_RDONLY);
    // Without a data group the file has no cells to contribute; an empty intersection or a
    // silently missing species would follow, so it fails like the single-file reader.
    if (file.file.getNumObjs() == 0 || file.file.getObjTypeByIdx(0) != H5G_GROUP)
        fail("the file holds no data group at its root!");
    // Only the first object at the root is used; further groups are ignored.
    file.group = file.file.openGroup(objectNameByIndex(file.file, 0));

    // The header's event count is an int32_t, so a list that reaches its maximum is refused here,
    // before the count is narrowed in createEntries().
    if (!readStringDataSetHDF5(file.group, "barcodes", file.barcodes, true) ||
        file.barcodes.size() >= std::numeric_limits<int32_t>::max())
        fail("problem reading barcodes!");
    GeneListInput& genes = file.genes;
    // Both spellings of the data set are accepted, and "genes" wins when both can be read.
    if (!readStringDataSetHDF5(file.group, "genes", genes.genes, true) &&
        !readStringDataSetHDF5(file.group, "gene", genes.genes, true))
        fail("problem reading genes!");
    // Separate names are optional and default to the gene list itself, in which case the length
    // check below holds trivially.
    if (!readStringDataSetHDF5(file.group, "gene_names", genes.geneNames, true))
        genes.geneNames = genes.genes;
    if (!readStringDataSetHDF5(file.group, "gene_anno", genes.annotations, true))
        genes.annotations.clear();
    // Names and genes are paired by position, so lists of different length cannot be matched.
    if (genes.geneNames.size() != genes.genes.size())
        fail("problem reading gene_names!");
    genes.baseName = file.baseName;
}

// Builds the headers and allocates the matrices, still without values. Needs m_genes to be
// combined and the barcodes of all files to be read.
void WQM_CombinedHDF5Loader::createEntries(bool singleDataset)
{
    const uint32_t columns = uint32_t(m_genes.columnCount());
    auto fillHeader = [&](WQM_FileHeader& header, const QString& path, uint64_t cells) {
        header.setFileName(path);
        auto& dimensions = header.dimensions();
        dimensions.resize(columns);
        for (uint32_t c = 0; c < columns; ++c) {
            WQM_DimensionInfo& dimension = dimensions[c];
            dimension.longName = m_genes.geneNames[int(c)];
            dimension.shortName = m_genes.genes[int(c)];
            dimension.annotation = m_genes.annotations[int(c)];
            dimension.range = 1;
            dimension.bits = 32;
            dimension.scale = 0.0;
        }
        header.setDataType(QStringLiteral("F"));
        // The narrowing loses nothing: readNames() bounds each file's count, and the single-entry
        // branch bounds the sum.
        header.setEventCount(int32_t(cells), false);
    };

    if (singleDataset) {
        uint64_t total = 0;
        for (size_t t = 0; t < m_files.size(); ++t)
            total += cellCount(t);
        // Files that each passed the limit can exceed it together: two files of 1.5 billion cells
        // make 3 billion, more than an int32_t holds.
        if (total >= uint64_t(std::numeric_limits<int32_t>::max()))
            fail("problem reading barcodes!");
        StagedEntry staged;
        staged.header = std::make_unique<WQM_FileHeader>();
        auto container = std::make_shared<Container>();
        container->resize(total, columns);
        // The entry keeps a plain pointer to the header while `staged` owns it. Moving `staged`
        // into m_entries moves the owner but not the header, so the pointer stays valid. The
        // combined entry carries the path of the first file.
        staged.entry = WQM_FileEntry(m_files[0].path, staged.header.get(), container);
        fillHeader(*staged.header, m_files[0].path, total);
        QStringList& names = staged.header->itemNames();
        names.clear();
        // Appended in m_files order, the same order in which read() advances its row offset, so
        // that name i belongs to row i.
        for (const InputFile& file : m_files)
            names += file.barcodes;
        m_entries.push_back(std::move(staged));
        return;
    }

    ProgressRun run(ProgressReporter::instance(), m_files.size() + 1,
                    QStringLiteral("Initializing "));
    ProgressReporter* progress = run.reporter();
    progress->setItemDone(0);
    m_entries.resize(m_files.size());
    // One file after the other: allocating the rows is the cost here, and the container spreads
    // that over every thread itself, where a loop over three files would use three.
    for (size_t t = 0; t < m_files.size(); ++t) {
        const InputFile& file = m_files[t];
        StagedEntry& staged = m_entries[t];
        staged.header = std::make_unique<WQM_FileHeader>();
        auto container = std::make_shared<Container>();
        container->resize(cellCount(t), columns);
        staged.entry = WQM_FileEntry(file.path, staged.header.get(), container);
        fillHeader(*staged.header, file.path, cellCount(t));
        staged.header->itemNames() = file.barcodes;
        progress->setItemDone(uint64_t(t) + 1);
    }
}

// Stores the values of one file, starting at row `rowOffset` of its matrix. The layout is
// compressed by rows: the entries of cell r are indptr[r] up to but not including indptr[r + 1].
// With indptr 0, 2, 2, 5, cell 0 owns entries 0 and 1, cell 1 has none and cell 2 owns 2 to 4.
void WQM_CombinedHDF5Loader::readValues(InputFile& file, uint64_t rowOffset,
                                        const ValueTransform& transform)
{
    // The position comes from the address, so `file` must be an element of m_files and not a copy.
    const size_t t = size_t(&file - m_files.data());
    // A single entry takes the rows of all files; otherwise entry t belongs to file t.
    Container& container = *m_entries[m_entries.size() == 1 ? 0 : t].entry.container();
    const std::vector<int32_t>& map = m_genes.columnMaps[t];
    const uint64_t cells = cellCount(t);

    std::vector<uint32_t> indptr;
    if (!readDataSetHDF5(file.group, "indptr", indptr, H5::PredType::NATIVE_UINT32)) {
        readDenseValues(file, rowOffset, transform);
        return;
    }
    if (indptr.size() < cells + 1)
        fail("problem reading indptr!");
    // Once the bounds are known not to decrease, indptr[cells] is the largest of them. Comparing
    // the lengths of the indices and values with it then covers every k the parallel loop visits.
    for (uint64_t r = 0; r < cells; ++r)
        if (indptr[r] > indptr[r + 1])
            fail("problem reading indptr!");
    std::vector<uint32_t> indices;
    if (!readDataSetHDF5(file.group, "indices", indices, H5::PredType::NATIVE_UINT32))
        fail("problem reading indices!");
    // "data16" stays in its 16 bits: each value is widened as it is stored.
    std::vector<uint16_t> patterns;
    std::vector<float> floats;
    // "data16" takes precedence; "data" is read only when it is absent.
    const bool bfloat16 = file.group.nameExists("data16");
    if (bfloat16 ? !readDataSetHDF5(file.group, "data16", patterns, H5::PredType::NATIVE_UINT16)
                 : !readDataSetHDF5(file.group, "data", floats, H5::PredType::NATIVE_FLOAT))
        fail("problem reading values!");
    if (indices.size() < indptr[cells])
        fail("problem reading indices!");
    if ((bfloat16 ? patterns.size() : floats.size()) < indptr[cells])
        fail("problem reading values!");

    ProgressRun run(ProgressReporter::instance(), cells,
                    QStringLiteral("Loading ") + file.baseName + QStringLiteral(" data "), false);
    ProgressReporter* progress = run.reporter();
    // An exception must not leave an OpenMP region, so each cell's work runs through the carrier,
    // and rethrow() raises the error after the threads have joined and the progress run has ended.
    ParallelExceptionCarrier carrier;
    const int64_t n = int64_t(cells);
#pragma omp parallel
    {
        // Declared inside the parallel region so that each thread has its own pair; clear() keeps
        // their capacity from cell to cell.
        std::vector<uint32_t> rowColumns;
        std::vector<float> rowValues;
#pragma omp for schedule(static)
        for (int64_t cell = 0; cell < n; ++cell) {
            carrier.run([&] {
                const uint64_t row = rowOffset + uint64_t(cell);
                rowColumns.clear();
                rowValues.clear();
                for (uint64_t k = indptr[size_t(cell)]; k < indptr[size_t(cell) + 1]; ++k) {
                    // The index comes from the file, so it is checked before it is used on the
                    // map.
                    if (indices[k] >= map.size())
                        fail("problem reading indices!");
                    // Translates the file's gene index into a combined column, negative for a gene
                    // that was dropped. With a map of 2, -1, 0, index 0 goes to column 2, index 1
                    // is skipped and index 2 goes to column 0.
                    const int32_t column = map[indices[k]];
                    if (column < 0)
                        continue;
                    const float value = bfloat16 ? bfloat16ToFloat(patterns[k]) : floats[k];
                    // Without a transform a value is stored as it is.
                    if (transform.type == ValueTransform::None) {
                        container.set(row, uint32_t(column), value);
                    } else {
                        rowColumns.push_back(uint32_t(column));
                        rowValues.push_back(value);
                    }
                }
                // With a transform the cell's kept values are handed over together as one row,
                // even when there are none.
                if (transform.type != ValueTransform::None)
                    container.addRow(row, rowColumns, rowValues, transform);
            });
            progress->setItemDone(uint64_t(cell));
        }
    }
    run.finish();
    carrier.rethrow();
}

// A file without "indptr" may hold one data set per gene under "column" (named by the gene's
// index), one value per cell; a file with neither keeps its cells, all values zero.
void WQM_CombinedHDF5Loader::readDenseValues(InputFile& file, uint64_t rowOffset,
                                             const ValueTransform& transform)
{
    const size_t t = size_t(&file - m_files.data());
    Container& container = *m_entries[m_entries.size() == 1 ? 0 : t].entry.container();
    const std::vector<int32_t>& map = m_genes.columnMaps[t];
    const uint64_t cells = cellCount(t);
    if (!file.group.nameExists("column") || file.group.childObjType("column") != H5O_TYPE_GROUP)
        return;
    H5::Group columns = file.group.openGroup("column");
    // One member is expected for each gene of this file, dropped ones included. Only the number is
    // compared, so a gene whose index is not among the names is skipped in the loop below.
    if (columns.getNumObjs() != map.size())
        fail("problem reading columns!");
    std::vector<float> values;
    std::vector<int32_t> integers;
    for (size_t j = 0; j < map.size(); ++j) {
        H5::DataSet dataSet;
        hsize_t extent = 0;
        // The map is tested first, so data sets of dropped genes are not even opened.
        if (map[j] < 0 || !openOneDimensionalDataSet(columns, std::to_string(j), dataSet, extent))
            continue; // a dropped gene or a missing column
        if (extent != cells)
            fail("problem reading rows!");
        if (cells == 0)
            continue;
        if (dataSet.getTypeClass() == H5T_FLOAT) {
            values.resize(cells);
            dataSet.read(values.data(), H5::PredType::NATIVE_FLOAT);
        } else {
            // Anything that is not floating point is read as 32-bit integers and then widened to
            // float.
            integers.resize(cells);
            dataSet.read(integers.data(), H5::PredType::STD_I32LE);
            values.assign(integers.begin(), integers.end());
        }
        const uint32_t column = uint32_t(map[j]);
        const int64_t n = int64_t(cells);
        // Genes are handled one after the other and only the cells are split among threads, so no
        // two threads write the same row. Below 32768 cells the loop stays on one thread.
        ParallelExceptionCarrier carrier;
#pragma omp parallel for schedule(static) if (n >= (1 << 15))
        for (int64_t cell = 0; cell < n; ++cell) {
            carrier.run([&] {
                const float value = values[size_t(cell)];
                // Zeros need no write, because they stay zero under every transform and that is
                // what an untouched cell holds.
                if (value != 0.0f)
                    container.set(rowOffset + uint64_t(cell), column,
                                  transformed(value, transform));
            });
        }
        carrier.rethrow();
    }
}

// Starts from a cleared state, so results of an earlier read that were not registered are lost.
// Returns FcsNoError with the entries staged, or another code with m_failure and m_error set.
int WQM_CombinedHDF5Loader::read(const QStringList& paths, int32_t mode, ValueTransform transform,
                                 bool singleDataset, int32_t datasetKind,
                                 std::vector<MetaDataCategory> categories)
{
    clear();
    m_failure = Failure::None;
    m_error.clear();
    m_datasetKind = datasetKind;
    m_categories = std::move(categories);
    if (paths.isEmpty()) {
        m_failure = Failure::FileUnreadable;
        m_error = QStringLiteral("No files to load");
        return FcsUnknownError;
    }

    // Tells the handlers below which path to name. Being a local copy, it survives the clear() in
    // refuse(), which destroys the paths held in m_files.
    QString current;
    try {
        // Stops HDF5 from printing its own error stack; errors are reported through the exceptions
        // caught below.
        H5::Exception::dontPrint();
        H5::H5Library::open();
        // Sized once up front, as readValues() relies on the elements' addresses.
        m_files.resize(size_t(paths.size()));
        for (int t = 0; t < paths.size(); ++t) {
            InputFile& file = m_files[size_t(t)];
            file.path = current = paths[t];
            // Keeps the part before the first dot: "a.b.h5" becomes "a".
            file.baseName = QFileInfo(file.path).fileName().section(QLatin1Char('.'), 0, 0);
            readNames(file);
        }
        current.clear();

        std::vector<GeneListInput> inputs;
        uint64_t totalCells = 0;
        for (InputFile& file : m_files) {
            // Only the gene lists are moved out; the barcodes are still needed for the row counts
            // and item names.
            inputs.push_back(std::move(file.genes));
            totalCells += uint64_t(file.barcodes.size());
        }
        // A failed exact match is reported as its own kind, since the user can choose another
        // mode; under any other mode, failure is reported as an unknown mode.
        if (!combineGeneLists(inputs, mode, m_genes)) {
            clear();
            if (mode == CombinedGeneList::ExactMatch) {
                m_failure = Failure::GenesDontMatch;
                m_error = QStringLiteral("The gene names don't match exactly, choose either "
                                         "intersection or union to combine the files");
                return FcsFilesDiffer;
            }
            m_failure = Failure::FileUnreadable;
            m_error = QStringLiteral("Unknown way to combine genes: ") + QString::number(mode);
            return FcsUnknownError;
        }
        std::cout << "nr of columns = " << m_genes.columnCount() << std::endl;

        // The matrices are made for all files at once.
        current = paths.join(QStringLiteral(", "));
        checkMatricesFit(totalCells, uint64_t(m_genes.columnCount()));
        createEntries(singleDataset);

        uint64_t rowOffset = 0;
        // The offset matters only for a single data set: after a first file of 100 cells, the
        // second starts at row 100 there, but at row 0 of its own matrix otherwise.
        for (InputFile& file : m_files) {
            current = file.path;
            readValues(file, singleDataset ? rowOffset : 0, transform);
            readMetaData(file);
            rowOffset += uint64_t(file.barcodes.size());
        }
        current.clear();
        fillMissingMetaData();
        if (singleDataset)
            mergeMetaDataForSingleEntry();
        // Dimensions and item names were filled in directly through the header's references, so
        // its name lists are rebuilt once everything is in place.
        for (StagedEntry& staged : m_entries)
            staged.header->rebuildNameLists();
        m_files.clear(); // closes the files
        return FcsNoError;
    } catch (const H5::FileIException&) {
        // This type derives from H5::Exception and so has to be caught before it; the message then
        // gives the path alone.
        return refuse(current, nullptr);
    } catch (const H5::Exception& e) {
        // H5::Exception does not derive from std::exception, so it needs a handler of its own.
        return refuse(current, e.getCDetailMsg());
    } catch (const std::bad_alloc&) {
        return refuse(current, "not enough memory");
    } catch (const std::exception& e) {
        return refuse(current, e.what());
    } catch (...) {
        return refuse(current, "unknown exception");
    }
}

// Common end of every caught failure in read(). It is noexcept, so each step that may allocate
// sits in its own try block.
int WQM_CombinedHDF5Loader::refuse(const QString& path, const char* reason) noexcept
{
    // When memory ran out, the open files and what was read of them hold it: the message needs
    // them gone first.
    clear();
    // Makes HDF5 give back the memory on its internal free lists, which closing the files alone
    // does not do.
    H5garbage_collect();
    m_failure = Failure::FileUnreadable;
    try {
        QString message = QStringLiteral("Error Reading File ") + path;
        if (reason)
            message += QStringLiteral(": ") + QString::fromUtf8(reason);
        m_error = std::move(message);
    } catch (...) {
        // A QStringLiteral lives in static data, so this assignment works without allocating.
        m_error = QStringLiteral("Error Reading File: not enough memory to say which");
    }
    try {
        std::cout << m_error.toStdString() << std::endl;
    } catch (...) {
        // Standard output is a courtesy; the caller shows errorMessage().
    }
    return FcsVersion1NotSupported;
}

// Hands the categories and the staged entries to the manager and leaves the loader empty of both.
// A refused entry does not stop the later ones: if the second of three fails, the third is still
// offered, and the first error code is returned.
int WQM_CombinedHDF5Loader::registerInto(WQM_DataManager& manager)
{
    // The manager's list gets at least this one placeholder category.
    if (m_categories.empty()) {
        m_categories.emplace_back();
        m_categories[0].name = QStringLiteral("<Select Meta-Data>");
    }
    manager.metaData = std::move(m_categories);
    m_categories.clear();
    int result = FcsNoError;
    for (StagedEntry& staged : m_entries) {
        const int code = manager.addLoadedFile(staged.entry);
        // Ownership passes only on success; the header of a refused entry is still held by its
        // unique_ptr and is deleted when m_entries is cleared.
        if (code == FcsNoError)
            staged.header.release(); // the manager owns it now
        else if (result == FcsNoError)
            result = code;
    }
    m_entries.clear();
    m_genes = CombinedGeneList();
    return result;
}
