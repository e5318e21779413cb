/*
 * Loads one-dimensional HDF5 data sets into vectors and string lists, and refuses sizes the file
 * or the machine could not hold before memory is allocated for them. Whole reads, numeric or
 * string, go through openOneDimensionalDataSet, which finds the data set and has
 * checkDataSetExtent bound its element count; slice reads start from a data set the caller already
 * opened. Strings take one of two paths by storage kind and meet again in decodeStringCell. An
 * absent or wrongly shaped data set gives false, while an implausible size throws
 * std::out_of_range.
 */
#include "data/formats/hdf5/Hdf5Readers.h"

#include "data/formats/hdf5/Hdf5GlobalHeapCheck.h"

#include "data/model/WQM_FileHeader.h"
#include "data/util/SystemMemory.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace {

// Returns false with `out` untouched when the data set is absent or not one-dimensional. An empty
// data set is a success and leaves `out` empty.
template <class T>
bool readWhole(const H5::Group& group, const std::string& name, std::vector<T>& out,
               const H5::PredType& memoryType)
{
    // The library writes memoryType.getSize() bytes per element into a buffer sized in units of T,
    // so a wider type would run past its end. Only the widths are compared; choosing the matching
    // kind, signed, unsigned or floating, is up to the caller.
    if (memoryType.getSize() != sizeof(T))
        throw std::logic_error("readDataSetHDF5: memory type does not match the element size");
    H5::DataSet dataSet;
    hsize_t extent = 0;
    if (!openOneDimensionalDataSet(group, name, dataSet, extent))
        return false;
    out.resize(extent);
    if (extent > 0)
        dataSet.read(out.data(), memoryType, H5::DataSpace::ALL, H5::DataSpace::ALL);
    dataSet.close();
    return true;
}

// Reads `count` elements from `offset` on into the front of `out`. checkDataSetExtent is not
// called here; the allocation is bounded by the data set's extent instead.
template <class T>
bool readSlice(const H5::DataSet& dataSet, std::vector<T>& out, const H5::PredType& memoryType,
               hsize_t offset, hsize_t count)
{
    if (memoryType.getSize() != sizeof(T))
        throw std::logic_error("readDataSetSliceHDF5: memory type does not match the element size");
    H5::DataSpace fileSpace = dataSet.getSpace();
    hsize_t extent = 0;
    if (fileSpace.getSimpleExtentNdims() != 1)
        throw std::out_of_range("readDataSetSliceHDF5: data set is not one-dimensional");
    fileSpace.getSimpleExtentDims(&extent);
    // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
    // could overflow. With 10 elements, offset 8 and count 3 are refused because 3 > 2; offset 10
    // with count 0 is accepted.
    if (offset > extent || count > extent - offset)
        throw std::out_of_range("readDataSetSliceHDF5: slice beyond the data set");
    out.resize(count);
    if (count == 0)
        return true;
    fileSpace.selectHyperslab(H5S_SELECT_SET, &count, &offset);
    // The memory space covers just the slice, so the values land from out[0] whatever the offset
    // in the file.
    H5::DataSpace memorySpace(1, &count);
    dataSet.read(out.data(), memoryType, memorySpace, fileSpace);
    return true;
}

// Bytes of the file an object of the HDF5 library belongs to.
uint64_t fileSizeOf(hid_t object)
{
    // This call hands out a new reference to the file, which has to be given back. H5Fclose
    // therefore runs before the status is tested, so the throw below does not leave the file open.
    const hid_t file = H5Iget_file_id(object);
    if (file < 0)
        throw std::out_of_range("problem reading the file's size");
    hsize_t size = 0;
    const herr_t status = H5Fget_filesize(file, &size);
    H5Fclose(file);
    if (status < 0)
        throw std::out_of_range("problem reading the file's size");
    return size;
}

[[noreturn]] void refuseSize(const std::string& name, const std::string& why)
{
    throw std::out_of_range("problem reading " + name + ": " + why);
}

} // namespace

// Must run before a buffer is sized from `extent`, because that number comes from the file and may
// be far larger than the data behind it.
void checkDataSetExtent(const H5::DataSet& dataSet, const std::string& name, hsize_t extent)
{
    const H5::DSetCreatPropList properties = dataSet.getCreatePlist();
    // The bounds below hold for values inside the file; values elsewhere on the disk would also
    // let a file make the reader open other files.
    if (properties.getLayout() == H5D_VIRTUAL || properties.getExternalCount() > 0)
        refuseSize(name, "its values are stored outside the file");

    // At least 1, so that the divisions below never divide by zero.
    const uint64_t elementSize = std::max<uint64_t>(dataSet.getDataType().getSize(), 1);
    if (properties.getNfilters() == 0) {
        // Stored as they are: the values cannot take more bytes than the file has.
        const uint64_t fileSize = fileSizeOf(dataSet.getId());
        // Dividing the file size avoids the overflow that extent * elementSize could have. A
        // 1000-byte file admits at most 250 elements of 4 bytes; 251 are refused.
        if (extent > fileSize / elementSize)
            refuseSize(name, std::to_string(extent) + " elements of " +
                                 std::to_string(elementSize) + " bytes, more than the file's " +
                                 std::to_string(fileSize) + " bytes");
        return;
    }
    // Compressed: bounded by the memory the unpacked values need, at least four bytes an element
    // once read.
    const uint64_t memory = physicalMemoryBytes();
    const uint64_t memorySize = std::max<uint64_t>(elementSize, 4);
    // A memory figure of 0 turns this bound off instead of refusing every compressed data set.
    if (memory != 0 && extent > memory / memorySize)
        refuseSize(name, std::to_string(extent) + " compressed elements of " +
                             std::to_string(memorySize) + " bytes, more than the machine's " +
                             std::to_string(memory) + " bytes of memory");
}

// Asks the library twice: first without a buffer for the length, then for the text itself. The
// index follows the links in increasing name order.
std::string objectNameByIndex(const H5::Group& group, hsize_t index)
{
    const ssize_t length = H5Lget_name_by_idx(group.getId(), ".", H5_INDEX_NAME, H5_ITER_INC, index,
                                              nullptr, 0, H5P_DEFAULT);
    if (length < 0)
        throw H5::GroupIException("objectNameByIndex", "the object's name cannot be read");
    // A name is stored in the file, so it must be shorter than the file; checking this first keeps
    // a false length from driving the allocation below.
    if (uint64_t(length) >= fileSizeOf(group.getId()))
        refuseSize("object " + std::to_string(index) + "'s name",
                   "it claims " + std::to_string(length) + " bytes, more than the file holds");
    // The length excludes the terminator the library writes. A name of 5 characters needs 6 bytes
    // here and is cut back to 5 afterwards.
    std::string name(size_t(length) + 1, '\0');
    if (H5Lget_name_by_idx(group.getId(), ".", H5_INDEX_NAME, H5_ITER_INC, index, name.data(),
                           name.size(), H5P_DEFAULT) < 0)
        throw H5::GroupIException("objectNameByIndex", "the object's name cannot be read");
    name.resize(size_t(length));
    return name;
}

// `extent` is set only once the shape is accepted, but `dataSet` may already be open when false is
// returned for a wrong shape.
bool openOneDimensionalDataSet(const H5::Group& group, const std::string& name,
                               H5::DataSet& dataSet, hsize_t& extent)
{
    // The existence test comes first because asking for the type of a missing child is an error in
    // the library, not a plain no.
    if (!group.nameExists(name) || group.childObjType(name) != H5O_TYPE_DATASET)
        return false;
    dataSet = group.openDataSet(name);
    const H5::DataSpace space = dataSet.getSpace();
    // getSimpleExtentDims writes one value per dimension, and `extent` has room for just one, so
    // the rank must be settled before that call.
    if (space.getSimpleExtentType() != H5S_SIMPLE || space.getSimpleExtentNdims() != 1)
        return false;
    space.getSimpleExtentDims(&extent);
    checkDataSetExtent(dataSet, name, extent);
    return true;
}

bool readDataSetHDF5(const H5::Group& group, const std::string& name, std::vector<uint32_t>& out,
                     const H5::PredType& memoryType)
{
    return readWhole(group, name, out, memoryType);
}

bool readDataSetHDF5(const H5::Group& group, const std::string& name, std::vector<int32_t>& out,
                     const H5::PredType& memoryType)
{
    return readWhole(group, name, out, memoryType);
}

bool readDataSetHDF5(const H5::Group& group, const std::string& name, std::vector<float>& out,
                     const H5::PredType& memoryType)
{
    return readWhole(group, name, out, memoryType);
}

bool readDataSetHDF5(const H5::Group& group, const std::string& name, std::vector<uint16_t>& out,
                     const H5::PredType& memoryType)
{
    return readWhole(group, name, out, memoryType);
}

bool readDataSetHDF5(const H5::Group& group, const std::string& name, std::vector<uint8_t>& out,
                     const H5::PredType& memoryType)
{
    return readWhole(group, name, out, memoryType);
}

bool readDataSetSliceHDF5(const H5::DataSet& dataSet, std::vector<uint32_t>& out,
                          const H5::PredType& memoryType, hsize_t offset, hsize_t count)
{
    return readSlice(dataSet, out, memoryType, offset, count);
}

bool readDataSetSliceHDF5(const H5::DataSet& dataSet, std::vector<float>& out,
                          const H5::PredType& memoryType, hsize_t offset, hsize_t count)
{
    return readSlice(dataSet, out, memoryType, offset, count);
}

bool readDataSetSliceHDF5(const H5::DataSet& dataSet, std::vector<uint16_t>& out,
                          const H5::PredType& memoryType, hsize_t offset, hsize_t count)
{
    return readSlice(dataSet, out, memoryType, offset, count);
}

// Text ends at the first NUL, or at `size` when the cell is full and has none. An 8-byte cell
// holding "CD4" in quotes and three NULs has length 5; skipping the opening quote and taking 2 off
// leaves CD4.
QString decodeStringCell(const char* cell, size_t size, bool keepQuotes)
{
    const void* nul = std::memchr(cell, '\0', size);
    size_t length = nul ? size_t(static_cast<const char*>(nul) - cell) : size;
    if (!keepQuotes && length > 0 && cell[0] == '"') {
        // A quoted name loses both quotes; a lone quote leaves nothing.
        ++cell;
        length = length >= 2 ? length - 2 : 0;
    }
    return QString::fromUtf8(cell, int(length));
}

// Reports failure only through the size of `out`: a std::exception is printed and the list
// emptied, so callers compare its size with `count`.
void readFixedLengthStrings(const H5::DataSet& dataSet, hsize_t count, QStringList& out,
                            bool keepQuotes)
{
    out.clear();
    try {
        const H5::DataType type = dataSet.getDataType();
        const size_t cellSize = type.getSize();
        // One block holds all cells back to back in the file's own type, so no conversion takes
        // place. With 16-byte cells, cell 2 starts at byte 32.
        std::vector<char> buffer(size_t(count) * cellSize);
        if (count > 0)
            dataSet.read(buffer.data(), type);
        out.reserve(int(count));
        for (hsize_t i = 0; i < count; ++i)
            out.append(decodeStringCell(buffer.data() + i * cellSize, cellSize, keepQuotes));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        out.clear();
    }
}

void readVariableLengthStrings(const H5::DataSet& dataSet, hsize_t count, QStringList& out,
                               bool keepQuotes)
{
    out.clear();
    try {
        H5::StrType memoryType(H5::PredType::C_S1, H5T_VARIABLE);
        // The library does not convert between ASCII and UTF-8 strings, so the memory type has to
        // take over the stored character set. Decoding as UTF-8 suits both, ASCII being a subset.
        memoryType.setCset(dataSet.getStrType().getCset());
        std::vector<char*> cells(size_t(count), nullptr);
        if (count == 0)
            return;
        // The library follows each string's heap reference unchecked.
        checkGlobalHeapReferences(dataSet, dataSet.getObjName());
        dataSet.read(cells.data(), memoryType);
        // HDF5 allocated every string; they go back however decoding ends.
        struct Reclaim
        {
            // `type` and `cells` refer to locals declared earlier in the try block, which are
            // destroyed after this guard, also when decoding throws. The guard is created only
            // after the read has returned.
            const H5::StrType& type;
            const H5::DataSpace space;
            std::vector<char*>& cells;
            ~Reclaim() { H5Dvlen_reclaim(type.getId(), space.getId(), H5P_DEFAULT, cells.data()); }
        } reclaim{memoryType, dataSet.getSpace(), cells};
        out.reserve(int(count));
        // A null pointer is an element without a string. It becomes an empty entry instead of
        // being skipped, so list positions keep matching element positions and the size check in
        // the callers holds.
        for (const char* cell : cells)
            out.append(cell ? decodeStringCell(cell, std::strlen(cell), keepQuotes) : QString());
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        out.clear();
    }
}

bool readStringDataSetHDF5(const H5::Group& group, const std::string& name, QStringList& out,
                           bool keepQuotes)
{
    H5::DataSet dataSet;
    hsize_t extent = 0;
    if (!openOneDimensionalDataSet(group, name, dataSet, extent))
        return false;
    // Asked before isVariableStr, which only makes sense for a string type. `out` keeps its old
    // content on this return.
    if (dataSet.getTypeClass() != H5T_STRING)
        return false;
    if (dataSet.getDataType().isVariableStr())
        readVariableLengthStrings(dataSet, extent, out, keepQuotes);
    else
        readFixedLengthStrings(dataSet, extent, out, keepQuotes);
    // A read that failed half-way must not pass for a data set without strings.
    return out.size() == int(extent);
}

// Opens the data set itself instead of calling readStringDataSetHDF5, because it needs the extent
// for the header and its own limit on it.
bool readBarcodes(const H5::Group& dataGroup, WQM_FileHeader& header)
{
    std::cout << std::endl;
    H5::DataSet dataSet;
    hsize_t extent = 0;
    // The limit keeps the later casts of the extent to int and int32_t exact.
    if (!openOneDimensionalDataSet(dataGroup, "barcodes", dataSet, extent) ||
        dataSet.getTypeClass() != H5T_STRING ||
        extent > hsize_t(std::numeric_limits<int32_t>::max()))
        return false;
    QStringList names;
    if (dataSet.getDataType().isVariableStr())
        readVariableLengthStrings(dataSet, extent, names);
    else
        readFixedLengthStrings(dataSet, extent, names);
    // A failed decode leaves no names; the count must still describe the container's rows.
    if (names.size() != int(extent))
        return false;
    // The header is changed only from here on, so a false return leaves its count and names as
    // they were.
    header.setEventCount(int32_t(extent), false);
    header.itemNames() = names;
    return true;
}
