/*
 * Computes statistics, medians, variance-stabilized statistics and value ranges per dimension for
 * a list of points, each naming a file and a row, and draws random subsets of such lists.
 * setPoints and downsample replace the points and mark the cached results stale;
 * computeStatistics, computeMedians and computeVstStatistics redo theirs when next asked. The
 * latter two call computeStatistics first, build on its counts and histograms, and hold back when
 * a cancelled run left those incomplete. They share the flag m_computing, held through
 * ComputingGuard, which stops one of them from starting inside another's loop on the same object.
 */
#include "data/derived/WQM_DerivedDataPoints.h"

#include "data/derived/Median.h"
#include "data/derived/StoredRows.h"
#include "data/manager/WQM_DataManager.h"
#include "data/model/Bfloat16.h"
#include "data/model/QuadraticFit.h"
#include "data/progress/ProgressReporter.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <stdexcept>

namespace {

// Sized to `count` records, each reset; new records copy one constructed record, which reads the
// threshold once instead of once per record.
void resizeAndReset(std::vector<WQM_MarkerStatistics>& records, uint32_t count)
{
    // Only records beyond the old size are filled with the copy; those already there keep their
    // old values, hence the reset of all of them below.
    records.resize(count, WQM_MarkerStatistics());
    const int64_t n = int64_t(records.size());
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < n; ++i)
        records[size_t(i)].reset();
}

class ComputingGuard
{
public:
    // m_entered records the flag as it was before this guard raised it. A nested guard therefore
    // sees true, reports that it did not enter, and leaves the flag up for the outer guard to
    // clear.
    explicit ComputingGuard(bool& flag) : m_flag(flag), m_entered(!flag) { m_flag = true; }
    ~ComputingGuard()
    {
        if (m_entered)
            m_flag = false;
    }
    // False when a loop of the same object is already on the stack.
    bool entered() const { return m_entered; }

private:
    bool& m_flag;
    bool m_entered;
};

QString progressText(const char* what, const std::string& name)
{
    return QString::fromUtf8(what) + QString::fromStdString(name) + QStringLiteral(" ");
}

} // namespace

WQM_DerivedDataPoints::WQM_DerivedDataPoints()
{
    type = Points;
}

void WQM_DerivedDataPoints::setPoints(const std::string& newName,
                                      const std::vector<PointRef>& newPoints)
{
    setName(newName);
    points = newPoints;
    setOutOfDate();
}

// Code that replaces points has to call this, since the compute methods look only at these flags
// and do not notice a changed list.
void WQM_DerivedDataPoints::setOutOfDate()
{
    fileRowsOutOfDate = true;
    mediansOutOfDate = true;
    statisticsOutOfDate = true;
    vstStatisticsOutOfDate = true;
}

void WQM_DerivedDataPoints::updateFileIndices()
{
    const size_t fileCount = WQM_DataManager::instance()->files.size();
    fileRows.assign(fileCount, {});
    // Rows keep the order of points within their file. A point whose file is negative or not among
    // the loaded files is left out, so the counts can add up to less than the number of points.
    for (const PointRef& p : points) {
        if (p.file >= 0 && size_t(p.file) < fileCount)
            fileRows[size_t(p.file)].push_back(int32_t(p.row));
    }
    fileCounts.resize(fileCount);
    for (size_t f = 0; f < fileCount; ++f)
        fileCounts[f] = int32_t(fileRows[f].size());
}

void WQM_DerivedDataPoints::computeStatistics(bool restoreThreadCount)
{
    if (!statisticsOutOfDate)
        return;
    const ComputingGuard guard(m_computing);
    if (!guard.entered())
        return;
    const int threadCount = omp_get_max_threads();
    const uint32_t dimensions = mergedDimensionCount();
    resizeAndReset(statistics, dimensions);
    // Without points the records stay freshly reset and the flag stays up, which is why
    // computeMedians also tests for empty points before it gives up.
    if (!points.empty()) {
        ProgressRun run(ProgressReporter::instance(), dimensions,
                        progressText("Computing Statistics for ", name()));
        ProgressReporter* progress = run.reporter();
        const std::vector<const uint16_t*> rows = storedRows(points, dimensions);
        const uint32_t width = dimensionBlockWidth(dimensions);
        // Division rounded up: 100 dimensions in blocks of 32 give (100 + 31) / 32 = 4 blocks, the
        // last covering 96 to 99. Each dimension belongs to one block, so its record is written by
        // one thread and needs no lock.
        const int64_t blocks = (int64_t(dimensions) + width - 1) / width;
        std::atomic<bool> skipped{false};

#pragma omp parallel for schedule(dynamic, 1)
        for (int64_t t = 0; t < blocks; ++t) {
            const uint32_t begin = uint32_t(t) * width;
            const uint32_t end = std::min(dimensions, begin + width);
            // Cancelling is noticed between blocks, not inside one. Skipped blocks still report
            // their dimensions as done below, so the progress run reaches its total.
            if (progress->canceling.load()) {
                skipped = true;
            } else {
                // Zeros only count; adding them in one step at the end gives the same record.
                std::vector<uint64_t> zeros(end - begin, 0);
                for (const uint16_t* row : rows) {
                    if (!row)
                        continue;
                    for (uint32_t d = begin; d < end; ++d) {
                        if (isStoredZero(row[d]))
                            ++zeros[d - begin];
                        else
                            statistics[d].add(double(bfloat16ToFloat(row[d])));
                    }
                }
                for (uint32_t d = begin; d < end; ++d) {
                    // The zeros have to be in before finalize, which completes the record from
                    // everything added.
                    statistics[d].addMultiple(0.0, zeros[d - begin]);
                    statistics[d].finalize();
                }
            }
            for (uint32_t d = begin; d < end; ++d)
                progress->setItemDone(d);
        }

        run.finish();
        // After a cancelled run the flag stays up, and the next request starts over with reset
        // records.
        statisticsOutOfDate = skipped.load();
    }
    if (restoreThreadCount)
        omp_set_num_threads(threadCount);
}

void WQM_DerivedDataPoints::computeMedians()
{
    if (!mediansOutOfDate || m_computing)
        return;
    computeStatistics(false);
    // Created only after computeStatistics, which holds a guard of its own; with the flag already
    // raised here, that call would return without computing anything.
    const ComputingGuard guard(m_computing);
    // Medians from a cancelled run's partial counts would be wrong; they wait for the next request.
    if (statisticsOutOfDate && !points.empty())
        return;
    const uint32_t dimensions = uint32_t(statistics.size());
    // Zero is also the final answer for a dimension skipped as mostly zeros and for one without a
    // single usable value.
    medians.assign(dimensions, 0.0f);
    const std::vector<const uint16_t*> rows = storedRows(points, dimensions);
    // One cache line of dimensions per iteration: each wanted dimension buffers all its values.
    const int64_t blocks = (int64_t(dimensions) + kValuesPerCacheLine - 1) / kValuesPerCacheLine;

#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t t = 0; t < blocks; ++t) {
        const uint32_t begin = uint32_t(t) * kValuesPerCacheLine;
        const uint32_t end = std::min(dimensions, begin + kValuesPerCacheLine);
        // A dimension that is mostly zeros has median 0 without looking at its values.
        std::vector<uint32_t> wanted;
        // With a count of 100, a dimension with 49 non-zero values is skipped: the 51 zeros stand
        // next to each other in sorted order and cover both middle places, even if some values are
        // negative. With 50 non-zero values it has to be examined.
        for (uint32_t d = begin; d < end; ++d)
            if (statistics[d].nonZeroCount >= statistics[d].count / 2)
                wanted.push_back(d);
        if (wanted.empty())
            continue;
        std::vector<std::vector<float>> values(wanted.size());
        for (std::vector<float>& v : values)
            v.reserve(rows.size());
        for (const uint16_t* row : rows) {
            if (!row)
                continue;
            for (size_t w = 0; w < wanted.size(); ++w) {
                const float value = bfloat16ToFloat(row[wanted[w]]);
                // NaN has no place in a sorted order, so it is left out and the median is that of
                // the remaining values.
                if (!std::isnan(value))
                    values[w].push_back(value);
            }
        }
        for (size_t w = 0; w < wanted.size(); ++w) {
            if (!values[w].empty())
                medians[wanted[w]] = medianInPlace(values[w].data(), values[w].size());
        }
    }
    mediansOutOfDate = false;
}

void WQM_DerivedDataPoints::computeVstStatistics()
{
    // Stale plain statistics also force a new run, since the transformed records are derived from
    // their histograms.
    if ((!vstStatisticsOutOfDate && !statisticsOutOfDate) || m_computing)
        return;
    computeStatistics(false);
    const ComputingGuard guard(m_computing);
    const uint32_t dimensions = uint32_t(statistics.size());
    // The records are reset before the early returns below, so giving up leaves empty records
    // rather than those of earlier points.
    resizeAndReset(vstStatistics, dimensions);
    // Nothing to transform, or statistics of a cancelled run.
    if (points.empty() || statisticsOutOfDate)
        return;

    std::vector<double> means(dimensions);
    std::vector<double> variances(dimensions);
#pragma omp parallel for schedule(static)
    for (int64_t d = 0; d < int64_t(dimensions); ++d) {
        means[size_t(d)] = statistics[size_t(d)].mean;
        variances[size_t(d)] = statistics[size_t(d)].variance;
    }
    std::vector<double> coefficients;
    try {
        // Each dimension contributes one pair of mean and variance, and the fit describes how the
        // variance grows with the mean. Without a usable fit there is no transform, and the flag
        // stays up.
        if (!fitQuadraticPolynomial(means, variances, coefficients))
            return;
    } catch (const std::runtime_error&) {
        return; // no dimensions
    }
    const double b = coefficients[1];
    const double a = coefficients[2];

    ProgressRun run(ProgressReporter::instance(), dimensions,
                    progressText("Computing VST Statistics for ", name()));
    ProgressReporter* progress = run.reporter();
    std::atomic<bool> skipped{false};

#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t i = 0; i < int64_t(dimensions); ++i) {
        const size_t d = size_t(i);
        // Each skipped dimension is still reported as done, so the progress total is reached after
        // cancelling too.
        if (progress->canceling.load()) {
            skipped = true;
            progress->setItemDone(d);
            continue;
        }
        const WQM_MarkerStatistics& source = statistics[d];
        WQM_MarkerStatistics& record = vstStatistics[d];
        bool invalid = false;
        uint64_t binned = 0;
        // Works on the histogram instead of the stored rows: each bin's value is transformed once
        // and added with its count.
        for (const ValueCountHistogram::Bin& bin : source.histogram.bins) {
            const double t = varianceStabilizingTransform(a, b, double(bin.value));
            record.addMultiple(double(float(t)), bin.count);
            invalid = invalid || !std::isfinite(t);
            binned += bin.count;
        }
        // The values that no bin holds are taken as the zeros: a count of 100 with 70 in the bins
        // leaves 30. The comparison keeps the unsigned subtraction from wrapping round.
        const uint64_t zeros = source.count > binned ? source.count - binned : 0;
        if (zeros > 0) {
            // A zero without a transformed value would silently drop out of the record.
            const double t = varianceStabilizingTransform(a, b, 0.0);
            record.addMultiple(t, zeros);
            invalid = invalid || !std::isfinite(t);
        }
        record.finalize();
        // One value without a finite transform voids the whole record: its means become NaN and
        // its spreads 0. This comes after finalize, so that the computed figures do not overwrite
        // it.
        if (invalid) {
            record.mean = record.nonZeroMean = std::numeric_limits<double>::quiet_NaN();
            record.variance = record.standardDeviation = 0;
            record.nonZeroVariance = record.nonZeroStandardDeviation = 0;
        }
        progress->setItemDone(d);
    }

    run.finish();
    vstStatisticsOutOfDate = skipped.load();
}

// Each range starts at 0 and 0 and only widens, so it includes zero in every case: values from 2
// to 5 give (0, 5), and values from -3 to -1 give (-3, 0). This is why stored zeros can be passed
// over.
void WQM_DerivedDataPoints::computeMinMax(std::vector<std::pair<float, float>>& ranges) const
{
    const uint32_t dimensions = mergedDimensionCount();
    ranges.assign(dimensions, {0.0f, 0.0f});
    if (points.empty() || dimensions == 0)
        return;
    const std::vector<const uint16_t*> rows = storedRows(points, dimensions);
    // One slot per possible thread. The runtime may start fewer, and the slots of the missing ones
    // stay empty and are skipped in the merge.
    const size_t threads = size_t(omp_get_max_threads());
    std::vector<std::vector<std::pair<float, float>>> perThread(threads);

#pragma omp parallel
    {
        std::vector<std::pair<float, float>>& local = perThread[size_t(omp_get_thread_num())];
        // Each thread fills only its own slot. One that gets no rows leaves zeros, which change
        // nothing in the merge.
        local.assign(dimensions, {0.0f, 0.0f});
#pragma omp for schedule(dynamic, 256)
        for (int64_t i = 0; i < int64_t(rows.size()); ++i) {
            const uint16_t* row = rows[size_t(i)];
            if (!row)
                continue;
            for (uint32_t d = 0; d < dimensions; ++d) {
                if (isStoredZero(row[d]))
                    continue;
                // NaN fails both comparisons.
                const float value = bfloat16ToFloat(row[d]);
                if (value < local[d].first)
                    local[d].first = value;
                if (value > local[d].second)
                    local[d].second = value;
            }
        }
    }

#pragma omp parallel for schedule(dynamic, 256)
    // The parallel region above has ended, so all partial ranges are complete, and each iteration
    // writes a single dimension.
    for (int64_t i = 0; i < int64_t(dimensions); ++i) {
        const size_t d = size_t(i);
        for (const auto& local : perThread) {
            if (local.empty())
                continue;
            ranges[d].first = std::min(ranges[d].first, local[d].first);
            ranges[d].second = std::max(ranges[d].second, local[d].second);
        }
    }
}

void WQM_DerivedDataPoints::downsample(WQM_DerivedDataPoints* source,
                                       const std::vector<int32_t>& targets)
{
    type = Points;
    std::vector<std::vector<int32_t>> sourceRows;
    // Without a source there are no rows, so each target comes down to 0 and the selection ends up
    // empty.
    if (source) {
        source->updateFileIndices();
        sourceRows = source->fileRows; // a copy: the source may be this selection
    }

    // A target beyond the points of the file would never finish drawing distinct indices.
    std::vector<int32_t> counts(targets.size());
    uint64_t total = 0;
    for (size_t e = 0; e < targets.size(); ++e) {
        const int64_t available = e < sourceRows.size() ? int64_t(sourceRows[e].size()) : 0;
        // With 50 rows available, a target of 80 becomes 50 and a negative one becomes 0.
        counts[e] = int32_t(std::clamp<int64_t>(targets[e], 0, available));
        total += uint64_t(counts[e]);
    }
    std::cout << "\nDownsampling to " << total << " points total.\n";

    // The size is exactly the sum of the clamped counts, so the loop below fills each slot once.
    // The old points may be overwritten because the source rows were copied above.
    points.assign(total, PointRef());
    fileCounts = counts;
    fileRows.assign(targets.size(), {});

    const std::mt19937 seeded(uint32_t(currentTickCount() - creationTime));
    size_t slot = 0;
    for (size_t e = 0; e < counts.size(); ++e) {
        const uint64_t m = e < sourceRows.size() ? sourceRows[e].size() : 0;
        const uint64_t n = uint64_t(counts[e]);
        std::cout << "\nFile " << e << " target is " << n << " from " << m << ".\n";
        // From half the rows upwards it is cheaper to draw those to leave out: 8 of 10 rows take 2
        // draws instead of 8. The draws thus never exceed half the rows, which keeps repeated hits
        // on drawn indices few.
        const bool inverted = 2 * n >= m;
        if (inverted)
            std::cout << "Inversing sampling.\n";
        const uint64_t draws = inverted ? m - n : n;

        // Every file starts from the same random sequence.
        std::mt19937 engine = seeded;
        std::vector<bool> drawn(m, false);
        // The distribution's upper bound m - 1 would wrap round for a file without rows.
        if (m > 0) {
            std::uniform_int_distribution<uint64_t> uniform(0, m - 1);
            for (uint64_t k = 0; k < draws; ++k) {
                uint64_t index;
                do
                    index = uniform(engine);
                while (drawn[index]);
                drawn[index] = true;
            }
        }
        std::vector<int32_t>& rows = fileRows[e];
        rows.reserve(n);
        for (uint64_t k = 0; k < m; ++k) {
            // Inverted, the drawn rows are the ones to drop; otherwise the undrawn ones are.
            // Walking through k in order keeps the rows in the order of the source.
            if (drawn[k] == inverted)
                continue;
            const int32_t row = sourceRows[e][k];
            rows.push_back(row);
            // The step through uint32_t keeps a row number stored as a negative int32_t from being
            // sign-extended into a huge 64-bit value.
            points[slot++] = PointRef{int16_t(e), uint64_t(uint32_t(row))};
        }
    }
    std::cout.flush();

    // The results are marked stale before the announcement, so a listener that asks for them at
    // once gets those of the new points.
    setOutOfDate();
    announceDataRefreshed();
}

// The slope of this curve falls with the square root of a*x*x + b*x, so values whose variance
// grows that way end up with a roughly even spread. With a = 1 and b = 1, x = 0 gives log2(1 / 4)
// = -2. With b = -3 and x = 1, d is -2 and the result is NaN. An a of 0 divides by zero, so the
// caller has to test that the result is finite.
double varianceStabilizingTransform(double a, double b, double x)
{
    const double d = a * x * (a * x + 1 + (b - 1));
    if (d >= 0)
        return std::log((2 * std::sqrt(d) + (2 * a * x + 1 + (b - 1))) / (4 * a)) / std::log(2.0);
    return std::numeric_limits<double>::quiet_NaN();
}
