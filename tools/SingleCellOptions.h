#pragma once
// What the synthetic single-cell data set looks like and how it is written.
#include <cstdint>
#include <string>
#include <vector>

namespace scgen {

// Sparse: compressed rows ("indptr", "indices", values). Dense: one data set per gene under
// "column".
enum class MatrixForm { Sparse, Dense };
// Which value data sets the sparse form holds: "data16" (bfloat16 patterns), "data" (floats) or
// both.
enum class ValueStorage { BFloat16, Float, Both };
enum class StringKind { FixedLength, VariableLength };

struct SingleCellOptions
{
    std::string outputPath;
    std::uint32_t cells = 3000;
    std::uint32_t genes = 2000;
    std::uint64_t seed = 1;
    // Seed of the cells (types, donors, library sizes, barcodes and counts); 0 takes `seed`.
    // Files that share `seed` but not `cellSeed` have the same genes and cluster hierarchy with
    // other cells, as samples of related species do.
    std::uint64_t cellSeed = 0;
    MatrixForm form = MatrixForm::Sparse;
    ValueStorage values = ValueStorage::BFloat16;
    // Fixed-length strings are what the viewer reads; variable-length ones are what many other
    // tools write.
    StringKind strings = StringKind::FixedLength;
    // Approximate fraction of non-zero entries before marker genes raise it a little.
    double density = 0.1;
    // Cluster hierarchy: classes, subclasses in each class, types in each subclass.
    std::uint32_t classes = 3;
    std::uint32_t subclassesPerClass = 3;
    std::uint32_t typesPerSubclass = 3;
    // Class names in place of the built-in ones (also the prefix of their subclasses' names);
    // classes beyond the list keep the built-in names.
    std::vector<std::string> classNames;
    // Up-regulated genes of each cluster, at every level of the hierarchy.
    std::uint32_t markersPerCluster = 10;
    std::uint32_t donors = 4;
    // Name of the data group, the root's only object.
    std::string groupName = "synthetic";
    // 0 writes the matrix uncompressed; 1 to 9 use HDF5's deflate filter.
    int deflateLevel = 0;
    bool writeGeneNames = true;
    bool writeGeneAnnotations = true;
    bool writeMetaData = true;
    // OpenMP threads for generating the values; 0 uses OpenMP's default. The data never depend
    // on it.
    int threads = 0;
};

// Empty when the options describe a data set that can be generated, else what is wrong. The
// output path is not checked here.
std::string validateOptions(const SingleCellOptions& options);

struct ParsedArguments
{
    SingleCellOptions options;
    bool helpRequested = false;
    std::string error; // empty when the arguments were understood
};

// Command-line arguments after the program name.
ParsedArguments parseArguments(const std::vector<std::string>& arguments);
std::string usageText(const std::string& program);

} // namespace scgen
