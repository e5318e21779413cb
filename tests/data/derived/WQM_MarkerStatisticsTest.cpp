/*
 * Checks the marker statistics against a plain two-pass calculation and against hand-picked edge
 * cases. A record is reset, fed with add or addMultiple, and finalized before its means, variances
 * and fractions are read; the counts can be read while values are still being added. Zeros take
 * part in the count but not in the non-zero figures or the histogram, and non-finite values are
 * ignored. The last test redirects the INI directory, a setting shared by the whole process, and
 * puts it back at the end.
 */
#include "data/derived/WQM_MarkerStatistics.h"

#include "data/model/Bfloat16.h"
#include "data/settings/UI_Settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Straightforward statistics of the finite values, for comparison.
struct Reference
{
    uint64_t count = 0, nonZeroCount = 0, aboveCount = 0;
    double sum = 0, mean = 0, nonZeroMean = 0, variance = 0, nonZeroVariance = 0;
    double aboveFraction = 0;
    // Keyed by float because the test values come from bfloat16 or are short binary fractions, so
    // the conversion from double loses nothing.
    std::map<float, uint64_t> histogram;

    // The means must be complete before the variances, which sum squared distances from them. Both
    // variances divide by the number of values, not by one less: 4 and 0 have mean 2 and variance
    // 4.
    Reference(const std::vector<double>& values, double threshold)
    {
        std::vector<double> finite, nonZero;
        for (double v : values) {
            if (!std::isfinite(v))
                continue;
            finite.push_back(v);
            // Negative zero compares equal to zero, so it too stays out of the histogram.
            if (v != 0) {
                nonZero.push_back(v);
                ++histogram[float(v)];
            }
            // Zeros are compared as well, so with the threshold -0.5 each zero counts as above.
            if (v > threshold)
                ++aboveCount;
        }
        count = finite.size();
        nonZeroCount = nonZero.size();
        for (double v : nonZero)
            sum += v;
        // With no finite value the fields keep their initial zeros instead of becoming 0/0, which
        // is NaN and would fail any comparison.
        if (count) {
            mean = sum / double(count);
            aboveFraction = double(aboveCount) / double(count);
            for (double v : finite)
                variance += (v - mean) * (v - mean) / double(count);
        }
        if (nonZeroCount) {
            nonZeroMean = sum / double(nonZeroCount);
            for (double v : nonZero)
                nonZeroVariance += (v - nonZeroMean) * (v - nonZeroMean) / double(nonZeroCount);
        }
    }
};

// Expects a finalized record whose threshold equals the one given to the reference; otherwise the
// above counts and fractions cannot agree.
void expectMatches(const WQM_MarkerStatistics& s, const Reference& r)
{
    // The tolerance grows with the expected value but never reaches zero: 1e-9 for an expected 0,
    // about 1e-6 for 1000. This leaves room for the record and the reference to round differently.
    const auto near = [](double expected) { return 1e-9 * (1 + std::abs(expected)); };
    EXPECT_EQ(s.count, r.count);
    EXPECT_EQ(s.nonZeroCount, r.nonZeroCount);
    EXPECT_EQ(s.aboveCount, r.aboveCount);
    EXPECT_NEAR(s.sum, r.sum, near(r.sum));
    // Zeros add nothing to a sum, so the sum over all values and the one over non-zero values
    // share one reference.
    EXPECT_NEAR(s.nonZeroSum, r.sum, near(r.sum));
    EXPECT_NEAR(s.mean, r.mean, near(r.mean));
    EXPECT_NEAR(s.nonZeroMean, r.nonZeroMean, near(r.nonZeroMean));
    EXPECT_NEAR(s.variance, r.variance, near(r.variance));
    EXPECT_NEAR(s.nonZeroVariance, r.nonZeroVariance, near(r.nonZeroVariance));
    EXPECT_NEAR(s.standardDeviation, std::sqrt(r.variance), near(std::sqrt(r.variance)));
    EXPECT_NEAR(s.nonZeroStandardDeviation, std::sqrt(r.nonZeroVariance),
                near(std::sqrt(r.nonZeroVariance)));
    EXPECT_DOUBLE_EQ(s.aboveFraction, r.aboveFraction);
    // Copying into a map makes the order of the bins irrelevant. It would also merge two bins of
    // the same value, which is why the sizes are compared separately below.
    std::map<float, uint64_t> bins;
    for (const auto& bin : s.histogram.bins)
        bins[bin.value] = bin.count;
    EXPECT_EQ(bins, r.histogram);
    EXPECT_EQ(s.histogram.bins.size(), r.histogram.size()) << "bins are unique";
    EXPECT_EQ(s.histogram.total, r.nonZeroCount);
}

// bfloat16 values as the containers hold them, with zeros, NaN and infinities mixed in.
std::vector<double> randomValues(std::mt19937& rng, size_t n)
{
    // One uniform draw picks the kind of value: 5% NaN, 1.5% each of plus and minus infinity, 42%
    // zero and 50% normal. A draw of 0.07, for example, gives minus infinity.
    std::uniform_real_distribution<double> kind(0, 1);
    std::normal_distribution<float> normal(1.5f, 2.0f);
    std::vector<double> values(n);
    for (double& v : values) {
        const double k = kind(rng);
        if (k < 0.05)
            v = kNaN;
        else if (k < 0.08)
            v = k < 0.065 ? kInf : -kInf;
        else if (k < 0.5)
            v = 0;
        else {
            uint16_t pattern;
            // The round trip through bfloat16 leaves few significant bits, so many draws fall on
            // the same value and the histogram has to count repeats.
            floatToBfloat16(pattern, normal(rng));
            v = double(bfloat16ToFloat(pattern));
        }
    }
    return values;
}

} // namespace

TEST(WQM_MarkerStatisticsTest, AgreesWithAReferenceOnRandomBfloat16Values)
{
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 rng(2024);
    // Size 0 covers the empty record, and sizes 1 and 2 may hold no finite or no non-zero value at
    // all.
    for (size_t n : {0, 1, 2, 17, 1000, 20000}) {
        const std::vector<double> values = randomValues(rng, n);
        for (double threshold : {1.0, 0.0, -0.5}) {
            WQM_MarkerStatistics s;
            // The threshold has to be in place before the first add, because values are compared
            // with it as they arrive.
            s.threshold = threshold;
            s.reset();
            for (double v : values)
                s.add(v);
            s.finalize();
            SCOPED_TRACE(testing::Message() << n << " values, threshold " << threshold);
            expectMatches(s, Reference(values, threshold));
            // The difference fields are not part of a single record's result, so finalize must
            // leave them at zero.
            EXPECT_EQ(s.fractionDifference, 0);
            EXPECT_EQ(s.meanDifference, 0);
        }
    }
}

TEST(WQM_MarkerStatisticsTest, AddMultipleEqualsRepeatedAdds)
{
    // The value 2.5 comes in two runs that must share one bin of 4, and the run of length 0 must
    // not create a bin for 7.0. Without NaN and infinity 11 values remain, 6 of them non-zero with
    // the sum 7.5 - 2 + 2.5 = 8, and 4 above the threshold 1.0.
    const std::vector<std::pair<double, uint64_t>> runs = {
        {0.0, 5}, {2.5, 3}, {kNaN, 4}, {-1.0, 2}, {kInf, 1}, {2.5, 1}, {7.0, 0}};
    WQM_MarkerStatistics multiple, single;
    multiple.reset();
    single.reset();
    std::vector<double> values;
    for (const auto& [x, n] : runs) {
        multiple.addMultiple(x, n);
        for (uint64_t i = 0; i < n; ++i) {
            single.add(x);
            values.push_back(x);
        }
    }
    multiple.finalize();
    single.finalize();
    // Neither record sets a threshold, so both use the default of 1.0 that applies without an INI
    // entry.
    expectMatches(multiple, Reference(values, 1.0));
    expectMatches(single, Reference(values, 1.0));
}

TEST(WQM_MarkerStatisticsTest, ZerosThresholdAndNonFiniteValues)
{
    WQM_MarkerStatistics s;
    s.reset();
    s.add(4.0);
    s.finalize();
    EXPECT_EQ(s.mean, 4.0);

    // A zero raises only the count: the mean falls, the non-zero mean stays.
    s.add(0.0);
    // finalize may be called again after further adds: it works from the running totals, so the
    // mean becomes (4 + 0) / 2.
    s.finalize();
    EXPECT_EQ(s.count, 2u);
    EXPECT_EQ(s.nonZeroCount, 1u);
    EXPECT_EQ(s.aboveCount, 1u);
    EXPECT_EQ(s.mean, 2.0);
    EXPECT_EQ(s.nonZeroMean, 4.0);

    // A value equal to the threshold is not above it.
    s.add(s.threshold);
    EXPECT_EQ(s.aboveCount, 1u);

    // Non-finite values change nothing at all.
    const WQM_MarkerStatistics before = s;
    for (double x : {kNaN, kInf, -kInf}) {
        s.add(x);
        s.addMultiple(x, 3);
    }
    EXPECT_EQ(s.count, before.count);
    EXPECT_EQ(s.nonZeroCount, before.nonZeroCount);
    EXPECT_EQ(s.aboveCount, before.aboveCount);
    EXPECT_EQ(s.nonZeroSum, before.nonZeroSum);
    EXPECT_EQ(s.histogram.total, before.histogram.total);

    // With a negative threshold a zero counts as above.
    WQM_MarkerStatistics negative;
    negative.threshold = -1;
    negative.reset();
    negative.add(0.0);
    EXPECT_EQ(negative.aboveCount, 1u);
    EXPECT_EQ(negative.threshold, -1) << "reset keeps the threshold";
}

TEST(WQM_MarkerStatisticsTest, EmptyRecordFinalizesToZeros)
{
    WQM_MarkerStatistics s;
    s.reset();
    s.finalize();
    // An unguarded division by the zero count would give NaN here, which equals nothing, so the
    // comparison would fail.
    for (double field : {s.mean, s.sum, s.variance, s.standardDeviation, s.nonZeroMean,
                         s.nonZeroVariance, s.nonZeroStandardDeviation, s.aboveFraction})
        EXPECT_EQ(field, 0.0);
}

TEST(WQM_MarkerStatisticsTest, VariancesAreNeverNegative)
{
    // Many equal large values: a difference of sums of squares cancels to about zero and can
    // come out below it.
    struct Case
    {
        double value;
        uint64_t n;
        uint64_t zeros;
    };
    // Its square, about 1e77, overflows a float but fits a double, so the sums of squares need
    // double precision.
    const double largest = double(bfloat16ToFloat(0x7F7F)); // the largest finite stored value
    // The cases mix large counts with values at both ends of the range. The last one has 3 equal
    // values among a million zeros: its overall variance is above zero while the non-zero variance
    // must still be exactly 0.
    const Case cases[] = {{65280.0, 1000003, 0},
                          {0.125, 999, 0},
                          {largest, 2, 0},
                          {0.0009765625, 77777, 1},
                          {1234.5, 3, 1000000}};
    for (const Case& c : cases) {
        WQM_MarkerStatistics s;
        s.reset();
        s.addMultiple(c.value, c.n);
        s.addMultiple(0.0, c.zeros);
        s.finalize();
        EXPECT_GE(s.variance, 0.0) << c.value;
        EXPECT_GE(s.nonZeroVariance, 0.0) << c.value;
        // The comparison is exact, so even a tiny positive rounding remainder fails.
        EXPECT_EQ(s.nonZeroVariance, 0.0) << "one distinct value";
        // The square root of a variance slightly below zero would be NaN.
        EXPECT_FALSE(std::isnan(s.standardDeviation));
    }
}

TEST(WQM_MarkerStatisticsTest, RecordsReserveNoBinsUpFront)
{
    // A cluster set over tens of thousands of genes holds a record per cluster and gene.
    std::vector<WQM_MarkerStatistics> records(2000, WQM_MarkerStatistics());
    for (WQM_MarkerStatistics& r : records) {
        r.reset();
        // A capacity of zero shows that no bin storage is allocated, which a check of the size
        // alone would not.
        EXPECT_EQ(r.histogram.bins.capacity(), 0u);
    }
    records[0].add(0.0);
    EXPECT_EQ(records[0].histogram.bins.capacity(), 0u) << "zeros are not binned";
}

TEST(WQM_MarkerStatisticsTest, ThresholdComesFromTheIniFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    setIniSettingsDirectory(dir.path());
    EXPECT_EQ(WQM_MarkerStatistics().threshold, 1.0) << "no INI file";

    QFile ini(dir.filePath("Veltrano.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[statistics]\nbetaValueThreshold=0.25\n");
    // Closing writes the buffered text out before the next record is constructed and looks for it.
    ini.close();
    // The earlier lookup found no file, so this also shows that its fallback of 1.0 is not kept
    // for later records.
    EXPECT_EQ(WQM_MarkerStatistics().threshold, 0.25);
    // The temporary directory is deleted when the test returns, so the setting must not go on
    // pointing to it.
    setIniSettingsDirectory(QString());
}
