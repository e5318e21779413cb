#pragma once
// Writers of the one-dimensional data sets of the single-cell HDF5 layout. Each prints
// "AddDataSetToGroupHDF5 " + name + " " + element count first. HDF5 errors surface as
// H5::Exception for the caller to catch. Not for use inside an OpenMP region.
#include <H5Cpp.h>

#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

// Fixed-length strings (UTF-8), the type sized to the longest string, shorter ones padded with
// NUL bytes. A list that is empty or holds only empty strings is not written (a message says so)
// unless `writeWhenEmpty`; then its cells are one byte wide. True when the data set was written.
bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name, const QStringList& values,
                           bool writeWhenEmpty = false);
// Numbers, with `type` as both the file and the memory type; empty vectors are written too.
bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name,
                           const std::vector<uint64_t>& values, const H5::PredType& type);
bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name,
                           const std::vector<uint32_t>& values, const H5::PredType& type);
bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name,
                           const std::vector<float>& values, const H5::PredType& type);
bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name,
                           const std::vector<uint16_t>& values, const H5::PredType& type);
bool AddDataSetToGroupHDF5(H5::Group& group, const std::string& name,
                           const std::vector<uint8_t>& values, const H5::PredType& type);
