/*
 * Reads one single-cell HDF5 file into a matrix container, a header and a list of meta-data
 * categories. load() drives it: the file's first group supplies barcodes and genes, which fix the
 * matrix size, and an "indptr" data set decides between the sparse readers and the dense one. The
 * sparse readers trade speed for memory, from whole arrays through blocks of cells down to one
 * cell at a time, and they check column indices before using them to address a row. Helpers report
 * trouble by throwing, and load() turns that into an error text and a return code. The entry gets
 * its container and the caller's list its categories only after everything has been read.
 */
#include "data/formats/hdf5/WQM_HDF5Loader.h"

#include "data/formats/hdf5/Hdf5Readers.h"
#include "data/model/Bfloat16.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"
#include "data/util/MappedBlock.h"
#include "data/util/ParallelExceptionCarrier.h"
#include "data/util/SystemMemory.h"

#include <H5Cpp.h>

#include <QFile>
#include <QHash>
#include <QPair>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <locale.h>
#include <memory>
#include <stdexcept>

namespace {

using Container = WQM_HybridNonSparseDataContainer;

// The exception ends up in load(), which makes its error text from the message. It must not be
// thrown straight out of an OpenMP loop, since no exception may leave a parallel region.
[[noreturn]] void fail(const char* message)
{
    throw std::out_of_range(message);
}

// OpenMP loops count with a signed index.
int64_t loopCount(uint64_t count)
{
    return static_cast<int64_t>(count);
}

// Below this many elements a loop is not worth waking the thread team: small files and the
// slices of the low-memory modes would spend more time in barriers than in work.
constexpr int64_t kParallelThreshold = 1 << 15;

// The target gets its full size before the loop, so the threads only write separate elements of a
// vector that no longer moves.
void widen(const std::vector<uint16_t>& patterns, std::vector<float>& values)
{
    values.resize(patterns.size());
    const int64_t n = loopCount(patterns.size());
#pragma omp parallel for schedule(static) if (n >= kParallelThreshold)
    for (int64_t i = 0; i < n; ++i)
        values[size_t(i)] = bfloat16ToFloat(patterns[size_t(i)]);
}

// A file's matrix must fit in memory before the rows are allocated: a damaged "barcodes" or gene
// list must not take the machine down.
void checkMatrixFits(uint64_t cells, uint64_t genes)
{
    // A physical size of 0 switches the check off.
    const uint64_t physical = physicalMemoryBytes();
    if (physical == 0 || genes == 0)
        return;
    // Dividing the memory by the row size avoids a product that a huge cell count could overflow.
    // Leaving the Row object aside, 30000 genes take 60000 bytes per cell, so 16 GiB admits at
    // most 286331 cells.
    const uint64_t rowBytes = genes * sizeof(uint16_t) + sizeof(Container::Row);
    if (cells > physical / rowBytes)
        fail("problem reading barcodes and genes: the matrix does not fit in memory!");
}

// The offsets must describe every cell and never run backwards; extra entries are ignored.
void checkIndexPointer(std::vector<uint32_t>& indptr, uint64_t cells)
{
    // Cell r owns the values from indptr[r] up to, but not including, indptr[r + 1]. Offsets 0, 3,
    // 3, 7 describe three cells with 3, 0 and 4 values, which is why one offset more than cells is
    // needed.
    if (indptr.size() < cells + 1)
        fail("problem reading indptr!");
    // After this cut, back() is the end of the last cell, and the readers take it as the length
    // that the index and value arrays must reach.
    indptr.resize(cells + 1);
    // Ascending offsets also keep the unsigned differences taken later from wrapping around.
    for (uint64_t r = 0; r < cells; ++r)
        if (indptr[r] > indptr[r + 1])
            fail("problem reading indptr!");
}

// fillUntransformed() addresses rows with these indices without another test. The loop only
// gathers a flag and the failure is raised after it, outside the parallel region.
template <class Index> void checkColumns(const Index* columns, uint64_t count, uint32_t genes)
{
    bool valid = true;
    const int64_t n = loopCount(count);
#pragma omp parallel for schedule(static) reduction(&& : valid) if (n >= kParallelThreshold)
    for (int64_t k = 0; k < n; ++k)
        valid = valid && uint64_t(columns[k]) < genes;
    if (!valid)
        fail("problem reading indices!");
}

// Keeps both data sets open and holds one slice of them at a time: after read(), columns[k] and
// values[k] belong to element offset + k of the file. The vectors are reused, so a slice lasts
// until the next read().
class SparseValues
{
public:
    // Opens "indices" and "data16" (or "data") for slice reads.
    explicit SparseValues(const H5::Group& group)
    {
        hsize_t indexCount = 0, valueCount = 0;
        const bool hasIndices = openOneDimensionalDataSet(group, "indices", m_indices, indexCount);
        // "data16" wins when both value sets exist; read() widens its 16-bit patterns to float.
        m_bfloat16 = group.nameExists("data16");
        const bool hasValues =
            openOneDimensionalDataSet(group, m_bfloat16 ? "data16" : "data", m_values, valueCount);
        if (!hasIndices || !hasValues)
            fail("problem reading indices and values!");
        m_indexCount = indexCount;
        m_valueCount = valueCount;
    }

    // One call with the end of the last cell covers every later slice, because the offsets ascend.
    void checkEnd(uint64_t end) const
    {
        if (m_indexCount < end)
            fail("problem reading indices!");
        if (m_valueCount < end)
            fail("problem reading values!");
    }

    void read(uint64_t offset, uint64_t count, uint32_t genes)
    {
        readDataSetSliceHDF5(m_indices, columns, H5::PredType::NATIVE_UINT32, offset, count);
        // The test runs slice by slice, so a bad index can surface after earlier cells have been
        // stored; load() then hands out no container.
        checkColumns(columns.data(), columns.size(), genes);
        if (m_bfloat16) {
            readDataSetSliceHDF5(m_values, m_patterns, H5::PredType::NATIVE_UINT16, offset, count);
            widen(m_patterns, values);
        } else {
            readDataSetSliceHDF5(m_values, values, H5::PredType::NATIVE_FLOAT, offset, count);
        }
    }

    std::vector<uint32_t> columns;
    std::vector<float> values;

private:
    H5::DataSet m_indices, m_values;
    bool m_bfloat16 = false;
    uint64_t m_indexCount = 0, m_valueCount = 0;
    std::vector<uint16_t> m_patterns;
};

// The two overloads let one loop in fillUntransformed() take its values from either kind of array.
float widened(uint16_t pattern)
{
    return bfloat16ToFloat(pattern);
}

float widened(float value)
{
    return value;
}

// A whole data set in memory without zero-filling it first: the read overwrites every element,
// and for arrays of hundreds of megabytes the extra pass is as slow as the read itself. The
// pages are mapped in on every thread first, which the read on one thread would otherwise do
// a fault at a time.
template <class T> struct RawArray
{
    std::unique_ptr<MappedBlock> block;
    // Points into `block` and is valid as long as that lives. Moving the struct keeps it valid,
    // since only the owning pointer moves and not the MappedBlock.
    const T* data = nullptr;
    uint64_t size = 0;

    const T& operator[](uint64_t k) const { return data[k]; }
};

// `memoryType` must describe T: HDF5 writes `extent` elements of that type into a block of extent
// * sizeof(T) bytes. An empty data set is never read and yields size 0.
template <class T>
RawArray<T> readRaw(const H5::DataSet& dataSet, hsize_t extent, const H5::PredType& memoryType)
{
    RawArray<T> array;
    const size_t bytes = size_t(extent) * sizeof(T);
    array.block = std::make_unique<MappedBlock>(bytes);
    array.data = static_cast<const T*>(array.block->data());
    array.size = extent;
    array.block->mapInAll(loopCount(extent) >= kParallelThreshold);
    if (extent > 0)
        dataSet.read(array.block->data(), memoryType);
    return array;
}

// Calls body(indices) with "indices" read in the file's own width when it is an unsigned 8-, 16-
// or 32-bit integer, which spares HDF5's conversion pass and a wider copy. HDF5 converts other
// types to unsigned 32-bit, as the sliced modes read them, so every mode sees the same indices.
template <class Body> void withNativeIndices(const H5::Group& group, Body&& body)
{
    H5::DataSet dataSet;
    hsize_t extent = 0;
    if (!openOneDimensionalDataSet(group, "indices", dataSet, extent))
        fail("problem reading indices!");
    if (dataSet.getTypeClass() == H5T_INTEGER) {
        const H5::IntType type = dataSet.getIntType();
        const size_t size = type.getSize();
        // Signed integers of any width and all remaining types fall through to the 32-bit read at
        // the end, so `body` must accept arrays of three element types.
        if (type.getSign() == H5T_SGN_NONE) {
            if (size == 1)
                return body(readRaw<uint8_t>(dataSet, extent, H5::PredType::NATIVE_UINT8));
            if (size == 2)
                return body(readRaw<uint16_t>(dataSet, extent, H5::PredType::NATIVE_UINT16));
        }
    }
    body(readRaw<uint32_t>(dataSet, extent, H5::PredType::NATIVE_UINT32));
}

// Without a transform every stored value is its own bfloat16 rounding, so the values go straight
// from the file's arrays into the rows, without a widened copy of the whole matrix.
template <class Index, class Value>
void fillUntransformed(Container& container, const std::vector<uint32_t>& indptr, uint32_t genes,
                       const RawArray<Index>& columns, const RawArray<Value>& values)
{
    // Either kind of work justifies the threads: many stored values, or a large matrix with few of
    // them. 100 cells of 30000 genes make 3000000 elements, far above the threshold of 32768, even
    // if hardly any value is stored.
    const bool parallel = loopCount(indptr.back() - indptr.front()) >= kParallelThreshold ||
                          loopCount((indptr.size() - 1) * uint64_t(genes)) >= kParallelThreshold;
    container.writeRows(indptr.size() - 1, genes, parallel, [&](uint64_t r, Container::Row& row) {
        // k counts from the start of the file's arrays and not from the first offset, so both
        // arrays must have been read from element 0.
        for (uint64_t k = indptr[r]; k < indptr[r + 1]; ++k) {
            const float value = widened(values[k]);
            if (value != 0.0f)
                floatToBfloat16(row[columns[k]], value);
        }
    });
}

template <class Index>
void fillUntransformed(const H5::Group& group, Container& container,
                       const std::vector<uint32_t>& indptr, uint32_t genes,
                       const RawArray<Index>& columns)
{
    // Chooses the element type of the values once, here, so that the row loop is compiled
    // separately for 16-bit patterns and for floats.
    const bool bfloat16 = group.nameExists("data16");
    H5::DataSet dataSet;
    hsize_t extent = 0;
    // The length is tested before memory is mapped for the values. Only a shortfall is an error,
    // as elements past the last offset are never addressed.
    if (!openOneDimensionalDataSet(group, bfloat16 ? "data16" : "data", dataSet, extent) ||
        extent < indptr.back())
        fail("problem reading values!");
    if (bfloat16)
        fillUntransformed(container, indptr, genes, columns,
                          readRaw<uint16_t>(dataSet, extent, H5::PredType::NATIVE_UINT16));
    else
        fillUntransformed(container, indptr, genes, columns,
                          readRaw<float>(dataSet, extent, H5::PredType::NATIVE_FLOAT));
}

void readSparseWhole(const H5::Group& group, const std::vector<uint32_t>& indptr,
                     Container& container, uint32_t genes, const ValueTransform& transform)
{
    // The first offset may be above 0; elements before it belong to no cell and are left out of
    // the column check.
    const uint64_t begin = indptr.front(), end = indptr.back();
    if (transform.type == ValueTransform::None) {
        withNativeIndices(group, [&](const auto& columns) {
            // This must come before checkColumns(), which would otherwise run past the end of the
            // array.
            if (columns.size < end)
                fail("problem reading indices!");
            checkColumns(columns.data + begin, end - begin, genes);
            fillUntransformed(group, container, indptr, genes, columns);
        });
        return;
    }

    // With a transform, fillFromSparse() is given 32-bit indices and floats for the whole matrix,
    // so this path needs more memory than the one above.
    std::vector<uint32_t> columns;
    if (!readDataSetHDF5(group, "indices", columns, H5::PredType::NATIVE_UINT32))
        fail("problem reading indices!");
    std::vector<float> values;
    if (group.nameExists("data16")) {
        std::vector<uint16_t> patterns;
        if (!readDataSetHDF5(group, "data16", patterns, H5::PredType::NATIVE_UINT16))
            fail("problem reading values!");
        widen(patterns, values);
    } else if (!readDataSetHDF5(group, "data", values, H5::PredType::NATIVE_FLOAT)) {
        fail("problem reading values!");
    }
    if (columns.size() < end)
        fail("problem reading indices!");
    if (values.size() < end)
        fail("problem reading values!");
    checkColumns(columns.data() + begin, end - begin, genes);
    container.fillFromSparse(indptr, columns, values, transform);
}

// Stores cells [first, last) from slices that start at offset indptr[first].
void storeCells(Container& container, const std::vector<uint32_t>& indptr, uint64_t first,
                uint64_t last, const SparseValues& slices, const ValueTransform& transform)
{
    // Collects an exception thrown inside the parallel loop, for example by an allocation, so that
    // it can be raised again on the calling thread once the loop has ended.
    ParallelExceptionCarrier carrier;
    const int64_t begin = loopCount(first), end = loopCount(last);
#pragma omp parallel if (loopCount(slices.values.size()) >= kParallelThreshold)
    {
        // Each thread has its own pair of buffers, whose capacity carries over from cell to cell.
        std::vector<uint32_t> columns;
        std::vector<float> values;
#pragma omp for schedule(static)
        for (int64_t cell = begin; cell < end; ++cell) {
            carrier.run([&] {
                // File offsets become slice positions by subtracting the slice's start. With
                // indptr[first] = 500, a cell whose offsets are 620 and 650 occupies positions 120
                // to 149.
                const uint64_t from = indptr[size_t(cell)] - indptr[first];
                const uint64_t to = indptr[size_t(cell) + 1] - indptr[first];
                columns.assign(slices.columns.begin() + from, slices.columns.begin() + to);
                values.assign(slices.values.begin() + from, slices.values.begin() + to);
                container.addRow(uint64_t(cell), columns, values, transform);
            });
        }
    }
    carrier.rethrow();
}

void readSparseChunked(const H5::Group& group, const std::vector<uint32_t>& indptr,
                       Container& container, uint64_t cells, uint32_t genes, uint32_t readMode,
                       const ValueTransform& transform)
{
    SparseValues slices(group);
    slices.checkEnd(indptr.back());
    // The number of blocks grows with the mode and the size is rounded up, so the blocks cover all
    // cells. Mode 2 gives 20 blocks; for 25 cells each holds (25 + 19) / 20 = 2 cells, block 12
    // holds the last cell alone, and block 13 would start at 26 and ends the loop. `readMode` must
    // be above 0, as chunkCount is a divisor.
    const uint64_t chunkCount = 10ull * readMode;
    const uint64_t chunkSize = (cells + chunkCount - 1) / chunkCount;
    for (uint64_t chunk = 0; chunk < chunkCount; ++chunk) {
        const uint64_t first = chunk * chunkSize;
        if (first >= cells)
            break;
        const uint64_t last = std::min(first + chunkSize, cells);
        // Equal offsets at both ends mean that no cell of the block has a value; its rows stay as
        // resize() left them.
        if (indptr[first] == indptr[last])
            continue;
        slices.read(indptr[first], indptr[last] - indptr[first], genes);
        storeCells(container, indptr, first, last, slices, transform);
    }
}

// Needs memory for one cell's values at a time, at the price of two reads from the file for each
// cell that has any. Rows are added one after another on the calling thread.
void readSparsePerCell(const H5::Group& group, const std::vector<uint32_t>& indptr,
                       Container& container, uint64_t cells, uint32_t genes,
                       const ValueTransform& transform)
{
    SparseValues slices(group);
    slices.checkEnd(indptr.back());
    for (uint64_t r = 0; r < cells; ++r) {
        if (indptr[r] == indptr[r + 1])
            continue;
        slices.read(indptr[r], indptr[r + 1] - indptr[r], genes);
        container.addRow(r, slices.columns, slices.values, transform);
    }
}

// In the dense layout the group "column" holds one data set per gene, named by the gene's position
// from "0" on, with one value per cell.
void readDense(const H5::Group& group, Container& container, uint64_t cells, uint32_t genes)
{
    if (!group.nameExists("column") || group.childObjType("column") != H5O_TYPE_GROUP)
        fail("problem reading indptr!");
    H5::Group columns = group.openGroup("column");
    // Counted before the loop, so that a gene list of another length is refused before any column
    // is read.
    if (columns.getNumObjs() != genes)
        fail("problem reading columns!");
    std::vector<float> values;
    std::vector<int32_t> integers;
    for (uint32_t j = 0; j < genes; ++j) {
        const std::string name = std::to_string(j);
        std::cout << name << std::endl;
        H5::DataSet dataSet;
        hsize_t extent = 0;
        if (!openOneDimensionalDataSet(columns, name, dataSet, extent))
            continue; // a missing column stays zero
        if (extent != cells)
            fail("problem reading rows!");
        if (cells == 0)
            continue;
        // Floating-point columns keep their fractions; integer ones go through 32-bit integers.
        if (dataSet.getTypeClass() == H5T_FLOAT) {
            values.resize(cells);
            dataSet.read(values.data(), H5::PredType::NATIVE_FLOAT);
        } else {
            integers.resize(cells);
            dataSet.read(integers.data(), H5::PredType::STD_I32LE);
            values.assign(integers.begin(), integers.end());
        }
        dataSet.close();
        const int64_t n = loopCount(cells);
#pragma omp parallel for schedule(static) if (n >= kParallelThreshold)
        // The threads take different cells of the same gene j, so no two of them write the same
        // element.
        for (int64_t cell = 0; cell < n; ++cell)
            container.set(uint64_t(cell), j, values[size_t(cell)]);
    }
}

// Labels are tested and converted in the C locale whatever the user's locale is.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// The label is a number when strtod has reached the terminating zero: "1e3" gives 1000, "1e3x"
// fails, and an empty label passes as 0.
bool parsesWhole(const QByteArray& text, double& value)
{
    char* end = nullptr;
    value = strtod_l(text.constData(), &end, cLocale());
    return *end == '\0';
}

QString colourText(uint8_t red, uint8_t green, uint8_t blue)
{
    return QString::asprintf("#%02X%02X%02X", red, green, blue);
}

// Builds a category with a single value list, one value per cell in file order. `colours` must
// hold three bytes per label, which readMetaData() checks before it calls.
MetaDataCategory makeCategory(const QString& name, const QStringList& labels,
                              const std::vector<uint8_t>& colours)
{
    MetaDataCategory category;
    category.name = name;
    bool numeric = true;
    std::vector<double> numbers;
    std::vector<MetaDataValue> values(size_t(labels.size()));
    // Labels repeat across many cells: each distinct (label, colour) pair is formatted and looked
    // up in the ordered map once, and its texts are shared by every cell that carries it.
    struct Known
    {
        QString color;
        uint64_t index;
    };
    QHash<QPair<QString, uint32_t>, Known> known;
    for (int i = 0; i < labels.size(); ++i) {
        const uint8_t* rgb = colours.data() + 3 * size_t(i);
        const uint32_t packed = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
        auto found = known.find(qMakePair(labels[i], packed));
        if (found == known.end()) {
            const QString color = colourText(rgb[0], rgb[1], rgb[2]);
            // A new pair takes the map's size before the insertion as its index, and its three
            // colour bytes are appended in the same order. Index 4 therefore finds its colour at
            // bytes 12 to 14 of labelColors.
            auto [entry, added] = category.labelIndexMap.emplace(std::make_pair(labels[i], color),
                                                                 category.labelIndexMap.size());
            if (added)
                category.labelColors.insert(category.labelColors.end(), rgb, rgb + 3);
            found = known.insert(qMakePair(labels[i], packed), Known{color, entry->second});
        }
        MetaDataValue& value = values[size_t(i)];
        value.label = labels[i];
        value.color = found->color;
        value.labelIndex = found->index;
        // After the first label that is no number, parsing stops for the remaining cells.
        // `numbers` is then incomplete, but it is used only while the flag still holds.
        if (numeric) {
            double number = 0.0;
            numeric = parsesWhole(value.label.toUtf8(), number);
            numbers.push_back(number);
        }
    }
    category.values.push_back(std::move(values));
    category.numeric = numeric ? 1 : 0;
    // Without cells the category still counts as numeric, but there is no smallest or largest
    // element to take, so the range keeps its initial values.
    if (numeric && !numbers.empty()) {
        const auto range = std::minmax_element(numbers.begin(), numbers.end());
        category.minimum = float(*range.first);
        category.maximum = float(*range.second);
    }
    return category;
}

// The categories of "meta"; `present` tells whether "meta" holds any object at all.
std::vector<MetaDataCategory> readMetaData(const H5::Group& group, uint64_t cells, bool& present)
{
    std::vector<MetaDataCategory> categories;
    present = false;
    if (!group.nameExists("meta"))
        return categories;
    H5::Group meta = group.openGroup("meta");
    const hsize_t count = meta.getNumObjs();
    // Counts objects whether or not they turn out usable, so load() can add the placeholder even
    // when each variable was skipped.
    present = count > 0;
    for (hsize_t k = 0; k < count; ++k) {
        const std::string name = objectNameByIndex(meta, k);
        H5::Group variable = meta.openGroup(name);
        // The lengths decide before anything is read: a compressed "c" may claim gigabytes.
        H5::DataSet dataSet;
        hsize_t labelCount = 0, colourCount = 0;
        // Both colour tests are needed: 301 bytes divide to 100 labels but leave a remainder of 1.
        if (!openOneDimensionalDataSet(variable, "l", dataSet, labelCount) ||
            !openOneDimensionalDataSet(variable, "c", dataSet, colourCount) ||
            colourCount / 3 != labelCount || colourCount % 3 != 0)
            continue;
        if (labelCount != cells) {
            std::cout << "Meta-Data: " << name << " has " << labelCount << " labels for " << cells
                      << " cells, skipped" << std::endl;
            continue;
        }
        QStringList labels;
        std::vector<uint8_t> colours;
        // The lengths are compared again on what was really read, because makeCategory() indexes
        // the colours by label without a check of its own.
        if (!readStringDataSetHDF5(variable, "l", labels) ||
            !readDataSetHDF5(variable, "c", colours, H5::PredType::NATIVE_UINT8) ||
            colours.size() != 3 * size_t(labels.size()))
            continue;
        categories.push_back(makeCategory(QString::fromStdString(name), labels, colours));
        variable.close();
    }
    meta.close();
    return categories;
}

} // namespace

// Returns 0 with the container set in `entry`, or 1 with none. `metaData` is extended and not
// replaced, and a file that cannot be read leaves it untouched. `header` is filled along the way,
// so after a failure it may hold part of the file's description.
int WQM_HDF5Loader::load(WQM_FileEntry& entry, WQM_FileHeader* header, uint32_t readMode,
                         ValueTransform transform, bool countsPerMillion,
                         std::vector<MetaDataCategory>& metaData)
{
    if (!header || header->fileName() == m_path) {
        m_lastError = QStringLiteral("this reader has read that file already");
        entry.setContainer(nullptr);
        return 1;
    }
    entry.setContainer(nullptr);
    // Recorded before the file is opened, so a second call for the same path is refused even when
    // the first one failed.
    m_path = header->fileName();
    m_lastError.clear();

    // HDF5 reports its errors through exceptions here; its own printing would only add noise.
    H5::Exception::dontPrint();
    try {
        H5::H5Library::open();
        H5::H5File file(QFile::encodeName(m_path).constData(), H5F_ACC_RDONLY);
        // The count is tested first, because asking an empty file for the type of object 0 would
        // be an error. Objects after the first are not looked at.
        if (file.getNumObjs() == 0 || file.getObjTypeByIdx(0) != H5G_GROUP)
            return 1;
        H5::Group group = file.openGroup(objectNameByIndex(file, 0));

        // Must come first: the header's event count, taken just below, is the cell count against
        // which offsets, columns and labels are checked.
        if (!readBarcodes(group, *header))
            fail("problem reading barcodes!");
        const uint64_t cells = uint64_t(header->eventCount());

        QStringList genes;
        // Either spelling of the data set is accepted, "genes" being tried first.
        if (!readStringDataSetHDF5(group, "genes", genes) &&
            !readStringDataSetHDF5(group, "gene", genes))
            fail("problem reading genes!");
        QStringList geneNames, geneAnno;
        // Names are optional and fall back to the gene identifiers. When present they must match
        // the genes in number, since the loop below reads both lists at the same position.
        if (!readStringDataSetHDF5(group, "gene_names", geneNames))
            geneNames = genes;
        readStringDataSetHDF5(group, "gene_anno", geneAnno);
        if (geneNames.size() != genes.size())
            fail("problem reading gene_names!");
        const uint32_t geneCount = uint32_t(genes.size());

        auto& dimensions = header->dimensions();
        dimensions.resize(geneCount);
        for (uint32_t j = 0; j < geneCount; ++j) {
            WQM_DimensionInfo& dimension = dimensions[j];
            dimension.longName = geneNames[int(j)];
            dimension.shortName = genes[int(j)];
            // A short annotation list leaves the remaining genes without one.
            dimension.annotation = int(j) < geneAnno.size() ? geneAnno[int(j)] : QString();
            dimension.bits = 32;
            dimension.scale = 0.0;
        }
        header->setDataType(QStringLiteral("F"));

        checkMatrixFits(cells, geneCount);
        auto container = std::make_shared<Container>();

        // Scaling to counts per million needs a cell's total of untransformed counts, so the
        // values are stored as they are and the transform waits until the matrix is complete.
        const ValueTransform storing = countsPerMillion ? ValueTransform{} : transform;
        std::vector<uint32_t> indptr;
        // The presence of readable offsets decides the layout: with them the matrix is sparse,
        // without them the dense reader looks for "column".
        if (readDataSetHDF5(group, "indptr", indptr, H5::PredType::NATIVE_UINT32)) {
            checkIndexPointer(indptr, cells);
            // Any larger mode is treated as the one that needs the least memory.
            const uint32_t mode = std::min(readMode, kLeastMemoryMode);
            // The whole untransformed read allocates and writes every row itself, once.
            if (mode != kWholeMatrixMode || storing.type != ValueTransform::None)
                container->resize(cells, geneCount);
            if (mode == kWholeMatrixMode)
                readSparseWhole(group, indptr, *container, geneCount, storing);
            else if (mode == kLeastMemoryMode)
                readSparsePerCell(group, indptr, *container, cells, geneCount, storing);
            else
                readSparseChunked(group, indptr, *container, cells, geneCount, mode, storing);
        } else {
            container->resize(cells, geneCount);
            readDense(group, *container, cells, geneCount);
        }
        // Assigning an empty vector gives the offsets' memory back before the meta-data is read;
        // clear() would keep the capacity.
        indptr = std::vector<uint32_t>();

        if (countsPerMillion)
            container->applyTransform(transform, true);

        // The categories go into a local list first, so an HDF5 error here leaves the caller's
        // list as it was.
        bool metaPresent = false;
        std::vector<MetaDataCategory> categories = readMetaData(group, cells, metaPresent);

        header->rebuildNameLists();
        group.close();
        file.close();

        entry.setContainer(container);
        // The placeholder goes in front of the first variable only when the caller's list is
        // empty, so loading a further file into the same list adds no second one.
        if (metaPresent && metaData.empty()) {
            metaData.emplace_back();
            metaData.back().name = QStringLiteral("<Select Meta-Data>");
        }
        for (MetaDataCategory& category : categories)
            metaData.push_back(std::move(category));
        return 0;
    } catch (const H5::FileIException&) {
        // FileIException derives from H5::Exception, so its handler has to stand before the
        // general one to be reached.
        m_lastError = QStringLiteral("Error Reading File ") + m_path;
    } catch (const H5::Exception& e) {
        m_lastError = QStringLiteral("Error Reading File: ") +
                      QString::fromStdString(e.getFuncName()) + QStringLiteral(": ") +
                      QString::fromStdString(e.getDetailMsg());
    } catch (const std::exception& e) {
        // Messages from fail() arrive here, as do standard exceptions such as a failed allocation.
        m_lastError = QStringLiteral("Error Reading File: ") + QString::fromUtf8(e.what());
    }
    std::cout << m_lastError.toStdString() << std::endl;
    entry.setContainer(nullptr);
    return 1;
}
