/*
 * Writes lists held in memory as one-dimensional data sets under the caller's group. The numeric
 * overloads forward to one template, while strings are first packed into a single buffer of
 * equally wide cells. Both paths announce the name, create the data set, write only when there are
 * elements and then close it. HDF5 errors are not caught on the way.
 */
#include "data/formats/hdf5/Hdf5Writers.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

void announce(const std::string& name, size_t count)
{
    std::cout << "AddDataSetToGroupHDF5 " << name << " " << count << std::endl;
}

template <class T>
bool writeNumbers(H5::Group& group, const std::string& name, const std::vector<T>& values,
                  const H5::PredType& type)
{
    announce(name, values.size());
    // HDF5 walks the vector's memory in steps of the type's size, so a wider type would read past
    // its end. Checking before createDataSet means a mismatch leaves no data set behind in the
    // group.
    if (type.getSize() != sizeof(T))
        throw std::logic_error("AddDataSetToGroupHDF5: type does not match the element size");
    const hsize_t count = values.size();
    H5::DataSpace space(1, &count);
    H5::DataSet dataSet = group.createDataSet(name, type, space);
    if (count > 0)
        dataSet.write(values.data(), type);
    dataSet.close();
    return true;
}

} // namespace

bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name, const QStringList& values,
                           bool writeWhenEmpty)
{
    announce(name, size_t(values.size()));
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(values.size()));
    size_t longest = 0;
    for (const QString& value : values) {
        bytes.push_back(value.toUtf8());
        // Width is counted in UTF-8 bytes, not characters: "é" needs two.
        longest = std::max(longest, size_t(bytes.back().size()));
    }
    if (longest == 0) {
        if (!writeWhenEmpty) {
            std::cout << name << " is empty to will not be written" << std::endl;
            return false;
        }
        longest = 1; // HDF5 has no string type of size 0
    }
    // Cell i starts at i * longest. "ab" and "cde" give a width of 3 and the six bytes a, b, NUL,
    // c, d, e, so the longest string fills its cell without a NUL behind it.
    std::vector<char> buffer(bytes.size() * longest, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        std::memcpy(buffer.data() + i * longest, bytes[i].constData(), size_t(bytes[i].size()));

    H5::StrType type(H5::PredType::C_S1, longest);
    const hsize_t count = bytes.size();
    H5::DataSpace space(1, &count);
    H5::DataSet dataSet = group.createDataSet(name, type, space);
    if (count > 0)
        dataSet.write(buffer.data(), type);
    dataSet.close();
    return true;
}

bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name,
                           const std::vector<uint64_t>& values, const H5::PredType& type)
{
    return writeNumbers(group, name, values, type);
}

bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name,
                           const std::vector<uint32_t>& values, const H5::PredType& type)
{
    return writeNumbers(group, name, values, type);
}

bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name,
                           const std::vector<float>& values, const H5::PredType& type)
{
    return writeNumbers(group, name, values, type);
}

bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name,
                           const std::vector<uint16_t>& values, const H5::PredType& type)
{
    return writeNumbers(group, name, values, type);
}

bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name,
                           const std::vector<uint8_t>& values, const H5::PredType& type)
{
    return writeNumbers(group, name, values, type);
}
