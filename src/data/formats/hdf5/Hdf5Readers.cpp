#include "data/formats/hdf5/Hdf5Readers.h"

#include "data/model/WQM_FileHeader.h"

#include <cstring>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace {

template <class T>
bool readWhole(const H5::Group& group, const std::string& name, std::vector<T>& out,
               const H5::PredType& memoryType)
{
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
    if (offset > extent || count > extent - offset)
        throw std::out_of_range("readDataSetSliceHDF5: slice beyond the data set");
    out.resize(count);
    if (count == 0)
        return true;
    fileSpace.selectHyperslab(H5S_SELECT_SET, &count, &offset);
    H5::DataSpace memorySpace(1, &count);
    dataSet.read(out.data(), memoryType, memorySpace, fileSpace);
    return true;
}

} // namespace

bool openOneDimensionalDataSet(const H5::Group& group, const std::string& name,
                               H5::DataSet& dataSet, hsize_t& extent)
{
    if (!group.nameExists(name) || group.childObjType(name) != H5O_TYPE_DATASET)
        return false;
    dataSet = group.openDataSet(name);
    const H5::DataSpace space = dataSet.getSpace();
    if (space.getSimpleExtentType() != H5S_SIMPLE || space.getSimpleExtentNdims() != 1)
        return false;
    space.getSimpleExtentDims(&extent);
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

QString decodeStringCell(const char* cell, size_t size)
{
    const void* nul = std::memchr(cell, '\0', size);
    size_t length = nul ? size_t(static_cast<const char*>(nul) - cell) : size;
    if (length > 0 && cell[0] == '"') {
        // A quoted name loses both quotes; a lone quote leaves nothing.
        ++cell;
        length = length >= 2 ? length - 2 : 0;
    }
    return QString::fromUtf8(cell, int(length));
}

void readFixedLengthStrings(const H5::DataSet& dataSet, hsize_t count, QStringList& out)
{
    out.clear();
    try {
        const H5::DataType type = dataSet.getDataType();
        const size_t cellSize = type.getSize();
        std::vector<char> buffer(size_t(count) * cellSize);
        if (count > 0)
            dataSet.read(buffer.data(), type);
        out.reserve(int(count));
        for (hsize_t i = 0; i < count; ++i)
            out.append(decodeStringCell(buffer.data() + i * cellSize, cellSize));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        out.clear();
    }
}

void readVariableLengthStrings(const H5::DataSet& dataSet, hsize_t count, QStringList& out)
{
    out.clear();
    try {
        H5::StrType memoryType(H5::PredType::C_S1, H5T_VARIABLE);
        memoryType.setCset(dataSet.getStrType().getCset());
        std::vector<char*> cells(size_t(count), nullptr);
        if (count == 0)
            return;
        dataSet.read(cells.data(), memoryType);
        // HDF5 allocated every string; they go back however decoding ends.
        struct Reclaim
        {
            const H5::StrType& type;
            const H5::DataSpace space;
            std::vector<char*>& cells;
            ~Reclaim() { H5Dvlen_reclaim(type.getId(), space.getId(), H5P_DEFAULT, cells.data()); }
        } reclaim{memoryType, dataSet.getSpace(), cells};
        out.reserve(int(count));
        for (const char* cell : cells)
            out.append(cell ? decodeStringCell(cell, std::strlen(cell)) : QString());
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        out.clear();
    }
}

bool readStringDataSetHDF5(const H5::Group& group, const std::string& name, QStringList& out)
{
    H5::DataSet dataSet;
    hsize_t extent = 0;
    if (!openOneDimensionalDataSet(group, name, dataSet, extent))
        return false;
    if (dataSet.getTypeClass() != H5T_STRING)
        return false;
    if (dataSet.getDataType().isVariableStr())
        readVariableLengthStrings(dataSet, extent, out);
    else
        readFixedLengthStrings(dataSet, extent, out);
    // A read that failed half-way must not pass for a data set without strings.
    return out.size() == int(extent);
}

bool readBarcodes(const H5::Group& dataGroup, WQM_FileHeader& header)
{
    std::cout << std::endl;
    H5::DataSet dataSet;
    hsize_t extent = 0;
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
    header.setEventCount(int32_t(extent), false);
    header.itemNames() = names;
    return true;
}
