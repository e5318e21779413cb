#pragma once
// Variable-length strings are stored as references into the file's global heap: per element its
// length, the address of a heap collection and the index of an object in it. The HDF5 library
// (1.10) trusts both when it reads them: an index the collection does not hold, an object larger
// than the element's length or a collection whose objects run past its end make it copy from
// memory it never filled, or past the buffer it allocated. This check reads the references and the
// collections they point to from the file's own bytes and refuses the data set before the library
// converts a single string.
#include <H5Cpp.h>

#include <string>

// Throws std::out_of_range ("problem reading <name>: ...") unless every element of the
// one-dimensional variable-length string data set refers to an object of a sound heap collection
// whose size is the element's length. Elements without a string (no heap address or length 0) are
// not looked up, as the library does not look them up either. Chunks are read raw and unfiltered
// through the library's own filters; strings kept in the object header (compact storage) cannot be
// reached this way and are refused.
void checkGlobalHeapReferences(const H5::DataSet& dataSet, const std::string& name);
