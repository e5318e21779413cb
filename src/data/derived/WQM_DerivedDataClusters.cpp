/*
 * Keeps a list of point clusters with names, colours and selection bits, and computes per-cluster
 * statistics and CSV texts from the stored rows. Results are cached behind out-of-date flags: a
 * change of members raises all of them, a rename only those of the texts, and a compute method
 * returns early while its flag is down. The hierarchy statistics are the exception and are
 * computed on each call. Loops resolve the row pointers before forking threads, and each iteration
 * writes its own clusters or dimensions, so the result tables need no locks. Marker scores build
 * on the percentages and the subset table on the medians, and both refresh their input first.
 */
#include "data/derived/WQM_DerivedDataClusters.h"

#include "data/derived/Median.h"
#include "data/derived/StoredRows.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/csv/CsvEscape.h"
#include "data/manager/WQM_DataManager.h"
#include "data/model/Bfloat16.h"
#include "data/progress/ProgressReporter.h"
#include "data/util/NumberFormat.h"

#include <QColor>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using RowLists = std::vector<std::vector<const uint16_t*>>;

// Per cluster the stored rows of its members (null rows of points that do not exist are dropped).
RowLists clusterRows(const std::vector<std::vector<PointRef>>& members, uint32_t dimensions)
{
    // A dropped row shortens the list, so statistics divide by the number of rows found, not by
    // the member count, and position n here need not be member n.
    RowLists rows(members.size());
    for (size_t c = 0; c < members.size(); ++c) {
        for (const uint16_t* row : storedRows(members[c], dimensions))
            if (row)
                rows[c].push_back(row);
    }
    return rows;
}

// Rounds up so the last, narrower block is counted: 70 dimensions in blocks of 32 give 101 / 32 =
// 3 blocks, the last one 6 wide. Zero dimensions give zero blocks, so the loops do not run.
int64_t blockCount(uint32_t dimensions, uint32_t width)
{
    return (int64_t(dimensions) + width - 1) / width;
}

// The comparison of each cluster's record with the pooled records of all other clusters, for one
// dimension (or marker-list position) `d`. Totals minus the cluster's own share is the pool.
void compareWithPooledOthers(std::vector<std::vector<WQM_MarkerStatistics>>& records, size_t d,
                             bool overAllValues)
{
    // Every cluster's record for d must be finalized before this runs, because the means and
    // fractions are read along with the raw sums. Only column d is touched, which lets parallel
    // iterations call it for different dimensions.
    uint64_t count = 0, nonZeroCount = 0, aboveCount = 0;
    double sum = 0, nonZeroSum = 0;
    for (const auto& cluster : records) {
        const WQM_MarkerStatistics& s = cluster[d];
        count += s.count;
        nonZeroCount += s.nonZeroCount;
        aboveCount += s.aboveCount;
        sum += s.sum;
        nonZeroSum += s.nonZeroSum;
    }
    for (auto& cluster : records) {
        WQM_MarkerStatistics& s = cluster[d];
        // With 15 values summing to 40 in total and 5 summing to 10 in this cluster, the others
        // hold 10 values with mean 30 / 10 = 3; the cluster's own mean of 2 then differs by -1.
        // This costs one subtraction per cluster instead of a second pass over the others' rows.
        const uint64_t otherCount = count - s.count;
        const uint64_t otherNonZero = nonZeroCount - s.nonZeroCount;
        const double otherFraction =
            otherCount ? double(aboveCount - s.aboveCount) / double(otherCount) : 0.0;
        const double otherMean = otherCount ? (sum - s.sum) / double(otherCount) : 0.0;
        if (overAllValues) {
            s.meanDifference = s.mean - otherMean;
            // In this mode the fraction difference takes its sign from the mean difference, and a
            // cluster with no others to compare with gets 0.
            s.fractionDifference =
                otherCount == 0 ? 0.0 : std::abs(s.aboveFraction - otherFraction);
            if (s.meanDifference < 0)
                s.fractionDifference = -s.fractionDifference;
        } else {
            const double otherNonZeroMean =
                otherNonZero ? (nonZeroSum - s.nonZeroSum) / double(otherNonZero) : 0.0;
            // Here the mean difference covers non-zero values only, while the sign of the fraction
            // difference comes from the means over all values. The two results can therefore have
            // opposite signs.
            s.meanDifference = s.nonZeroMean - otherNonZeroMean;
            s.fractionDifference = std::abs(s.aboveFraction - otherFraction);
            if (otherMean > s.mean)
                s.fractionDifference = -s.fractionDifference;
        }
    }
}

} // namespace

WQM_DerivedDataClusters::WQM_DerivedDataClusters()
{
    type = Clusters;
}

// For changes of membership: the numbers are stale, and so are the texts made from them.
void WQM_DerivedDataClusters::setOutOfDate()
{
    mediansOutOfDate = meanValuesOutOfDate = percentagesOutOfDate = scoresOutOfDate = true;
    statisticsOutOfDate = true;
    setTextsOutOfDate();
}

// Enough for a rename, since names appear in the texts but not in the numbers; the costly
// statistics stay valid.
void WQM_DerivedDataClusters::setTextsOutOfDate()
{
    jsonOutOfDate = heatMapJsonOutOfDate = clusterClusterJsonOutOfDate = true;
    subsetCsvOutOfDate = fileStatisticsOutOfDate = true;
}

void WQM_DerivedDataClusters::setClusters(const std::vector<std::vector<PointRef>>& clusterMembers,
                                          WQM_DerivedDataPoints* sourceSelection,
                                          const std::vector<ClusterLink>& clusterLinks,
                                          const std::vector<std::vector<int32_t>>* memberIndexLists)
{
    // Cluster i keeps its position in every parallel list (names, ids, selection), so all of them
    // are sized from the new member count here.
    members = clusterMembers;
    source = sourceSelection;
    const size_t k = members.size();
    indexMap.resize(k);
    names.resize(k);
    for (size_t i = 0; i < k; ++i) {
        indexMap[i] = int32_t(i);
        // Default names derive from the object's own name, so a set called "Gate" starts with
        // "Gate 1" and "Gate 2". Call setName first, as a later change of name does not reach
        // them.
        names[i] = name() + " " + std::to_string(i + 1);
    }
    ids.assign(k, 0);
    colorNames.clear();
    colorCache.clear();
    // An empty list leaves the existing links in place.
    if (!clusterLinks.empty())
        links = clusterLinks;
    if (memberIndexLists)
        memberIndices = *memberIndexLists;
    setOutOfDate();
    // New clusters start unselected: a bit kept from the old list would select an unrelated one.
    selection.assign(k, false);
    highlightedCluster = -1;
    if (notify)
        announceDataRefreshed();
}

void WQM_DerivedDataClusters::setClusterName(int32_t i, const std::string& clusterName)
{
    if (!validIndex(i))
        return;
    names[size_t(i)] = clusterName;
    setTextsOutOfDate();
    if (notify)
        announceDataRefreshed();
}

void WQM_DerivedDataClusters::setClusterNameAndColor(int32_t i, const std::string& clusterName,
                                                     const std::string& colorName)
{
    if (!validIndex(i))
        return;
    // Holds back the announcement that setClusterName would otherwise make.
    notify = false;
    setClusterName(i, clusterName);
    // Slots added for lower clusters hold empty names, which do not parse as colours;
    // clusterColors gives those clusters a generated hue.
    if (colorNames.size() < size_t(i) + 1)
        colorNames.resize(size_t(i) + 1);
    colorNames[size_t(i)] = colorName;
    colorCache.clear();
    notify = true;
}

void WQM_DerivedDataClusters::setClusterNameColorAndId(int32_t i, const std::string& clusterName,
                                                       const std::string& colorName, int32_t id)
{
    if (!validIndex(i))
        return;
    setClusterNameAndColor(i, clusterName, colorName);
    ids[size_t(i)] = id;
}

std::string WQM_DerivedDataClusters::clusterName(int32_t i) const
{
    return validIndex(i) && size_t(i) < names.size() ? names[size_t(i)] : std::string();
}

// Checked against the colour list rather than the cluster list, because colours may be set for
// only some clusters; the rest return an empty string.
std::string WQM_DerivedDataClusters::clusterColorName(int32_t i) const
{
    return i >= 0 && size_t(i) < colorNames.size() ? colorNames[size_t(i)] : std::string();
}

const std::vector<PointRef>* WQM_DerivedDataClusters::clusterMembers(int32_t i) const
{
    return validIndex(i) ? &members[size_t(i)] : nullptr;
}

// Three bytes per cluster, red, green and blue, so cluster i starts at 3 * i. An empty cache means
// stale, which is why changes to colours or to the cluster list clear it.
const std::vector<uint8_t>& WQM_DerivedDataClusters::clusterColors()
{
    if (!colorCache.empty())
        return colorCache;
    const size_t k = members.size();
    colorCache.reserve(3 * k);
    for (size_t i = 0; i < k; ++i) {
        // Every cluster gets a colour, also when the names are fewer than the clusters or one
        // does not parse.
        QColor colour;
        if (i < colorNames.size())
            colour = QColor(QString::fromStdString(colorNames[i]));
        // Spreads the hues evenly around the colour circle: 4 clusters get 0, 0.25, 0.5 and 0.75.
        // The divisor is the cluster count, so generated colours change when that count does.
        if (colorNames.empty() || !colour.isValid())
            colour = QColor::fromHsvF(double(i) / double(k), 1.0, 1.0);
        colorCache.push_back(uint8_t(colour.red()));
        colorCache.push_back(uint8_t(colour.green()));
        colorCache.push_back(uint8_t(colour.blue()));
    }
    return colorCache;
}

bool WQM_DerivedDataClusters::selectCluster(int32_t i, bool additive, std::vector<int32_t>& indices)
{
    // The unsigned cast lets one comparison refuse negative indices too, as -1 becomes 4294967295.
    if (uint32_t(i) >= members.size()) {
        std::printf("ERROR: cluster could not be selected.\n");
        std::fflush(stdout);
        return false;
    }
    selection.resize(members.size(), false);
    if (!additive)
        std::fill(selection.begin(), selection.end(), false);
    // After the clearing above, the toggle always selects the cluster; in additive mode, a second
    // call for the same cluster takes it out again.
    selection[size_t(i)] = !selection[size_t(i)];

    indices.clear();
    // Collects the indices of all selected clusters, not just the one passed in. Clusters without
    // an index list contribute nothing.
    for (size_t c = 0; c < selection.size(); ++c) {
        if (selection[c] && c < memberIndices.size())
            indices.insert(indices.end(), memberIndices[c].begin(), memberIndices[c].end());
    }
    announceSelectionRefreshed();
    return true;
}

// Keeps the length of the list and announces nothing.
void WQM_DerivedDataClusters::clearClusterSelection()
{
    std::fill(selection.begin(), selection.end(), false);
}

void WQM_DerivedDataClusters::mergeSelectedClusters()
{
    std::vector<int32_t> selected;
    // Bounded by both lists, since the selection is only brought to the cluster count when a
    // cluster is selected, merged or set.
    for (size_t c = 0; c < selection.size() && c < members.size(); ++c)
        if (selection[c])
            selected.push_back(int32_t(c));
    if (selected.size() >= 2)
        mergeClusters(selected);
}

void WQM_DerivedDataClusters::mergeClusters(std::vector<int32_t> clusterIndices)
{
    clusterIndices.erase(std::remove_if(clusterIndices.begin(), clusterIndices.end(),
                                        [this](int32_t i) { return !validIndex(i); }),
                         clusterIndices.end());
    // Sorting puts the lowest index in front as the target, and dropping duplicates keeps a
    // cluster from being appended twice or merged with itself.
    std::sort(clusterIndices.begin(), clusterIndices.end());
    clusterIndices.erase(std::unique(clusterIndices.begin(), clusterIndices.end()),
                         clusterIndices.end());
    if (clusterIndices.size() < 2)
        return;

    highlightedCluster = -1;
    const size_t target = size_t(clusterIndices.front());
    // Decided before anything is erased, while both lists still have their original lengths. Index
    // lists that do not cover every cluster are left alone.
    const bool hasIndices = memberIndices.size() >= members.size();
    selection.resize(members.size(), false);
    bool anySelected = false;
    // Appends all members before any cluster is removed, so the indices still mean the original
    // positions. The target keeps its own name, id and colour.
    for (size_t n = 1; n < clusterIndices.size(); ++n) {
        const size_t other = size_t(clusterIndices[n]);
        members[target].insert(members[target].end(), members[other].begin(), members[other].end());
        if (hasIndices)
            memberIndices[target].insert(memberIndices[target].end(), memberIndices[other].begin(),
                                         memberIndices[other].end());
    }
    for (int32_t i : clusterIndices)
        anySelected = anySelected || selection[size_t(i)];

    // Highest first, so the remaining indices stay valid.
    for (size_t n = clusterIndices.size() - 1; n >= 1; --n) {
        const size_t removed = size_t(clusterIndices[n]);
        members.erase(members.begin() + std::ptrdiff_t(removed));
        if (hasIndices)
            memberIndices.erase(memberIndices.begin() + std::ptrdiff_t(removed));
        if (removed < names.size())
            names.erase(names.begin() + std::ptrdiff_t(removed));
        if (removed < ids.size())
            ids.erase(ids.begin() + std::ptrdiff_t(removed));
        if (removed < colorNames.size())
            colorNames.erase(colorNames.begin() + std::ptrdiff_t(removed));
        // Bits move with their clusters, so no other cluster becomes selected by the shift.
        selection.erase(selection.begin() + std::ptrdiff_t(removed));
        // Keeps the map from original to current cluster positions. Merging 1, 2 and 4 of five
        // clusters first removes 4, turning 0 1 2 3 4 into 0 1 2 3 1, then removes 2, giving 0 1 1
        // 2 1. The target is below every removed index and never shifts itself.
        for (int32_t& mapped : indexMap) {
            if (mapped == int32_t(removed))
                mapped = int32_t(target);
            else if (mapped > int32_t(removed))
                --mapped;
        }
    }
    // The merged cluster is selected when at least one of its parts was.
    selection[target] = anySelected;
    colorCache.clear();
    setOutOfDate();
    announceDataRefreshed();
}

void WQM_DerivedDataClusters::computeMedians()
{
    if (!mediansOutOfDate)
        return;
    const uint32_t dimensions = mergedDimensionCount();
    const size_t k = members.size();
    medians.assign(k, std::vector<float>(dimensions, 0.0f));
    const RowLists rows = clusterRows(members, dimensions);
    const int64_t blocks = blockCount(dimensions, kValuesPerCacheLine);

    // One cluster and one cache line of dimensions per iteration.
#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t task = 0; task < int64_t(k) * blocks; ++task) {
        // A task number encodes cluster and block: with 4 blocks per cluster, task 6 is cluster 1,
        // block 2, that is dimensions 64 to 95. One large cluster is thus shared among threads.
        const size_t c = size_t(task / blocks);
        // medianInPlace needs at least one value, so a cluster without rows keeps the zeros
        // assigned above.
        if (rows[c].empty())
            continue;
        const uint32_t begin = uint32_t(task % blocks) * kValuesPerCacheLine;
        const uint32_t end = std::min(dimensions, begin + kValuesPerCacheLine);
        // Each dimension gets its own array, because the selection reorders its input and the
        // stored rows must stay as they are.
        std::vector<std::vector<float>> values(end - begin);
        for (auto& v : values)
            v.reserve(rows[c].size());
        for (const uint16_t* row : rows[c]) {
            for (uint32_t d = begin; d < end; ++d) {
                const float value = bfloat16ToFloat(row[d]);
                // Non-finite values count as 0 instead of being dropped: a NaN would break the
                // comparisons in medianInPlace, and every dimension keeps the same number of
                // values.
                values[d - begin].push_back(std::isfinite(value) ? value : 0.0f);
            }
        }
        for (uint32_t d = begin; d < end; ++d)
            medians[c][d] = medianInPlace(values[d - begin].data(), values[d - begin].size());
    }
    mediansOutOfDate = false;
}

void WQM_DerivedDataClusters::computeMeanValues()
{
    if (!meanValuesOutOfDate)
        return;
    const uint32_t dimensions = mergedDimensionCount();
    const size_t k = members.size();
    // Indexed by dimension first and cluster second, the reverse of the medians. NaN remains where
    // a cluster has no finite value, which tells a missing mean from a mean of 0.
    meanValues.assign(dimensions, std::vector<float>(k, std::numeric_limits<float>::quiet_NaN()));
    const RowLists rows = clusterRows(members, dimensions);
    ProgressRun run(ProgressReporter::instance(), dimensions,
                    QStringLiteral("Computing Mean Values "));
    ProgressReporter* progress = run.reporter();
    const int64_t blocks = blockCount(dimensions, kValuesPerCacheLine);
    std::atomic<bool> skipped{false};

#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t t = 0; t < blocks; ++t) {
        const uint32_t begin = uint32_t(t) * kValuesPerCacheLine;
        const uint32_t end = std::min(dimensions, begin + kValuesPerCacheLine);
        // An OpenMP loop cannot be left early, so after a cancel the remaining blocks run through
        // without computing.
        if (progress->canceling.load()) {
            skipped = true;
        } else {
            std::vector<float> sums(end - begin);
            std::vector<uint64_t> counts(end - begin);
            for (size_t c = 0; c < k; ++c) {
                std::fill(sums.begin(), sums.end(), 0.0f);
                std::fill(counts.begin(), counts.end(), 0);
                for (const uint16_t* row : rows[c]) {
                    for (uint32_t d = begin; d < end; ++d) {
                        // Left out of both sum and count, unlike in the medians, where such values
                        // become 0.
                        if (isStoredNonFinite(row[d]))
                            continue;
                        sums[d - begin] += bfloat16ToFloat(row[d]);
                        ++counts[d - begin];
                    }
                }
                for (uint32_t d = begin; d < end; ++d)
                    if (counts[d - begin] > 0)
                        meanValues[d][c] = sums[d - begin] / float(counts[d - begin]);
            }
        }
        // Skipped dimensions are reported as well, so the progress reaches its full count after a
        // cancel too.
        for (uint32_t d = begin; d < end; ++d)
            progress->setItemDone(d);
    }
    run.finish();
    // A cancelled run leaves the flag up: the skipped dimensions still hold NaN, and the next call
    // computes everything again.
    meanValuesOutOfDate = skipped.load();
}

void WQM_DerivedDataClusters::computeMarkerStatistics()
{
    if (!statisticsOutOfDate)
        return;
    const uint32_t dimensions = mergedDimensionCount();
    const size_t k = members.size();
    // Copies of one record read the threshold once.
    statistics.assign(k, std::vector<WQM_MarkerStatistics>(dimensions, WQM_MarkerStatistics()));
    const RowLists rows = clusterRows(members, dimensions);
    const uint32_t width = dimensionBlockWidth(dimensions);
    const int64_t blocks = blockCount(dimensions, width);

#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t t = 0; t < blocks; ++t) {
        const uint32_t begin = uint32_t(t) * width;
        const uint32_t end = std::min(dimensions, begin + width);
        // Zeros are only counted in the row loop and added in one step afterwards, which spares an
        // add call for each zero in sparse data.
        std::vector<uint64_t> zeros(end - begin);
        for (size_t c = 0; c < k; ++c) {
            std::fill(zeros.begin(), zeros.end(), 0);
            for (uint32_t d = begin; d < end; ++d)
                statistics[c][d].reset();
            for (const uint16_t* row : rows[c]) {
                for (uint32_t d = begin; d < end; ++d) {
                    if (isStoredZero(row[d]))
                        ++zeros[d - begin];
                    else
                        statistics[c][d].add(double(bfloat16ToFloat(row[d])));
                }
            }
            for (uint32_t d = begin; d < end; ++d) {
                // The zeros must go in before finalize, or the means and fractions would cover the
                // non-zero values alone.
                statistics[c][d].addMultiple(0.0, zeros[d - begin]);
                statistics[c][d].finalize();
            }
        }
        // Runs after the loop over clusters, because the pool for a dimension needs the finished
        // records of all of them.
        for (uint32_t d = begin; d < end; ++d)
            compareWithPooledOthers(statistics, d, false);
    }
    statisticsOutOfDate = false;
}

// Covers only the dimensions in markerList, and out is indexed by list position, not by dimension.
// A marker listed twice gets two equal records. Unlike computeMarkerStatistics, the comparison
// uses the means over all values, zeros included.
void WQM_DerivedDataClusters::computeHierarchyStatistics(
    std::vector<std::vector<WQM_MarkerStatistics>>& out)
{
    const uint32_t dimensions = mergedDimensionCount();
    const size_t k = members.size();
    const size_t positions = markerList.size();
    out.assign(k, std::vector<WQM_MarkerStatistics>(positions, WQM_MarkerStatistics()));
    const RowLists rows = clusterRows(members, dimensions);

#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t i = 0; i < int64_t(positions); ++i) {
        const size_t p = size_t(i);
        const int32_t m = markerList[p];
        for (size_t c = 0; c < k; ++c) {
            WQM_MarkerStatistics& record = out[c][p];
            record.reset();
            // A marker outside the dimensions has no values.
            if (m >= 0 && uint32_t(m) < dimensions)
                for (const uint16_t* row : rows[c])
                    record.add(double(bfloat16ToFloat(row[m])));
            // Also done for a record without values, since the comparison below reads every
            // cluster's record at this position.
            record.finalize();
        }
        compareWithPooledOthers(out, p, true);
    }
}

void WQM_DerivedDataClusters::computeExpressionPercentages(float threshold)
{
    // One threshold is cached at a time, so alternating between two thresholds recomputes on every
    // call.
    if (threshold == percentageThreshold && !percentagesOutOfDate)
        return;
    const uint32_t dimensions = mergedDimensionCount();
    const size_t k = members.size();
    percentages.assign(k, std::vector<float>(dimensions, 0.0f));
    finiteCounts.assign(k, std::vector<int32_t>(dimensions, 0));
    const RowLists rows = clusterRows(members, dimensions);
    const int64_t blocks = blockCount(dimensions, kValuesPerCacheLine);

#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t task = 0; task < int64_t(k) * blocks; ++task) {
        const size_t c = size_t(task / blocks);
        const uint32_t begin = uint32_t(task % blocks) * kValuesPerCacheLine;
        const uint32_t end = std::min(dimensions, begin + kValuesPerCacheLine);
        // Counts for this task alone; just the finished percentages go to the shared table.
        int32_t above[kValuesPerCacheLine] = {};
        for (const uint16_t* row : rows[c]) {
            for (uint32_t d = begin; d < end; ++d) {
                if (isStoredNonFinite(row[d]))
                    continue;
                ++finiteCounts[c][d];
                // Strictly greater: with threshold 0, a stored zero does not count as expressed.
                if (bfloat16ToFloat(row[d]) > threshold)
                    ++above[d - begin];
            }
        }
        for (uint32_t d = begin; d < end; ++d) {
            const int32_t finite = finiteCounts[c][d];
            // The share refers to finite values only, so 3 above the threshold among 8 finite ones
            // give 37.5 even if the cluster has more rows.
            percentages[c][d] =
                finite > 0 ? float(double(above[d - begin]) / double(finite)) * 100.0f : 0.0f;
        }
    }
    percentagesOutOfDate = false;
    // Must come before the new threshold is stored. Otherwise computeMarkerScores would find a
    // matching threshold with its flag down and return scores of the old one.
    if (threshold != percentageThreshold)
        scoresOutOfDate = true;
    percentageThreshold = threshold;
}

// Scores how far a cluster's percentage lies from those of the other clusters, as the sum of
// squared differences over the sum of absolute ones. At 80 % against 20 % and 60 %, the
// differences 0.6 and 0.2 give 0.40 / 0.8 = 0.5. Large gaps weigh more than in a plain average,
// and the direction is lost: an unusually low percentage scores as well as a high one.
void WQM_DerivedDataClusters::computeMarkerScores(float threshold)
{
    if (threshold == percentageThreshold && !scoresOutOfDate)
        return;
    // Refreshes the percentages first; the sizes below are read from that table.
    computeExpressionPercentages(threshold);
    const size_t k = percentages.size();
    const size_t dimensions = k ? percentages.front().size() : 0;
    scores.assign(k, std::vector<float>(dimensions, 0.0f));

#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t i = 0; i < int64_t(k); ++i) {
        const size_t c = size_t(i);
        for (size_t d = 0; d < dimensions; ++d) {
            const float p = percentages[c][d];
            float numerator = 0, denominator = 0;
            for (size_t j = 0; j < k; ++j) {
                if (j == c)
                    continue;
                const float a = (p - percentages[j][d]) / 100.0f;
                numerator += a * a;
                denominator += std::abs(a);
            }
            // The score stays 0 when all percentages are equal or there is no other cluster, where
            // the quotient would be 0 / 0.
            if (denominator > 0)
                scores[c][d] = numerator / denominator;
        }
    }
    scoresOutOfDate = false;
}

void WQM_DerivedDataClusters::buildSubsetCsv()
{
    if (!subsetCsvOutOfDate)
        return;
    computeMedians();
    // Null before the first file is loaded, but the dimension count is 0 then and the loop never
    // uses it.
    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    const uint32_t dimensions = mergedDimensionCount();
    std::string text = "Subset";
    for (uint32_t d = 0; d < dimensions; ++d)
        text += "," + csvField(header->dimensionName(int32_t(d)).toStdString());
    text += "\n";
    for (size_t c = 0; c < members.size(); ++c) {
        text += csvField(clusterName(int32_t(c)));
        for (uint32_t d = 0; d < dimensions; ++d)
            text += "," + floatToFixedString(medians[c][d]);
        text += "\n";
    }
    csv = std::move(text);
    subsetCsvOutOfDate = false;
}

void WQM_DerivedDataClusters::buildFileStatisticsCsv()
{
    if (!fileStatisticsOutOfDate)
        return;
    const std::vector<WQM_FileEntry>& files = WQM_DataManager::instance()->files;
    // Stays 0 for every file when there is no source selection, which makes the percentages in
    // selection 0 as well.
    std::vector<int32_t> totals(files.size(), 0);
    if (source) {
        source->updateFileIndices();
        std::copy_n(source->fileCounts.begin(), std::min(totals.size(), source->fileCounts.size()),
                    totals.begin());
    }
    // A share of nothing is 0, not a division by zero.
    const auto percent = [](float part, float whole) { return whole > 0 ? part * 100 / whole : 0; };

    fileStatistics.assign(members.size(), std::string());
    for (size_t c = 0; c < members.size(); ++c) {
        // A temporary points object does the counting of members per file.
        WQM_DerivedDataPoints cluster;
        cluster.setPoints(clusterName(int32_t(c)), members[c]);
        cluster.updateFileIndices();
        const float size = float(members[c].size());

        std::vector<float> inSelection(files.size()), ofSelection(files.size());
        float sum = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            const float in = float(cluster.fileCounts[i]);
            inSelection[i] = percent(in, float(totals[i]));
            ofSelection[i] = percent(in, size);
            // Summing the per-file shares allows a normalization that evens out files of different
            // size. If a cluster holds 50 of 100 selected events in one file and 10 of 100 in
            // another, the shares 50 and 10 sum to 60 and normalize to 83.3 and 16.7.
            sum += inSelection[i];
        }
        std::string& text = fileStatistics[c];
        text = "Idx, Filename, Total events, in selection, % in selection, % of selection, % of "
               "selection normalized\n";
        for (size_t i = 0; i < files.size(); ++i) {
            const WQM_FileHeader* header = files[i].header();
            // The index column counts from 1, while file indices in the code start at 0.
            text += std::to_string(i + 1) + ", " +
                    csvField(header ? header->fileName().toStdString() : std::string()) + ", " +
                    floatToFixedString(float(totals[i])) + ", " +
                    floatToFixedString(float(cluster.fileCounts[i])) + ", " +
                    floatToFixedString(inSelection[i]) + ", " + floatToFixedString(ofSelection[i]) +
                    ", " + floatToFixedString(percent(inSelection[i], sum)) + "\n";
        }
    }
    fileStatisticsOutOfDate = false;
}
