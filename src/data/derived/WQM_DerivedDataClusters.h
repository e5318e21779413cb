#pragma once
// A named partition of points into clusters (kind 2): the density clusters of a map, the preset
// clusters of a dataset level, a template classification, the labels of a meta-data category, the
// data manager's per-file selections. Besides members, names, colours and ids it keeps the
// selected and highlighted clusters and caches per cluster and dimension: medians, means,
// statistics records compared with the pooled other clusters, expression percentages and marker
// scores, and the subset and per-file statistics texts.
//
// Every cache has an out-of-date flag; setClusters() and mergeClusters() set all of them, renaming
// sets the text flags. GUI thread only; the statistics loops fork OpenMP threads internally.
#include "data/derived/WQM_DerivedData.h"
#include "data/derived/WQM_MarkerStatistics.h"
#include "data/model/ClusterLink.h"
#include "data/model/PointRef.h"

#include <cstdint>
#include <string>
#include <vector>

class WQM_DerivedDataPoints;

// The statistic a clusters-by-markers heat map shows; the index of the heat-map view's chooser.
enum HeatMapViewMode : int32_t {
    HeatMapMedian = 0,
    HeatMapMean = 1,
    HeatMapStdev = 2,
    HeatMapPercentageAboveThreshold = 3,
    // The marker scores.
    HeatMapBetaPerCluster = 4
};

// How a clusters-by-markers heat map ranks its markers; the index of the heat-map view's sort
// chooser. 1 to 3 rank by the share of the marker's medians, means or standard deviations that
// one cluster holds, 4 to 6 by three spreads of its percentages above the threshold.
enum HeatMapSortMode : int32_t {
    HeatMapUnsorted = 0,
    HeatMapSortedByMaxSumMedian = 1,
    HeatMapSortedByMaxSumMean = 2,
    HeatMapSortedByMaxSumStdev = 3,
    HeatMapSortedByMarkerScore = 4,
    HeatMapSortedByBeta = 5,
    HeatMapSortedByTau = 6
};

// The statistic a cluster-versus-cluster heat map compares; the index of its view's chooser. The
// logarithmic modes repeat the plain ones in the same order, 4 further on.
enum ClusterClusterMode : int32_t {
    ClusterClusterMedian = 0,
    ClusterClusterMean = 1,
    ClusterClusterStdev = 2,
    ClusterClusterPercentageAboveThreshold = 3,
    ClusterClusterLogMedian = 4,
    ClusterClusterLogMean = 5,
    ClusterClusterLogStdev = 6,
    ClusterClusterLogPercentageAboveThreshold = 7
};

class WQM_DerivedDataClusters : public WQM_DerivedData
{
public:
    WQM_DerivedDataClusters();

    // The standard JSON (nodes with medians and standard deviations, links, dimension names),
    // rebuilt when its flag is set.
    void rebuildJson() override;

    // Replaces the clusters: cluster i is named name() + " " + (i + 1), ids are 0, colours and the
    // selection are cleared. Links and member indices are replaced only when given (links not
    // empty, memberIndexLists not null). Announces dataRefreshed when notify is on.
    void setClusters(const std::vector<std::vector<PointRef>>& clusterMembers,
                     WQM_DerivedDataPoints* sourceSelection,
                     const std::vector<ClusterLink>& clusterLinks,
                     const std::vector<std::vector<int32_t>>* memberIndexLists);
    // Invalid indices are ignored.
    void setClusterName(int32_t i, const std::string& clusterName);
    // Without announcing; notify is on afterwards.
    void setClusterNameAndColor(int32_t i, const std::string& clusterName,
                                const std::string& colorName);
    void setClusterNameColorAndId(int32_t i, const std::string& clusterName,
                                  const std::string& colorName, int32_t id);

    int32_t clusterCount() const { return int32_t(members.size()); }
    // Empty for an invalid index.
    std::string clusterName(int32_t i) const;
    std::string clusterColorName(int32_t i) const;
    // Null for an invalid index.
    const std::vector<PointRef>* clusterMembers(int32_t i) const;
    // Red, green, blue per cluster: the colour names where given, else hues spread evenly.
    const std::vector<uint8_t>& clusterColors();

    // Non-additive: selects exactly cluster i; additive: toggles it. Fills `indices` with the
    // member indices of all selected clusters and announces selectionRefreshed. False (with a
    // message, nothing changed) for an invalid index.
    bool selectCluster(int32_t i, bool additive, std::vector<int32_t>& indices);
    // Without announcing.
    void clearClusterSelection();
    // Merges the selected clusters (at least two) into the smallest of them, which stays selected.
    void mergeSelectedClusters();
    // Merges the listed clusters into the smallest of them; the merged cluster is selected when any
    // of them was. Invalid and repeated indices are ignored; fewer than two valid ones change
    // nothing. Announces dataRefreshed.
    void mergeClusters(std::vector<int32_t> clusterIndices);

    // Every cache out of date.
    void setOutOfDate();

    void computeMedians();
    // Behind the progress display; a cancelled run leaves the means out of date.
    void computeMeanValues();
    void computeMarkerStatistics();
    void computeExpressionPercentages(float threshold);
    void computeMarkerScores(float threshold);
    // Statistics of the marker-list dimensions, compared over all values; never cached.
    void computeHierarchyStatistics(std::vector<std::vector<WQM_MarkerStatistics>>& out);

    // The heat-map JSON (into json and escapedJson; the standard JSON is out of date afterwards):
    // per cluster the values of the first maxMarkers candidates (all when maxMarkers <= 0), the
    // candidates being every dimension or the marker list, ranked first unless sortMode is
    // HeatMapUnsorted. viewMode is a HeatMapViewMode, sortMode a HeatMapSortMode. Non-finite
    // values are written as 0.
    void buildHeatMapJson(int32_t viewMode, int32_t maxMarkers, int32_t sortMode,
                          bool allDimensions, float threshold);
    // The cluster-versus-cluster JSON (into json and escapedJson): per cluster, for every cluster,
    // the mean absolute difference over the dimensions of the ClusterClusterMode's statistic
    // (means and standard deviations over the non-zero values with ignoreZeros); the logarithmic
    // modes write ln(difference + 1).
    void buildClusterClusterHeatMapJson(int32_t mode, float threshold, bool ignoreZeros);

    // "Subset," and the dimension names, then per cluster its name and medians; into csv.
    void buildSubsetCsv();
    // Per cluster a table of its points per loaded file; into fileStatistics.
    void buildFileStatisticsCsv();

    // The dimensions the producing analysis used.
    std::vector<int32_t> markerList;
    std::vector<std::vector<PointRef>> members;
    // The members as indices into the source selection's points; may be empty.
    std::vector<std::vector<int32_t>> memberIndices;
    // For every cluster number given to setClusters(), the cluster now holding its members.
    std::vector<int32_t> indexMap;
    std::vector<ClusterLink> links;
    std::vector<std::string> names;
    // "#RRGGBB" per cluster; may be shorter than the cluster list, or empty.
    std::vector<std::string> colorNames;
    // Non-zero marks a leaf of the exploration hierarchy.
    std::vector<int32_t> ids;
    std::vector<uint8_t> colorCache;
    std::vector<bool> selection;
    // -1 for none; written by the map renderer.
    int32_t highlightedCluster = -1;

    // [cluster][dimension]
    std::vector<std::vector<float>> medians;
    // [dimension][cluster]; NaN where a cluster has no finite value.
    std::vector<std::vector<float>> meanValues;
    // [cluster][dimension], with the comparison fields filled.
    std::vector<std::vector<WQM_MarkerStatistics>> statistics;
    // [cluster][dimension]: percentage of finite values above the threshold.
    std::vector<std::vector<float>> percentages;
    std::vector<std::vector<int32_t>> finiteCounts;
    std::vector<std::vector<float>> scores;
    // The threshold the percentages were computed for.
    float percentageThreshold = 0;
    // One text per cluster.
    std::vector<std::string> fileStatistics;

    bool mediansOutOfDate = true;
    bool meanValuesOutOfDate = true;
    bool percentagesOutOfDate = true;
    bool scoresOutOfDate = true;
    bool statisticsOutOfDate = true;
    bool jsonOutOfDate = true;
    bool heatMapJsonOutOfDate = true;
    bool clusterClusterJsonOutOfDate = true;
    bool subsetCsvOutOfDate = true;
    bool fileStatisticsOutOfDate = true;

    // The point selection the clusters were made from; not owned.
    WQM_DerivedDataPoints* source = nullptr;
    // When off, setClusters() and setClusterName() do not announce.
    bool notify = true;

private:
    void setTextsOutOfDate();
    // The layout the three JSON texts share, into json and escapedJson: per cluster its name,
    // size and two value lists (texts joined by ","), the links, and the list of names (escaped
    // here, like the cluster names).
    void setJsonText(const std::vector<std::string>& expressions,
                     const std::vector<std::string>& stddevs,
                     const std::vector<std::string>& listNames);
    bool validIndex(int32_t i) const { return i >= 0 && size_t(i) < members.size(); }
};
