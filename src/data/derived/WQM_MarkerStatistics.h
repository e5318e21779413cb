#pragma once
// Statistics of one marker over a group of cells: counts, sums, means and spreads over all values
// and over the non-zero values, the share of values above an expression threshold, two comparison
// fields that the cluster statistics fill, and a histogram of the non-zero values.
//
// Usage: reset(), add() or addMultiple() per value, finalize(). Records are copied by value; copy
// a constructed record instead of constructing many, since each construction reads the threshold
// from the INI file.
#include "data/derived/ValueCountHistogram.h"

#include <cstdint>

class WQM_MarkerStatistics
{
public:
    // The threshold comes from the INI file ("statistics"/"betaValueThreshold"), 1.0 without it.
    WQM_MarkerStatistics();

    // Every field except the threshold becomes 0 and the histogram empty.
    void reset();
    // Infinities and NaN are ignored.
    void add(double x);
    void addMultiple(double x, uint64_t n);
    // Means, fraction and spreads from the accumulated values; leaves the comparison fields alone.
    void finalize();

    double threshold = 1.0;
    double mean = 0;
    double sum = 0;
    // Population variances (divided by the count), from the histogram: never negative.
    double variance = 0;
    double standardDeviation = 0;
    uint64_t count = 0;
    double nonZeroMean = 0;
    double nonZeroSum = 0;
    double nonZeroVariance = 0;
    double nonZeroStandardDeviation = 0;
    uint64_t nonZeroCount = 0;
    // Values strictly above the threshold.
    uint64_t aboveCount = 0;
    double aboveFraction = 0;
    // Comparison with the pooled other clusters; 0 outside the cluster statistics.
    double fractionDifference = 0;
    double meanDifference = 0;
    ValueCountHistogram histogram;
};
