#pragma once
// Loaded files for the tests of every layer: the process-wide data manager holds small in-memory
// files whose values the tests choose (or draw at random, as bfloat16 values with zeros, NaN and
// infinities), and reference computations read the same values back.
#include "data/model/PointRef.h"
#include "data/manager/WQM_DataManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace derivedfixture {

// Rows of float values; every row of one file has the same length.
using Matrix = std::vector<std::vector<float>>;

// A file named `name` (its header's file name and its path) with the given values.
struct FileSpec
{
    QString name;
    Matrix values;
};

// Replaces the process-wide data manager by a fresh one holding the files, in order. The dimension
// names are "g0", "g1", ...
WQM_DataManager* loadFiles(const std::vector<FileSpec>& files);

// Random values as a container stores them: mostly zeros, otherwise bfloat16-rounded positive
// values with few distinct levels (so histograms have repeated bins), and with the given shares
// of NaN and infinities.
Matrix randomMatrix(std::mt19937& rng, size_t rows, size_t columns, double zeroShare,
                    double nanShare = 0.0, double infShare = 0.0);

// The value the data manager's containers hold for a point.
float storedValue(const PointRef& point, uint32_t dimension);

// All points of a file, in row order.
std::vector<PointRef> pointsOfFile(int16_t file, uint64_t rows);

// Deletes the process-wide data manager when a test ends.
class DataManagerTest : public ::testing::Test
{
protected:
    void TearDown() override;
};

} // namespace derivedfixture
