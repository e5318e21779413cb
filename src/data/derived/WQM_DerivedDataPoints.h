#pragma once
// A named list of data points (kind 1): the two global selections, "All Points", the per-file
// selections, the input of every analysis, the result of down-sampling. Besides the points it
// caches, per loaded file, the rows of its points and their count, and per dimension of the merged
// header the median, a statistics record and a variance-stabilised statistics record.
//
// Writers change `points` directly and call setOutOfDate() in the same step; the compute
// operations rebuild a cache only when its flag is set. A cancelled run (the progress reporter's
// canceling flag) leaves its cache out of date, so the next request computes again.
#include "data/model/PointRef.h"
#include "data/derived/WQM_DerivedData.h"
#include "data/derived/WQM_MarkerStatistics.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class WQM_DerivedDataPoints : public WQM_DerivedData
{
public:
    WQM_DerivedDataPoints();

    // Point selections have no JSON: the texts stay empty.
    void rebuildJson() override {}

    // Sets the name and copies the points; every cache goes out of date.
    void setPoints(const std::string& name, const std::vector<PointRef>& newPoints);
    // Every cache out of date; call it whenever `points` changes.
    void setOutOfDate();

    // Rebuilds fileRows and fileCounts, at every call.
    void updateFileIndices();
    // Per-dimension statistics behind the progress display. With restoreThreadCount the OpenMP
    // thread count read at the start is set again at the end.
    void computeStatistics(bool restoreThreadCount);
    // Per-dimension medians: 0 for a dimension that is mostly zeros, else the lower middle of its
    // values without NaN.
    void computeMedians();
    // Statistics of the variance-stabilised values, from the statistics' histograms.
    void computeVstStatistics();
    // Per dimension the range of the non-zero values, widened to include 0.
    void computeMinMax(std::vector<std::pair<float, float>>& ranges) const;
    // Fills this selection with a random subset of `source` holding targets[f] points of file f,
    // in the source's order within each file. A target beyond the file's count in the source takes
    // the whole file. Announces dataRefreshed.
    void downsample(WQM_DerivedDataPoints* source, const std::vector<int32_t>& targets);

    // In selection order; duplicates are kept.
    std::vector<PointRef> points;
    // Per loaded file the rows of its points, in point order, and their number.
    std::vector<std::vector<int32_t>> fileRows;
    std::vector<int32_t> fileCounts;
    // Per dimension of the merged header.
    std::vector<float> medians;
    std::vector<WQM_MarkerStatistics> statistics;
    std::vector<WQM_MarkerStatistics> vstStatistics;

    // Never cleared: the per-file rows are rebuilt at every request.
    bool fileRowsOutOfDate = true;
    bool mediansOutOfDate = true;
    bool statisticsOutOfDate = true;
    bool vstStatisticsOutOfDate = true;

private:
    // Set while a statistics loop of this object runs. The loop processes events, and a request
    // arriving through them must not resize the records the workers are filling.
    bool m_computing = false;
};

// The variance-stabilising transform of a count-like value x for the trend var = c0 + b·mean +
// a·mean²: log2 of the inverse-hyperbolic form, NaN where it has no real value.
double varianceStabilizingTransform(double a, double b, double x);
