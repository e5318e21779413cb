/*
 * Writes a generated cell-by-gene matrix with its names and meta data into an HDF5 file. The
 * matrix is made in blocks of cells: generateBlock fills per-row buffers in parallel, then the
 * calling thread writes them. writeSparse appends the rows to growing data sets, while writeDense
 * turns each block around into one data set per gene. The writeSingleCellFile overloads all end in
 * the last one, which checks the meta data before it touches the file and deletes a file it could
 * not finish.
 */
#include "SingleCellGenerator.h"

#include "DeterministicRandom.h"
#include "data/model/Bfloat16.h"

#include <H5Cpp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace scgen {

namespace {

// Rows generated per block: enough work for every thread, little enough memory for 50,000 x
// 20,000 at 10 % density (a block holds about four million values).
constexpr double kValuesPerBlock = 4.0 * 1024 * 1024;
// Dense blocks hold genes x block cells 32-bit counts.
constexpr double kDenseEntriesPerBlock = 32.0 * 1024 * 1024;
// 131,072 elements, which is 512 KiB of 32-bit values before compression.
constexpr hsize_t kMaxChunk = 1u << 17;

// Creation properties of every data set: without modification times, so that the same options
// give the same file, byte for byte.
H5::DSetCreatPropList creationProperties()
{
    H5::DSetCreatPropList properties;
    H5Pset_obj_track_times(properties.getId(), 0);
    return properties;
}

void writeStrings(H5::Group& group, const std::string& name,
                  const std::vector<std::string>& strings, StringKind kind)
{
    const hsize_t count = strings.size();
    H5::DataSpace space(1, &count);
    if (kind == StringKind::VariableLength) {
        H5::StrType type(H5::PredType::C_S1, H5T_VARIABLE);
        // HDF5 takes an array of C string pointers for this type. They point into strings, which
        // therefore has to stay unchanged until the write is done.
        std::vector<const char*> pointers(strings.size());
        for (std::size_t i = 0; i < strings.size(); ++i)
            pointers[i] = strings[i].c_str();
        H5::DataSet set = group.createDataSet(name, type, space, creationProperties());
        set.write(pointers.data(), type);
        return;
    }
    // Cells as wide as the longest string: that one has no terminator, the others are
    // NUL-padded, as the viewer's own writer does it.
    std::size_t width = 1;
    // Starting from 1 covers an empty list and a list of empty strings, since HDF5 has no string
    // type of size 0.
    for (const std::string& s : strings)
        width = std::max(width, s.size());
    // One block with a fixed stride: "ab" and "cde" give width 3 and the bytes a, b, NUL, c, d, e.
    std::vector<char> buffer(strings.size() * width, '\0');
    for (std::size_t i = 0; i < strings.size(); ++i)
        std::memcpy(buffer.data() + i * width, strings[i].data(), strings[i].size());
    H5::StrType type(H5::PredType::C_S1, width);
    H5::DataSet set = group.createDataSet(name, type, space, creationProperties());
    set.write(buffer.data(), type);
}

template <typename T>
void writeNumbers(H5::Group& group, const std::string& name, const std::vector<T>& values,
                  const H5::PredType& type)
{
    // The same type describes both the file and the memory, so the caller has to pass the one that
    // matches T; nothing here checks it.
    const hsize_t count = values.size();
    H5::DataSpace space(1, &count);
    H5::DataSet set = group.createDataSet(name, type, space, creationProperties());
    set.write(values.data(), type);
}

// A 1-D chunked data set that grows as blocks of rows arrive, so that the whole matrix never
// has to be in memory.
class GrowingDataSet
{
public:
    GrowingDataSet(H5::Group& group, const std::string& name, const H5::PredType& type,
                   hsize_t chunk, int deflateLevel)
        : m_type(type)
    {
        // Starts empty with no upper limit. HDF5 allows such a data set only with a chunked
        // layout, so the chunk size below is required even without compression.
        const hsize_t initial = 0, unlimited = H5S_UNLIMITED;
        H5::DataSpace space(1, &initial, &unlimited);
        H5::DSetCreatPropList properties = creationProperties();
        properties.setChunk(1, &chunk);
        if (deflateLevel > 0)
            properties.setDeflate(deflateLevel);
        m_set = group.createDataSet(name, type, space, properties);
    }

    // The data must hold count elements of m_type.
    void append(const void* data, hsize_t count)
    {
        if (count == 0)
            return;
        // Extends first and fetches the file space afterwards, because a space taken earlier would
        // still have the old size. With 5 elements stored and 3 arriving, the set grows to 8 and
        // the selection covers elements 5 to 7.
        const hsize_t newSize = m_size + count;
        m_set.extend(&newSize);
        H5::DataSpace fileSpace = m_set.getSpace();
        fileSpace.selectHyperslab(H5S_SELECT_SET, &count, &m_size);
        H5::DataSpace memorySpace(1, &count);
        m_set.write(data, m_type, memorySpace, fileSpace);
        // Updated last, as m_size is the offset of the selection above and of the next append.
        m_size = newSize;
    }

private:
    H5::DataSet m_set;
    H5::PredType m_type;
    hsize_t m_size = 0;
};

// Generates rows [first, first + count) in parallel into per-row buffers. HDF5 is not called
// here: the library is not thread-safe.
void generateBlock(const SingleCellModel& model, std::uint32_t first, std::uint32_t count,
                   int threads, std::vector<std::vector<std::uint32_t>>& genes,
                   std::vector<std::vector<float>>& values)
{
    // An exception must not leave an OpenMP loop, so it is kept here and thrown again after the
    // loop. If several rows fail, the one stored last is reported.
    std::exception_ptr failure;
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 4) num_threads(threads)
#endif
    // Row i touches only genes[i] and values[i], so the threads need no lock for the results. Both
    // vectors need at least count entries; entries beyond count keep rows of an earlier block, so
    // callers must stop at count.
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(count); ++i) {
        try {
            model.generateRow(first + static_cast<std::uint32_t>(i), genes[i], values[i]);
        } catch (...) {
#ifdef _OPENMP
#pragma omp critical(scgen_failure)
#endif
            failure = std::current_exception();
        }
    }
    (void)threads;
    if (failure)
        std::rethrow_exception(failure);
}

std::uint32_t blockSize(double entriesPerCell, double budget, std::uint32_t cells,
                        std::uint32_t minimum)
{
    // Divides the budget by the entries of one cell, taken as at least 1 so that a very sparse
    // matrix does not divide by almost nothing. With 2,000 entries per cell, kValuesPerBlock gives
    // 2,097 rows.
    const double rows = budget / std::max(1.0, entriesPerCell);
    // The minimum is applied first and the cell count second, so a small data set gets one block
    // of just its size. The last line keeps the result at 1 or more, since a block of 0 would
    // never advance the callers' loops.
    const double clamped = std::min<double>(cells, std::max<double>(minimum, rows));
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(clamped));
}

std::uint64_t writeSparse(H5::Group& group, const SingleCellModel& model,
                          const SingleCellOptions& options, int threads)
{
    const std::uint32_t cells = model.cellCount();
    const std::uint32_t genes = model.geneCount();
    const double perCell = genes * options.density;
    // Aims at the expected number of stored values, so a small matrix does not get a huge chunk.
    // The result lies between 1 and kMaxChunk.
    const hsize_t chunk =
        std::max<hsize_t>(1, std::min<hsize_t>(kMaxChunk, static_cast<hsize_t>(perCell * cells)));
    // 16-bit indices whenever every gene index fits, as the viewer's writer decides it.
    const bool narrowIndices = genes < 65535;
    // Each flag is off for just one storage kind, so at least one data set is written, and any
    // third kind writes both.
    const bool writeBfloat = options.values != ValueStorage::Float;
    const bool writeFloat = options.values != ValueStorage::BFloat16;

    // Row i occupies the entries from indptr[i] up to, but not including, indptr[i + 1]. Rows with
    // 3, 0 and 2 values give 0, 3, 3, 5. The sum is formed in size_t so that the extra entry
    // cannot wrap around.
    std::vector<std::uint64_t> indptr(std::size_t(cells) + 1, 0);
    const hsize_t indptrCount = indptr.size();
    H5::DataSpace indptrSpace(1, &indptrCount);
    // Its size is known now, but its contents only after the last block, so it is written at the
    // end.
    H5::DataSet indptrSet = group.createDataSet("indptr", H5::PredType::NATIVE_UINT64, indptrSpace,
                                                creationProperties());
    GrowingDataSet indices(
        group, "indices", narrowIndices ? H5::PredType::NATIVE_UINT16 : H5::PredType::NATIVE_UINT32,
        chunk, options.deflateLevel);
    std::unique_ptr<GrowingDataSet> data16, data;
    if (writeBfloat)
        data16 = std::make_unique<GrowingDataSet>(group, "data16", H5::PredType::NATIVE_UINT16,
                                                  chunk, options.deflateLevel);
    if (writeFloat)
        data = std::make_unique<GrowingDataSet>(group, "data", H5::PredType::NATIVE_FLOAT, chunk,
                                                options.deflateLevel);

    const std::uint32_t block = blockSize(perCell, kValuesPerBlock, cells, 16);
    // These buffers are reused from block to block.
    std::vector<std::vector<std::uint32_t>> rowGenes(block);
    std::vector<std::vector<float>> rowValues(block);
    std::vector<std::uint16_t> indices16, bfloats;
    std::vector<std::uint32_t> indices32;
    std::vector<float> floats;
    std::uint64_t stored = 0;

    for (std::uint32_t first = 0; first < cells; first += block) {
        // The last block may be shorter.
        const std::uint32_t count = std::min(block, cells - first);
        generateBlock(model, first, count, threads, rowGenes, rowValues);
        indices16.clear();
        indices32.clear();
        bfloats.clear();
        floats.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            // Genes and values are appended in the same row order, so an index and its value end
            // up at the same position in their data sets.
            for (std::uint32_t g : rowGenes[i]) {
                if (narrowIndices)
                    indices16.push_back(static_cast<std::uint16_t>(g));
                else
                    indices32.push_back(g);
            }
            for (float v : rowValues[i]) {
                if (writeBfloat) {
                    // Exact: the model already rounded every value to bfloat16.
                    std::uint16_t pattern = 0;
                    floatToBfloat16(pattern, v);
                    bfloats.push_back(pattern);
                }
                if (writeFloat)
                    floats.push_back(v);
            }
            // Counts the genes of the row. The value data sets share these offsets, so generateRow
            // has to deliver as many values as genes.
            stored += rowGenes[i].size();
            indptr[first + i + 1] = stored;
        }
        if (narrowIndices)
            indices.append(indices16.data(), indices16.size());
        else
            indices.append(indices32.data(), indices32.size());
        if (data16)
            data16->append(bfloats.data(), bfloats.size());
        if (data)
            data->append(floats.data(), floats.size());
    }
    indptrSet.write(indptr.data(), H5::PredType::NATIVE_UINT64);
    return stored;
}

// Stores one data set per gene, named by its index and holding a number for each cell, zeros
// included. The model delivers rows, so each block is turned around in memory before it is
// written.
std::uint64_t writeDense(H5::Group& group, const SingleCellModel& model,
                         const SingleCellOptions& options, int threads)
{
    const std::uint32_t cells = model.cellCount();
    const std::uint32_t genes = model.geneCount();
    H5::Group columns = group.createGroup("column");
    const hsize_t cellCount = cells;
    H5::DataSpace columnSpace(1, &cellCount);
    H5::DSetCreatPropList properties = creationProperties();
    // Compression needs chunks, and a chunk must not be longer than a data set of fixed size.
    // Without compression the default contiguous layout stays.
    if (options.deflateLevel > 0) {
        const hsize_t chunk = std::min<hsize_t>(cells, kMaxChunk);
        properties.setChunk(1, &chunk);
        properties.setDeflate(options.deflateLevel);
    }
    std::vector<H5::DataSet> sets;
    // The data sets stay open for the whole run, because each block writes a piece of every one of
    // them.
    sets.reserve(genes);
    for (std::uint32_t g = 0; g < genes; ++g)
        sets.push_back(columns.createDataSet(std::to_string(g), H5::PredType::STD_I32LE,
                                             columnSpace, properties));

    // With 20,000 genes, kDenseEntriesPerBlock allows 1,677 cells per block. The minimum is 1
    // here, as each cell costs a full column of genes.
    const std::uint32_t block = blockSize(genes, kDenseEntriesPerBlock, cells, 1);
    std::vector<std::vector<std::uint32_t>> rowGenes(block);
    std::vector<std::vector<float>> rowValues(block);
    // Grouped by gene: the values of gene g start at g * block, so each write below takes one
    // contiguous piece.
    std::vector<std::int32_t> buffer(std::size_t(genes) * block);
    std::uint64_t stored = 0;

    for (std::uint32_t first = 0; first < cells; first += block) {
        const hsize_t count = std::min(block, cells - first);
        generateBlock(model, first, static_cast<std::uint32_t>(count), threads, rowGenes,
                      rowValues);
        // The rows list only stored genes, so without clearing, counts of the previous block would
        // remain where this one has zeros.
        std::fill(buffer.begin(), buffer.end(), 0);
        for (std::uint32_t i = 0; i < count; ++i) {
            // With a block of 4, gene 2 of the second cell goes to 2 * 4 + 1 = 9. The cast drops
            // any fraction of the value.
            for (std::size_t k = 0; k < rowGenes[i].size(); ++k)
                buffer[std::size_t(rowGenes[i][k]) * block + i] =
                    static_cast<std::int32_t>(rowValues[i][k]);
            // Counts only the entries the model delivered, as in the sparse form, not the zeros
            // that are written too.
            stored += rowGenes[i].size();
        }
        const hsize_t offset = first;
        H5::DataSpace memorySpace(1, &count);
        for (std::uint32_t g = 0; g < genes; ++g) {
            H5::DataSpace fileSpace = sets[g].getSpace();
            fileSpace.selectHyperslab(H5S_SELECT_SET, &count, &offset);
            // The distance between genes stays block even when the last block is short; count then
            // limits the write to the filled part.
            sets[g].write(buffer.data() + std::size_t(g) * block, H5::PredType::NATIVE_INT32,
                          memorySpace, fileSpace);
        }
    }
    return stored;
}

// Expands each variable to one label text and one colour per cell. The indexing is unchecked here
// and relies on the tests in writeSingleCellFile.
void writeMeta(H5::Group& group, const std::vector<CategoricalVariable>& variables,
               StringKind strings)
{
    H5::Group meta = group.createGroup("meta");
    for (const CategoricalVariable& variable : variables) {
        H5::Group sub = meta.createGroup(variable.name);
        std::vector<std::string> labels(variable.cellLabels.size());
        // Three bytes per cell in one flat array: cell 5 owns bytes 15 to 17.
        std::vector<std::uint8_t> colours(3 * variable.cellLabels.size());
        for (std::size_t c = 0; c < variable.cellLabels.size(); ++c) {
            const std::uint32_t label = variable.cellLabels[c];
            labels[c] = variable.labels[label];
            std::copy(variable.colours[label].begin(), variable.colours[label].end(),
                      colours.begin() + 3 * c);
        }
        writeStrings(sub, "l", labels, strings);
        writeNumbers(sub, "c", colours, H5::PredType::NATIVE_UINT8);
    }
}

} // namespace

GenerationSummary writeSingleCellFile(const SingleCellOptions& options)
{
    // The model is built before the output file is opened, so if that throws, an existing file at
    // the path is untouched.
    const SingleCellModel model(options);
    return writeSingleCellFile(model);
}

GenerationSummary writeSingleCellFile(const SingleCellModel& model)
{
    return writeSingleCellFile(model, model.variables());
}

GenerationSummary writeSingleCellFile(const SingleCellModel& model,
                                      const std::vector<CategoricalVariable>& metaVariables)
{
    const SingleCellOptions& options = model.options();
    // These checks come before the file is opened, and they apply even when writeMetaData is off.
    for (const CategoricalVariable& variable : metaVariables) {
        // The name becomes an HDF5 group name, in which a slash would separate path levels.
        if (variable.name.empty() || variable.name.find('/') != std::string::npos)
            throw std::invalid_argument("meta-data variable without a usable name");
        // Labels and colours are looked up with the same number, so both lists must have equal
        // length.
        if (variable.cellLabels.size() != model.cellCount() ||
            variable.colours.size() != variable.labels.size())
            throw std::invalid_argument("meta-data variable " + variable.name +
                                        " does not fit the cells");
        for (std::uint32_t label : variable.cellLabels)
            if (label >= variable.labels.size())
                throw std::invalid_argument("meta-data variable " + variable.name +
                                            " names a label it does not have");
    }
    if (options.outputPath.empty())
        throw std::invalid_argument("no output path given");

    int threads = options.threads;
#ifdef _OPENMP
    // Zero or less means as many threads as OpenMP offers. Without OpenMP the rows are generated
    // one after another, whatever the number.
    if (threads <= 0)
        threads = omp_get_max_threads();
#endif

    GenerationSummary summary;
    summary.cells = model.cellCount();
    summary.genes = model.geneCount();
    // A half-written file must not pass for a data set: remove it when anything fails, but
    // only once this call has created it.
    bool created = false;
    try {
        // Replaces an existing file. If opening throws, created is still false and whatever lies
        // at the path is kept.
        H5::H5File file(options.outputPath, H5F_ACC_TRUNC);
        created = true;
        H5::Group group = file.createGroup(options.groupName);
        writeStrings(group, "barcodes", model.barcodes(), options.strings);
        writeStrings(group, "genes", model.geneIds(), options.strings);
        if (options.writeGeneNames)
            writeStrings(group, "gene_names", model.geneSymbols(), options.strings);
        if (options.writeGeneAnnotations)
            writeStrings(group, "gene_anno", model.geneAnnotations(), options.strings);
        if (options.form == MatrixForm::Sparse)
            summary.storedValues = writeSparse(group, model, options, threads);
        else
            summary.storedValues = writeDense(group, model, options, threads);
        if (options.writeMetaData)
            writeMeta(group, metaVariables, options.strings);
        // Closed by hand so that an error while flushing is thrown inside the try block. The group
        // goes first, because HDF5 keeps a file open while objects in it are.
        group.close();
        file.close();
    } catch (const H5::Exception& e) {
        // The file object was destroyed on leaving the try block, so the file is no longer held
        // open by it when it is removed.
        if (created)
            std::remove(options.outputPath.c_str());
        // Callers can then catch std::exception alone and get the path, the HDF5 function and its
        // message.
        throw std::runtime_error("cannot write " + options.outputPath + ": " + e.getFuncName() +
                                 ": " + e.getDetailMsg());
    } catch (...) {
        // Covers the other failures, such as a row that generateBlock reports, with the same
        // clean-up but the original exception.
        if (created)
            std::remove(options.outputPath.c_str());
        throw;
    }
    return summary;
}

} // namespace scgen
