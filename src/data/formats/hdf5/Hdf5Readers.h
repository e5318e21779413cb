#pragma once
// Readers for the one-dimensional data sets of the single-cell HDF5 layout, shared by the
// single-file and the multi-file loaders. Numbers are read through HDF5's conversion into the
// given memory type, so any integer or floating type HDF5 can convert is accepted. HDF5 errors
// surface as H5::Exception; the callers catch them. None of these may run inside an OpenMP region.
#include <H5Cpp.h>

#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class WQM_FileHeader;

// True when `name` exists in `group` and is a one-dimensional data set; `extent` gets its length.
// A length the file cannot hold throws std::out_of_range (see checkDataSetExtent).
bool openOneDimensionalDataSet(const H5::Group& group, const std::string& name,
                               H5::DataSet& dataSet, hsize_t& extent);

// Throws std::out_of_range naming the data set when it claims more elements than can be real,
// before anything is allocated for them: stored as they are, they cannot take more bytes than the
// file; compressed, they cannot unpack to more than the machine's memory. Values stored outside the
// file are refused as well.
void checkDataSetExtent(const H5::DataSet& dataSet, const std::string& name, hsize_t extent);

// The name of object `index` of `group`; a name longer than the file is refused with
// std::out_of_range.
std::string objectNameByIndex(const H5::Group& group, hsize_t index);

// Reads the whole data set into `out`; false when it is missing or not one-dimensional. The
// memory type's size must equal the element size (32-bit integers and floats, 16-bit, 8-bit).
bool readDataSetHDF5(const H5::Group& group, const std::string& name, std::vector<uint32_t>& out,
                     const H5::PredType& memoryType);
bool readDataSetHDF5(const H5::Group& group, const std::string& name, std::vector<int32_t>& out,
                     const H5::PredType& memoryType);
bool readDataSetHDF5(const H5::Group& group, const std::string& name, std::vector<float>& out,
                     const H5::PredType& memoryType);
bool readDataSetHDF5(const H5::Group& group, const std::string& name, std::vector<uint16_t>& out,
                     const H5::PredType& memoryType);
bool readDataSetHDF5(const H5::Group& group, const std::string& name, std::vector<uint8_t>& out,
                     const H5::PredType& memoryType);

// Reads elements [offset, offset + count) of an open one-dimensional data set. Throws
// std::out_of_range when the range reaches beyond the data set.
bool readDataSetSliceHDF5(const H5::DataSet& dataSet, std::vector<uint32_t>& out,
                          const H5::PredType& memoryType, hsize_t offset, hsize_t count);
bool readDataSetSliceHDF5(const H5::DataSet& dataSet, std::vector<float>& out,
                          const H5::PredType& memoryType, hsize_t offset, hsize_t count);
bool readDataSetSliceHDF5(const H5::DataSet& dataSet, std::vector<uint16_t>& out,
                          const H5::PredType& memoryType, hsize_t offset, hsize_t count);

// Reads a one-dimensional string data set, fixed- or variable-length; false when it is missing,
// not one-dimensional, does not hold strings or could not be decoded. The multi-file loader keeps
// quoted names as they are (`keepQuotes`).
bool readStringDataSetHDF5(const H5::Group& group, const std::string& name, QStringList& out,
                           bool keepQuotes = false);

// Sets the header's event count to the length of "barcodes" and reads the barcodes into its item
// names; false when "barcodes" is missing, not one-dimensional or too long for an event count.
bool readBarcodes(const H5::Group& dataGroup, WQM_FileHeader& header);

// Decodes `count` cells of a fixed-length string data set (see decodeStringCell). A standard
// exception during the read prints its message and leaves the list empty.
void readFixedLengthStrings(const H5::DataSet& dataSet, hsize_t count, QStringList& out,
                            bool keepQuotes = false);
// The same for variable-length strings, the default of h5py and many other writers. Strings whose
// heap references are not sound (see checkGlobalHeapReferences) are refused before they are read.
void readVariableLengthStrings(const H5::DataSet& dataSet, hsize_t count, QStringList& out,
                               bool keepQuotes = false);

// One string cell: cut at its first NUL; unless `keepQuotes`, a value in double quotes loses its
// first and last byte.
QString decodeStringCell(const char* cell, size_t size, bool keepQuotes = false);
