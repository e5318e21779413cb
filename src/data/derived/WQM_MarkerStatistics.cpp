/*
 * Collects the values of a marker as counts, sums and a histogram, then derives means and spreads
 * in finalize(). Zeros are counted but get no bin, so their number is recovered there as the total
 * minus the binned count. finalize() leaves a mean untouched when its count is 0, so a reused
 * record needs reset() first.
 */
#include "data/derived/WQM_MarkerStatistics.h"

#include "data/settings/UI_Settings.h"

#include <QSettings>

#include <cmath>

WQM_MarkerStatistics::WQM_MarkerStatistics()
{
    if (QSettings* ini = iniSettings(false)) {
        bool ok = false;
        const double value =
            ini->value(QStringLiteral("statistics/betaValueThreshold"), 1.0).toDouble(&ok);
        if (ok)
            threshold = value;
    }
}

void WQM_MarkerStatistics::reset()
{
    mean = sum = variance = standardDeviation = 0;
    nonZeroMean = nonZeroSum = nonZeroVariance = nonZeroStandardDeviation = 0;
    count = nonZeroCount = aboveCount = 0;
    aboveFraction = fractionDifference = meanDifference = 0;
    histogram.clear();
}

void WQM_MarkerStatistics::add(double x)
{
    addMultiple(x, 1);
}

void WQM_MarkerStatistics::addMultiple(double x, uint64_t n)
{
    // A multiplicity of 0 must not leave an empty bin behind.
    if (!std::isfinite(x) || n == 0)
        return;
    if (x != 0) {
        nonZeroCount += n;
        nonZeroSum += double(n) * x;
        histogram.add(float(x), n);
    }
    // This test stands outside the non-zero branch because 0 also counts as above when the
    // threshold is negative.
    if (x > threshold)
        aboveCount += n;
    count += n;
}

void WQM_MarkerStatistics::finalize()
{
    if (nonZeroCount != 0)
        nonZeroMean = nonZeroSum / double(nonZeroCount);
    sum = nonZeroSum;
    if (count != 0) {
        mean = nonZeroSum / double(count);
        aboveFraction = double(aboveCount) / double(count);
    }

    // Two passes, the second over the distinct values: sums of squared deviations cannot come out
    // negative the way a difference of sums of squares can.
    double squares = 0;
    double nonZeroSquares = 0;
    uint64_t binned = 0;
    for (const ValueCountHistogram::Bin& bin : histogram.bins) {
        const double n = double(bin.count);
        squares += n * (double(bin.value) - mean) * (double(bin.value) - mean);
        nonZeroSquares += n * (double(bin.value) - nonZeroMean) * (double(bin.value) - nonZeroMean);
        binned += bin.count;
    }
    // For 0, 0, 2, 4 the mean is 1.5: the bins give 6.5, the two zeros add 4.5, and the variance
    // is 11 / 4 = 2.75. The comparison keeps the unsigned subtraction from wrapping.
    const uint64_t zeros = count > binned ? count - binned : 0;
    squares += double(zeros) * mean * mean;
    variance = count != 0 ? squares / double(count) : 0;
    nonZeroVariance = nonZeroCount != 0 ? nonZeroSquares / double(nonZeroCount) : 0;
    standardDeviation = std::sqrt(variance);
    nonZeroStandardDeviation = std::sqrt(nonZeroVariance);
}
