#pragma once
// Writes a synthetic data set in the viewer's single-cell HDF5 layout: one data group at the root
// holding "barcodes", "genes", "gene_names", "gene_anno", the matrix (sparse rows or dense
// columns) and the "meta" group of categorical variables with colours.
#include "SingleCellModel.h"
#include "SingleCellOptions.h"

#include <cstdint>
#include <vector>

namespace scgen {

struct GenerationSummary
{
    std::uint32_t cells = 0;
    std::uint32_t genes = 0;
    std::uint64_t storedValues = 0; // non-zero entries of the matrix
    double density() const
    {
        return cells && genes ? double(storedValues) / (double(cells) * double(genes)) : 0.0;
    }
};

// Writes options.outputPath, replacing an existing file. Throws std::invalid_argument for options
// that validateOptions rejects (or an empty path) and std::runtime_error when HDF5 cannot write
// the file.
GenerationSummary writeSingleCellFile(const SingleCellOptions& options);

// The same with a model built beforehand from the options it holds (tests compare the file with
// the model's rows).
GenerationSummary writeSingleCellFile(const SingleCellModel& model);

// The same with other meta-data variables than the model's (each with one label per cell).
// Throws std::invalid_argument when a variable's labels do not fit the cells.
GenerationSummary writeSingleCellFile(const SingleCellModel& model,
                                      const std::vector<CategoricalVariable>& metaVariables);

} // namespace scgen
