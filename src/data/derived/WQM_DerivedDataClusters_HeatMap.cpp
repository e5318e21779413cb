// The heat-map texts of a cluster set: clusters by markers, with the markers ranked by how
// specific they are to one cluster, and clusters by clusters.
#include "data/derived/WQM_DerivedDataClusters.h"

#include "data/derived/StoredRows.h"
#include "data/manager/WQM_DataManager.h"
#include "data/util/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>

namespace {

// A marker's rank: keys compared in order, then the smaller dimension. NaN (from infinite
// statistics) sorts last, so the order stays total.
struct MarkerKey
{
    // The ranking functions store their score negated, because the ascending sort has to put the
    // strongest marker first.
    float first = 0;
    // Breaks ties in the first key. The max/sum and marker-score sortings put a cluster index
    // here, so equally ranked markers of one cluster stand together; the other two sortings leave
    // it 0.
    float second = 0;
    int32_t dimension = 0;

    // Comparisons with NaN are false, which would break the strict ordering std::sort relies on.
    // As infinity, two NaN keys compare equal and the decision passes to the next key.
    static float sortable(float key)
    {
        return std::isnan(key) ? std::numeric_limits<float>::infinity() : key;
    }
    bool operator<(const MarkerKey& other) const
    {
        const float a = sortable(first);
        const float b = sortable(other.first);
        if (a != b)
            return a < b;
        const float c = sortable(second);
        const float d = sortable(other.second);
        if (c != d)
            return c < d;
        return dimension < other.dimension;
    }
};

// The max/sum sortings: the share of the largest value in the marker's sum, and the cluster holding
// it.
MarkerKey shareOfMaximumKey(const std::vector<float>& values)
{
    float sum = 0;
    for (const float v : values)
        sum += v;
    // A zero sum has no share to divide by. The largest float ranks such a marker behind all
    // finite shares, and the cluster count as second key is one past the last valid cluster.
    if (sum == 0)
        return {std::numeric_limits<float>::max(), float(values.size())};
    size_t top = 0;
    for (size_t k = 1; k < values.size(); ++k)
        if (values[k] > values[top])
            top = k;
    // Medians 1, 1 and 8 give the key -0.8 with cluster 2. On equal maxima the first cluster is
    // kept, since the search above uses a strict comparison.
    return {-(values[top] / sum), float(top)};
}

// HeatMapSortedByMarkerScore: the spread of the percentages over the cluster pairs, and the cluster
// with the highest.
MarkerKey pairSpreadKey(const std::vector<float>& values)
{
    const size_t k = values.size();
    double sumOfDifferences = 0;
    double sumOfSquares = 0;
    for (size_t a = 0; a < k; ++a) {
        for (size_t b = a + 1; b < k; ++b) {
            const float d = std::abs(values[a] - values[b]);
            // Each unordered pair is visited once and counted twice, so the sums cover all ordered
            // pairs. The pairs of a cluster with itself add 0 but do count in the k * k divisor
            // below.
            sumOfDifferences += 2 * d;
            sumOfSquares += 2 * d * d;
        }
    }
    const double mean = k ? sumOfDifferences / double(k * k) : 0.0;
    // Percentages 80 and 0 give a difference sum of 160, a mean of 160 / 4 = 40 and a sum of
    // squares of 12800, so the score is 320. Equal percentages have mean 0 and score 0 instead of
    // dividing by zero.
    const float score = mean == 0 ? 0.0f : float(sumOfSquares / mean);
    // k means that no cluster has been found yet, and it remains when no percentage is above 0.
    size_t top = k;
    for (size_t c = 0; c < k; ++c)
        if (values[c] > 0 && (top == k || values[c] > values[top]))
            top = c;
    return {-score, float(top)};
}

// HeatMapSortedByBeta: the marker score over all ordered cluster pairs.
MarkerKey pairScoreKey(const std::vector<float>& values)
{
    double numerator = 0;
    double denominator = 0;
    for (const float p : values) {
        for (const float q : values) {
            // Percentages become fractions first. Unlike the differences, the ratio of squares to
            // absolute values depends on that scale: 80 and 0 give 1.28 / 1.6 = 0.8.
            const float a = p / 100 - q / 100;
            numerator += a * a;
            denominator += std::abs(a);
        }
    }
    // The denominator is 0 when all clusters have the same percentage; the key 0 then sorts behind
    // the negative keys of markers that do differ.
    return {denominator == 0 ? 0.0f : -float(numerator / denominator), 0};
}

// HeatMapSortedByTau: how far the other clusters stay below the highest. A single cluster has
// nothing to stand out from: score 0.
MarkerKey belowHighestKey(const std::vector<float>& values)
{
    if (values.size() < 2)
        return {0, 0};
    const float highest = *std::max_element(values.begin(), values.end());
    float score = 0;
    for (const float v : values)
        score += 1 - (highest > 0 ? v / highest : 0);
    // The highest cluster adds 0 itself, hence the division by one less than the cluster count.
    // Percentages 80, 20 and 0 add 0, 0.75 and 1, giving 1.75 / 2 = 0.875.
    return {-(score / float(values.size() - 1)), 0};
}

// JSON has no notation for NaN or infinity, so values pass through here before they are written as
// text.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// A table shorter than the cluster or dimension range yields a default value instead of a read
// past its end.
template <typename T> T valueAt(const std::vector<std::vector<T>>& table, size_t c, size_t d)
{
    return c < table.size() && d < table[c].size() ? table[c][d] : T();
}

} // namespace

void WQM_DerivedDataClusters::buildHeatMapJson(int32_t viewMode, int32_t maxMarkers,
                                               int32_t sortMode, bool allDimensions,
                                               float threshold)
{
    // Needed in every view mode, because the standard deviations are written beside the chosen
    // values whatever the view shows.
    computeMarkerStatistics();
    if (viewMode == HeatMapMedian)
        computeMedians();
    else if (viewMode == HeatMapPercentageAboveThreshold)
        computeExpressionPercentages(threshold);
    else if (viewMode == HeatMapBetaPerCluster)
        computeMarkerScores(threshold);
    // The ranking may need a different table from the view: a mean view sorted by tau also needs
    // the percentages. Sorting by mean or standard deviation uses the statistics computed above.
    if (sortMode == HeatMapSortedByMaxSumMedian)
        computeMedians();
    else if (sortMode >= HeatMapSortedByMarkerScore && sortMode <= HeatMapSortedByTau)
        computeExpressionPercentages(threshold);
    json.clear();

    const uint32_t dimensions = mergedDimensionCount();
    const size_t k = members.size();
    std::vector<int32_t> markers;
    if (allDimensions) {
        for (uint32_t d = 0; d < dimensions; ++d)
            markers.push_back(int32_t(d));
    } else {
        // A marker list from before a change of the dimensions may name one that is gone.
        for (const int32_t m : markerList)
            if (m >= 0 && uint32_t(m) < dimensions)
                markers.push_back(m);
    }

    if (sortMode > HeatMapUnsorted) {
        std::cout << "sorting" << std::endl;
        std::vector<MarkerKey> keys;
        std::vector<float> values(k);
        for (const int32_t m : markers) {
            for (size_t c = 0; c < k; ++c) {
                const WQM_MarkerStatistics record = valueAt(statistics, c, size_t(m));
                switch (sortMode) {
                case HeatMapSortedByMaxSumMedian:
                    values[c] = valueAt(medians, c, size_t(m));
                    break;
                case HeatMapSortedByMaxSumMean:
                    values[c] = float(record.mean);
                    break;
                case HeatMapSortedByMaxSumStdev:
                    values[c] = float(record.standardDeviation);
                    break;
                default:
                    values[c] = valueAt(percentages, c, size_t(m));
                }
            }
            // The keys come from the values of all clusters for this one marker, so the buffer
            // must be completely refilled before this point.
            MarkerKey key;
            if (sortMode <= HeatMapSortedByMaxSumStdev)
                key = shareOfMaximumKey(values);
            else if (sortMode == HeatMapSortedByMarkerScore)
                key = pairSpreadKey(values);
            else if (sortMode == HeatMapSortedByBeta)
                key = pairScoreKey(values);
            else
                key = belowHighestKey(values);
            // The ranking functions leave the dimension at 0. It must be set before sorting, both
            // as the last tie-break and to map the sorted keys back to markers.
            key.dimension = m;
            keys.push_back(key);
        }
        std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < keys.size(); ++i)
            markers[i] = keys[i].dimension;
    }

    const size_t candidates = markers.size();
    // Cutting happens after ranking, so a limit keeps the best markers; unsorted, it keeps the
    // first candidates. A limit of 50 with 30 candidates uses 30.
    const size_t n = maxMarkers > 0 ? std::min(size_t(maxMarkers), candidates) : candidates;
    markers.resize(n);
    std::cout << "using " << n << " out of " << candidates << " markers" << std::endl;
    std::cout << k << " clusters" << std::endl;
    std::cout << links.size() << " edges" << std::endl;

    std::vector<std::string> expressions(k);
    std::vector<std::string> stddevs(k);
    for (size_t c = 0; c < k; ++c) {
        for (size_t i = 0; i < n; ++i) {
            const size_t m = size_t(markers[i]);
            const WQM_MarkerStatistics record = valueAt(statistics, c, m);
            std::string value;
            switch (viewMode) {
            case HeatMapMean:
                value = numberToFixedString(finiteOrZero(record.mean));
                break;
            case HeatMapStdev:
                value = numberToFixedString(finiteOrZero(record.standardDeviation));
                break;
            case HeatMapPercentageAboveThreshold:
                value = floatToFixedString(float(finiteOrZero(valueAt(percentages, c, m))));
                break;
            case HeatMapBetaPerCluster:
                value = floatToFixedString(float(finiteOrZero(valueAt(scores, c, m))));
                break;
            default:
                value = floatToFixedString(float(finiteOrZero(valueAt(medians, c, m))));
            }
            expressions[c] += (i ? "," : "") + value;
            stddevs[c] +=
                (i ? "," : "") + numberToFixedString(finiteOrZero(record.standardDeviation));
        }
    }
    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    // This local list of marker names hides the member holding the cluster names, which stays
    // unchanged.
    std::vector<std::string> names;
    // Without a header the names are empty, but there is still one per marker, so names and values
    // keep matching by position.
    for (const int32_t m : markers)
        names.push_back(header ? header->dimensionName(m).toStdString() : std::string());

    setJsonText(expressions, stddevs, names);
    // The three JSON texts share the same two strings, so building this one overwrites whichever
    // was there and the other two must be marked out of date.
    heatMapJsonOutOfDate = false;
    jsonOutOfDate = true;
    clusterClusterJsonOutOfDate = true;
}

void WQM_DerivedDataClusters::buildClusterClusterHeatMapJson(int32_t mode, float threshold,
                                                             bool ignoreZeros)
{
    computeMarkerStatistics();
    // A logarithmic mode goes on as its plain statistic.
    const bool logarithmic = mode >= ClusterClusterLogMedian;
    // ClusterClusterLogStdev, 6, becomes ClusterClusterStdev, 2. The flag has to be taken before
    // this, as the mode no longer tells the two apart afterwards.
    if (logarithmic)
        mode -= ClusterClusterLogMedian - ClusterClusterMedian;
    if (mode == ClusterClusterMedian)
        computeMedians();
    else if (mode == ClusterClusterPercentageAboveThreshold)
        computeExpressionPercentages(threshold);
    json.clear();

    const uint32_t dimensions = mergedDimensionCount();
    const size_t k = members.size();
    // The statistic is chosen once here, so the loops below are the same for all modes. An unknown
    // mode reads 0 everywhere and yields only zero differences.
    std::function<double(size_t, size_t)> value;
    switch (mode) {
    case ClusterClusterMedian:
        value = [this](size_t c, size_t d) { return double(valueAt(medians, c, d)); };
        break;
    case ClusterClusterMean:
        value = [this, ignoreZeros](size_t c, size_t d) {
            const WQM_MarkerStatistics record = valueAt(statistics, c, d);
            return ignoreZeros ? record.nonZeroMean : record.mean;
        };
        break;
    case ClusterClusterStdev:
        value = [this, ignoreZeros](size_t c, size_t d) {
            const WQM_MarkerStatistics record = valueAt(statistics, c, d);
            return ignoreZeros ? record.nonZeroStandardDeviation : record.standardDeviation;
        };
        break;
    case ClusterClusterPercentageAboveThreshold:
        value = [this](size_t c, size_t d) { return double(valueAt(percentages, c, d)); };
        break;
    default:
        value = [](size_t, size_t) { return 0.0; };
    }

    std::vector<std::string> expressions(k);
    std::vector<std::string> stddevs(k);
    for (size_t c = 0; c < k; ++c) {
        for (size_t j = 0; j < k; ++j) {
            double difference = 0;
            // A cluster compared with itself keeps the difference 0. The full square is written,
            // so each pair appears in both rows with the same value.
            if (j != c) {
                for (uint32_t d = 0; d < dimensions; ++d)
                    difference += std::abs(value(c, d) - value(j, d));
                // With no dimensions this is 0 / 0, a NaN that the check below turns into 0.
                difference /= double(dimensions);
            }
            std::string text;
            // A single non-finite statistic makes the whole sum non-finite, so that pair is
            // written as 0 rather than as the mean of the remaining dimensions.
            if (!std::isfinite(difference))
                text = floatToFixedString(0.0f);
            else
                text = numberToFixedString(logarithmic ? std::log(difference + 1) : difference);
            expressions[c] += (j ? "," : "") + text;
            // The shared layout expects a second list as long as the first; differences have no
            // deviation, so it is filled with zeros.
            stddevs[c] += (j ? "," : "") + floatToFixedString(0.0f);
        }
    }
    // The columns are clusters here, so the cluster names take the place that marker names have in
    // the other heat map.
    std::vector<std::string> names;
    for (size_t c = 0; c < k; ++c)
        names.push_back(clusterName(int32_t(c)));

    setJsonText(expressions, stddevs, names);
    clusterClusterJsonOutOfDate = false;
    jsonOutOfDate = true;
    heatMapJsonOutOfDate = true;
}
