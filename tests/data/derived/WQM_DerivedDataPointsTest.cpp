/*
 * Checks the per-dimension statistics, medians, value ranges, variance-stabilised statistics and
 * downsampling of a point selection. Most tests load small synthetic matrices as files, fill a
 * selection with file and row pairs, run a computation and compare the result with a slow, plain
 * reference built from the same stored values. Out-of-date flags on the selection tell whether a
 * computation finished, so the tests read them alongside the numbers. Cancellation and overlapping
 * requests are simulated with queued events that get delivered while a computation is running.
 */
#include "data/derived/WQM_DerivedDataPoints.h"

#include "data/model/Bfloat16.h"
#include "DerivedDataFixture.h"
#include "data/progress/ProgressReporter.h"
#include "RecordingUiInterface.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <set>

using namespace derivedfixture;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

class WQM_DerivedDataPointsTest : public DataManagerTest
{
protected:
    void TearDown() override
    {
        // The reporter is a shared instance, so a cancel flag left raised by one test would abort
        // the computations of the next.
        ProgressReporter::instance()->setCanceling(false);
        DataManagerTest::TearDown();
    }
};

// Count-like values: per dimension a different rate, gamma-mixed Poisson counts (variance growing
// quadratically with the mean, as in transcript counts), stored as bfloat16, with a few NaN and
// infinities. 70 dimensions cross the loops' blocks of 32.
Matrix countMatrix(std::mt19937& rng, size_t rows, size_t columns)
{
    // Shape 2 and scale 0.5 give a mixing factor with mean 1 and variance 0.5. A dimension of a
    // given rate thus has mean rate and variance rate + 0.5·rate², the convex trend that the
    // parabola fit relies on.
    std::gamma_distribution<double> mixing(2.0, 0.5);
    std::uniform_real_distribution<double> special(0, 1);
    Matrix m(rows, std::vector<float>(columns));
    for (size_t c = 0; c < columns; ++c) {
        // Rates run from 0.05 to 6.65 and repeat every 23 dimensions. The lowest give columns of
        // mostly zeros and the highest mostly non-zero ones, so both ways of choosing a median
        // occur.
        const double rate = 0.05 + 0.3 * double(c % 23);
        for (size_t r = 0; r < rows; ++r) {
            std::poisson_distribution<int> counts(rate * mixing(rng));
            // One draw decides the special values: below 0.01 is NaN, from there to 0.0125 plus
            // infinity, and up to 0.015 minus infinity, so about 1.5 percent of the entries are
            // not finite.
            const double s = special(rng);
            float v = float(counts(rng));
            if (s < 0.01)
                v = kNaN;
            else if (s < 0.015)
                v = s < 0.0125 ? kInf : -kInf;
            // The round trip leaves the matrix holding values that bfloat16 can represent. With 8
            // significant bits, whole numbers up to 256 survive unchanged, while larger counts may
            // be rounded.
            uint16_t pattern;
            floatToBfloat16(pattern, v);
            m[r][c] = bfloat16ToFloat(pattern);
        }
    }
    return m;
}

// The statistics of one dimension, computed the plain way.
struct DimensionReference
{
    // These counts cover finite values, and a point selected twice counts twice.
    uint64_t count = 0, nonZero = 0, above = 0;
    double sum = 0, mean = 0, variance = 0;
    std::set<float> distinctNonZero;
    float median = 0;
    // Both start at zero, so the range includes zero even when no value does: 2 and 5 give 0 to 5.
    float minimum = 0, maximum = 0;
};

DimensionReference referenceOf(const std::vector<PointRef>& points, uint32_t d, double threshold)
{
    DimensionReference r;
    std::vector<float> finite, notNaN;
    for (const PointRef& p : points) {
        const float v = storedValue(p, d);
        if (!std::isnan(v))
            notNaN.push_back(v);
        // Infinities do widen the range, unlike the counts and sums below, which are restricted to
        // finite values.
        if (v != 0 && !std::isnan(v)) {
            r.minimum = std::min(r.minimum, v);
            r.maximum = std::max(r.maximum, v);
        }
        if (!std::isfinite(v))
            continue;
        finite.push_back(v);
        r.count++;
        if (v != 0) {
            r.nonZero++;
            r.sum += v;
            r.distinctNonZero.insert(v);
        }
        // The comparison is strict: a value equal to the threshold is not counted as above it.
        if (v > threshold)
            r.above++;
    }
    // Zeros contribute to the mean and variance through the count, though not to the sum. The
    // variance is the population form, divided by n rather than n - 1, so 0 and 4 in equal numbers
    // give mean 2 and variance 4.
    if (r.count) {
        r.mean = r.sum / double(r.count);
        for (float v : finite)
            r.variance += (v - r.mean) * (v - r.mean) / double(r.count);
    }
    // The test compares non-zero values with half the finite ones, but the sort then takes in
    // infinities too. When zeros win, the median stays 0 without sorting. Otherwise it is the
    // lower middle: index 4 of 10 values, and also index 4 of 9.
    if (r.nonZero >= r.count / 2 && !notNaN.empty()) {
        std::sort(notNaN.begin(), notNaN.end());
        r.median = notNaN[(notNaN.size() - 1) / 2];
    }
    return r;
}

// The least-squares parabola var = c0 + c1·mean + c2·mean², by Cramer's rule.
std::array<long double, 3> fitParabola(const std::vector<double>& x, const std::vector<double>& y)
{
    // s[k] collects the sum of x to the power k and t[k] the sum of that power times y, which are
    // the entries of the normal equations for a parabola.
    long double s[5] = {}, t[3] = {};
    for (size_t i = 0; i < x.size(); ++i) {
        long double p = 1;
        for (int k = 0; k < 5; ++k, p *= x[i]) {
            s[k] += p;
            if (k < 3)
                t[k] += p * y[i];
        }
    }
    const auto det = [](long double a, long double b, long double c, long double d, long double e,
                        long double f, long double g, long double h, long double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    // The system is singular unless x has at least three distinct values, so callers must supply
    // dimensions with enough different means.
    const long double m = det(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
    // Each numerator replaces one column of the matrix by t, giving the constant, linear and
    // quadratic coefficients in that order.
    return {det(t[0], s[1], s[2], t[1], s[2], s[3], t[2], s[3], s[4]) / m,
            det(s[0], t[0], s[2], s[1], t[1], s[3], s[2], t[2], s[4]) / m,
            det(s[0], s[1], t[0], s[1], s[2], t[1], s[2], s[3], t[2]) / m};
}

// A random selection over files 0 and 2 of three, with repeated points, in shuffled order.
std::vector<PointRef> mixedSelection(std::mt19937& rng, uint64_t rows0, uint64_t rows2)
{
    std::vector<PointRef> points;
    for (uint64_t r = 0; r < rows0; r += 2)
        points.push_back({0, r});
    for (uint64_t r = 0; r < rows2; ++r)
        points.push_back({2, r});
    // Both rows are already in the lists above, so they become duplicates. This needs rows0 above
    // 4 and rows2 above 1, or they would name rows outside those ranges.
    points.push_back({0, 4});
    points.push_back({2, 1});
    std::shuffle(points.begin(), points.end(), rng);
    return points;
}

} // namespace

TEST_F(WQM_DerivedDataPointsTest, PerFileRowsFollowThePointOrder)
{
    loadFiles(
        {{"a.fcs", Matrix(5, {1.0f})}, {"b.fcs", Matrix(5, {1.0f})}, {"c.fcs", Matrix(5, {1.0f})}});
    WQM_DerivedDataPoints selection;
    // Files 7 and -1 are not among the three loaded, so their points must appear in no list. The
    // repeated row 1 of file 0 is kept twice and counts twice, which makes that file's count 3.
    selection.points = {{2, 3}, {0, 1}, {2, 0}, {0, 1}, {7, 2}, {-1, 0}, {0, 4}};
    selection.updateFileIndices();
    EXPECT_THAT(selection.fileRows,
                testing::ElementsAre(testing::ElementsAre(1, 1, 4), testing::IsEmpty(),
                                     testing::ElementsAre(3, 0)));
    EXPECT_THAT(selection.fileCounts, testing::ElementsAre(3, 0, 2));
}

TEST_F(WQM_DerivedDataPointsTest, StatisticsMediansAndRangesAgreeWithAReference)
{
    std::mt19937 rng(99);
    loadFiles({{"a", countMatrix(rng, 300, 70)},
               {"b", countMatrix(rng, 50, 70)},
               {"c", countMatrix(rng, 200, 70)}});
    WQM_DerivedDataPoints selection;
    selection.setPoints("Sel", mixedSelection(rng, 300, 200));
    // Asking for the medians also brings the statistics up to date, as the two assertions below
    // confirm.
    selection.computeMedians();
    ASSERT_FALSE(selection.statisticsOutOfDate);
    ASSERT_FALSE(selection.mediansOutOfDate);
    ASSERT_EQ(selection.statistics.size(), 70u);
    ASSERT_EQ(selection.medians.size(), 70u);
    std::vector<std::pair<float, float>> ranges;
    selection.computeMinMax(ranges);
    ASSERT_EQ(ranges.size(), 70u);

    int zeroMedians = 0;
    for (uint32_t d = 0; d < 70; ++d) {
        const WQM_MarkerStatistics& s = selection.statistics[d];
        // The reference takes over the threshold stored with the statistics, so the count above it
        // is compared without assuming how that threshold was chosen.
        const DimensionReference r = referenceOf(selection.points, d, s.threshold);
        SCOPED_TRACE(d);
        EXPECT_EQ(s.count, r.count);
        EXPECT_EQ(s.nonZeroCount, r.nonZero);
        EXPECT_EQ(s.aboveCount, r.above);
        EXPECT_NEAR(s.sum, r.sum, 1e-9 * r.sum);
        EXPECT_NEAR(s.mean, r.mean, 1e-9 * r.mean);
        // The added 1 keeps the tolerance usable when the variance is near zero, where a purely
        // relative bound would demand exact equality.
        EXPECT_NEAR(s.variance, r.variance, 1e-9 * (1 + r.variance));
        // The histogram holds one bin per distinct finite non-zero value; zeros get no bin.
        EXPECT_EQ(s.histogram.bins.size(), r.distinctNonZero.size());
        EXPECT_EQ(selection.medians[d], r.median);
        zeroMedians += selection.medians[d] == 0;
        EXPECT_EQ(ranges[d].first, r.minimum);
        EXPECT_EQ(ranges[d].second, r.maximum);
    }
    EXPECT_GT(zeroMedians, 0);
    EXPECT_LT(zeroMedians, 70) << "both median branches are covered";
}

TEST_F(WQM_DerivedDataPointsTest, MedianIsZeroOnlyWhenMostValuesAreZero)
{
    // Counts take finite values only; the median takes every value but NaN.
    const float columns[3][10] = {
        // 2 non-zero of 6 finite: 0, although infinities would lift the middle to 1.
        {0, 0, 0, 0, 1, 1, kInf, kInf, kInf, kInf},
        // 4 non-zero of 8 finite: the fifth of 0 0 0 0 1 2 3 5 inf.
        {0, 0, 0, 0, 1, 2, 3, 5, kNaN, kInf},
        // 5 of 10 zeros: the lower middle of all values.
        {0, 0, 0, 0, 0, -4, -3, -2, -1, -6},
    };
    // The table lists one dimension per line, whereas the matrix wants one row per point, so it is
    // transposed here.
    Matrix values(10, std::vector<float>(3));
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 3; ++c)
            values[r][c] = columns[c][r];
    loadFiles({{"a", values}});
    WQM_DerivedDataPoints selection;
    selection.points = pointsOfFile(0, 10);
    selection.computeMedians();
    EXPECT_THAT(selection.medians, testing::ElementsAre(0.0f, 1.0f, -1.0f));
}

TEST_F(WQM_DerivedDataPointsTest, VarianceStabilisedStatisticsFollowTheFittedTrend)
{
    std::mt19937 rng(5);
    loadFiles({{"a", countMatrix(rng, 400, 40)}});
    WQM_DerivedDataPoints selection;
    selection.points = pointsOfFile(0, 400);
    selection.computeVstStatistics();
    ASSERT_FALSE(selection.vstStatisticsOutOfDate);
    ASSERT_EQ(selection.vstStatistics.size(), 40u);

    std::vector<double> means, variances;
    for (uint32_t d = 0; d < 40; ++d) {
        const DimensionReference r = referenceOf(selection.points, d, 1.0);
        means.push_back(r.mean);
        variances.push_back(r.variance);
    }
    // The constant term c[0] is not needed: the transform depends on the quadratic coefficient a
    // and the linear coefficient b.
    const auto c = fitParabola(means, variances);
    const long double a = c[2], b = c[1];
    ASSERT_GT(a, 0) << "count-like data has a convex trend";

    for (uint32_t d = 0; d < 40; ++d) {
        double sum = 0;
        uint64_t n = 0;
        for (const PointRef& p : selection.points) {
            const long double x = storedValue(p, d);
            if (!std::isfinite(double(x)))
                continue;
            // A zero count stays finite as long as a and b are positive: with a = 0.5 and b = 1 it
            // maps to log2(1 / 2) = -1.
            const long double t =
                std::log2((2 * std::sqrt(a * x * (a * x + b)) + 2 * a * x + b) / (4 * a));
            sum += double(t);
            ++n;
        }
        const WQM_MarkerStatistics& vst = selection.vstStatistics[d];
        EXPECT_EQ(vst.count, n);
        EXPECT_NEAR(vst.mean, sum / double(n), 1e-4 * (1 + std::abs(sum / double(n)))) << d;
        EXPECT_GE(vst.variance, 0);
    }
}

TEST_F(WQM_DerivedDataPointsTest, ConcaveTrendMarksDimensionsInvalid)
{
    // Means 1, 2, 3 with variances 0, 4, 0: the parabola opens downwards, so the transform has no
    // real value for small positive values or for zero.
    Matrix values;
    // The fit is var = -4·mean² + 16·mean - 12, so a = -4 and b = 16. Values 1 and 3 give a root
    // of -48, and 0 gives the logarithm of -1. The value 4 alone would map to 0, yet its dimension
    // also contains zeros, so even its non-zero mean must be NaN.
    for (int r = 0; r < 8; ++r)
        values.push_back({1.0f, r % 2 ? 4.0f : 0.0f, 3.0f});
    loadFiles({{"a", values}});
    WQM_DerivedDataPoints selection;
    selection.points = pointsOfFile(0, 8);
    selection.computeVstStatistics();
    ASSERT_EQ(selection.vstStatistics.size(), 3u);
    for (const WQM_MarkerStatistics& vst : selection.vstStatistics) {
        EXPECT_TRUE(std::isnan(vst.mean));
        EXPECT_TRUE(std::isnan(vst.nonZeroMean));
        // An invalid dimension is recognised by its NaN means; its spreads are plain zeros, not
        // NaN.
        EXPECT_EQ(vst.variance, 0);
        EXPECT_EQ(vst.standardDeviation, 0);
        EXPECT_EQ(vst.nonZeroVariance, 0);
        EXPECT_EQ(vst.nonZeroStandardDeviation, 0);
    }
}

TEST(VarianceStabilizingTransformTest, KnownValues)
{
    // d = a·x·(a·x + b); log2((2·sqrt(d) + 2·a·x + b) / (4·a)).
    EXPECT_DOUBLE_EQ(varianceStabilizingTransform(1, 1, 0), -2.0);
    // With a·x = 4 the root is taken of 4·5 = 20, and 2·4 + 1 gives the 9.
    EXPECT_DOUBLE_EQ(varianceStabilizingTransform(0.5, 1, 8),
                     std::log2((2 * std::sqrt(20.0) + 9) / 2));
    // Here a·x = -0.5 and a·x + b = 0.5, so the root is taken of -0.25 and the result is NaN.
    EXPECT_TRUE(std::isnan(varianceStabilizingTransform(-1, 1, 0.5)));
}

TEST_F(WQM_DerivedDataPointsTest, EmptySelectionGivesZeros)
{
    loadFiles({{"a", Matrix(3, {1.0f, 2.0f})}});
    WQM_DerivedDataPoints selection;
    selection.computeMedians();
    selection.computeVstStatistics();
    // Results are still sized by the loaded dimensions, so callers can index them even when no
    // point is selected.
    ASSERT_EQ(selection.statistics.size(), 2u);
    EXPECT_EQ(selection.statistics[0].count, 0u);
    EXPECT_EQ(selection.statistics[1].mean, 0.0);
    EXPECT_THAT(selection.medians, testing::ElementsAre(0.0f, 0.0f));
    EXPECT_EQ(selection.vstStatistics.size(), 2u);
    // With nothing selected the flags stay raised although the zeros have been filled in, so a
    // lowered flag implies statistics made from actual points.
    EXPECT_TRUE(selection.statisticsOutOfDate);
    EXPECT_TRUE(selection.vstStatisticsOutOfDate);
    // Starting with one wrong entry shows that the output is resized and overwritten, not appended
    // to.
    std::vector<std::pair<float, float>> ranges{{5, 5}};
    selection.computeMinMax(ranges);
    EXPECT_THAT(ranges,
                testing::ElementsAre(std::make_pair(0.0f, 0.0f), std::make_pair(0.0f, 0.0f)));
}

TEST_F(WQM_DerivedDataPointsTest, CancellationLeavesTheCachesOutOfDate)
{
    std::mt19937 rng(1);
    loadFiles({{"a", countMatrix(rng, 100, 40)}});
    WQM_DerivedDataPoints selection;
    selection.setPoints("Sel", pointsOfFile(0, 100));
    ProgressReporter* progress = ProgressReporter::instance();

    // A selection change arrives through the events the run processes.
    const auto cancelDuringTheRun = [progress] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [progress] { progress->setCanceling(true); },
            Qt::QueuedConnection);
    };
    // The queued call waits until events are processed, so the flag goes up inside computeMedians
    // and not before it.
    cancelDuringTheRun();
    selection.computeMedians();
    EXPECT_TRUE(selection.statisticsOutOfDate);
    EXPECT_TRUE(selection.mediansOutOfDate);
    // The flag is still raised from the previous run, so this one meets a cancellation without a
    // new event.
    selection.computeVstStatistics();
    EXPECT_TRUE(selection.vstStatisticsOutOfDate);
    EXPECT_TRUE(progress->isIdle());

    // The flag has to be lowered explicitly; the same selection then computes normally, with
    // nothing left over from the aborted run.
    progress->setCanceling(false);
    selection.computeMedians();
    EXPECT_FALSE(selection.statisticsOutOfDate);
    EXPECT_FALSE(selection.mediansOutOfDate);
    EXPECT_EQ(selection.statistics[7].count, referenceOf(selection.points, 7, 1.0).count);

    // Cancelling the VST run keeps the statistics it started from.
    cancelDuringTheRun();
    selection.computeVstStatistics();
    EXPECT_TRUE(selection.vstStatisticsOutOfDate);
    EXPECT_FALSE(selection.statisticsOutOfDate);
    progress->setCanceling(false);
    selection.computeVstStatistics();
    EXPECT_FALSE(selection.vstStatisticsOutOfDate);
}

TEST_F(WQM_DerivedDataPointsTest, RequestArrivingDuringTheRunDoesNotDisturbIt)
{
    std::mt19937 rng(8);
    loadFiles({{"a", countMatrix(rng, 200, 64)}});
    WQM_DerivedDataPoints selection;
    selection.points = pointsOfFile(0, 200);
    int requests = 0;
    // The nested calls reach the very selection whose caches the outer run is filling. The lambda
    // captures locals by reference, which relies on its being delivered during computeMedians; the
    // count of 1 below confirms that it was.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            ++requests;
            selection.computeStatistics(false);
            selection.computeMedians();
            selection.computeVstStatistics();
        },
        Qt::QueuedConnection);
    selection.computeMedians();
    EXPECT_EQ(requests, 1);
    ASSERT_FALSE(selection.mediansOutOfDate);
    for (uint32_t d = 0; d < 64; ++d) {
        const DimensionReference r = referenceOf(selection.points, d, 1.0);
        EXPECT_EQ(selection.statistics[d].count, r.count);
        EXPECT_EQ(selection.medians[d], r.median);
    }
}

TEST_F(WQM_DerivedDataPointsTest, DownsamplingKeepsOrderPerFileAndClampsTargets)
{
    // Seven files of ten rows; the source holds every row of files 0 to 5 in a shuffled order
    // (files 0 and 1 in the same order) and none of file 6.
    std::vector<FileSpec> files;
    for (int f = 0; f < 7; ++f)
        files.push_back({QStringLiteral("f%1").arg(f), Matrix(10, {float(f)})});
    loadFiles(files);
    std::mt19937 rng(4);
    std::vector<uint64_t> order(10);
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::vector<PointRef>> perFile(6);
    for (int16_t f = 0; f < 6; ++f) {
        // Skipping the shuffle gives file 1 the order of file 0, which the comparison of their
        // samples at the end depends on.
        if (f != 1)
            std::shuffle(order.begin(), order.end(), rng);
        for (uint64_t r : order)
            perFile[size_t(f)].push_back({f, r});
    }
    // Files interleaved at random, each keeping its own order.
    WQM_DerivedDataPoints source;
    std::vector<size_t> next(6, 0);
    // A draw for a file whose ten rows are used up adds nothing, and the loop goes on until all 60
    // points are placed.
    while (source.points.size() < 60) {
        const size_t f = std::uniform_int_distribution<size_t>(0, 5)(rng);
        if (next[f] < 10)
            source.points.push_back(perFile[f][next[f]++]);
    }
    source.updateFileIndices();

    // A target above the rows available is cut to that number: 25 becomes 10 for file 5, and 4
    // becomes 0 for file 6, which has no points in the source. The expected sizes add up to 31.
    const std::vector<int32_t> targets = {3, 3, 5, 10, 0, 25, 4};
    const std::vector<int32_t> expected = {3, 3, 5, 10, 0, 10, 0};
    RecordingUiInterface ui;
    WQM_DerivedDataPoints sample;
    sample.callback = &ui;
    testing::internal::CaptureStdout();
    sample.downsample(&source, targets);
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(sample.fileCounts, expected);
    ASSERT_EQ(sample.points.size(), 31u);
    ASSERT_EQ(sample.fileRows.size(), targets.size());
    // The slot runs on across files, which ties the flat point list to the per-file rows laid end
    // to end.
    size_t slot = 0;
    for (size_t f = 0; f < targets.size(); ++f) {
        SCOPED_TRACE(f);
        const std::vector<int32_t>& rows = sample.fileRows[f];
        EXPECT_EQ(rows.size(), size_t(expected[f]));
        EXPECT_EQ(std::set<int32_t>(rows.begin(), rows.end()).size(), rows.size())
            << "no duplicates";
        // A subsequence of the source's rows of the file.
        const std::vector<int32_t>& from =
            f < source.fileRows.size() ? source.fileRows[f] : std::vector<int32_t>();
        // Each search resumes just past the previous match, so a row that occurs earlier in the
        // source fails. From source rows 7 2 9, the sample 7 9 passes and 2 7 does not.
        auto it = from.begin();
        for (int32_t row : rows) {
            it = std::find(it, from.end(), row);
            ASSERT_NE(it, from.end()) << "row " << row << " out of source order";
            ++it;
        }
        // The points list the files in index order, each with its rows.
        for (int32_t row : rows)
            EXPECT_EQ(sample.points[slot++], (PointRef{int16_t(f), uint64_t(row)}));

        const uint64_t m = from.size();
        const std::string line = "\nFile " + std::to_string(f) + " target is " +
                                 std::to_string(expected[f]) + " from " + std::to_string(m) + ".\n";
        const size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        const bool inverted = log.compare(at + line.size(), 20, "Inversing sampling.\n") == 0;
        // Inversion is expected once the target reaches half the rows: 3 of 10 is sampled
        // directly, 5 of 10 is inverted, and the empty file 6 counts as inverted because 0 >= 0.
        EXPECT_EQ(inverted, 2 * uint64_t(expected[f]) >= m);
    }
    EXPECT_EQ(log.find("\nDownsampling to 31 points total.\n"), 0u);
    // Every file draws from the same sequence: the same source order gives the same choice.
    EXPECT_EQ(sample.fileRows[0], sample.fileRows[1]);
    // The whole operation notifies the interface exactly once, naming the sample and not the
    // source.
    EXPECT_EQ(ui.calls, std::vector<UiCall>{UiCall(UiOp::DataRefreshed, &sample)});
    EXPECT_TRUE(sample.statisticsOutOfDate);
}
