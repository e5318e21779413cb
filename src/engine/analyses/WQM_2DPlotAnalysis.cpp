/*
 * Turns a selection into a matrix of plot coordinates, and groups of plotted points back into
 * clusters. compute() checks the markers with unreadableMarkers(), reads the values in parallel
 * from containers or meta-data labels, then gathers the complete points serially, so that points,
 * pointFiles and values share one index. Both its empty and its filled path end in announce().
 * createClusters() relies on that index: the numbers it receives refer to the points of the latest
 * compute().
 */
#include "engine/analyses/WQM_2DPlotAnalysis.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/model/MetaDataCategory.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"
#include "data/util/TextNumbers.h"

#include <QString>

#include <cmath>
#include <iostream>
#include <memory>

namespace {

// A label as a coordinate: the whole label (blanks around it allowed) must be a finite number.
bool labelValue(const QString& label, float& value)
{
    const std::string text = label.trimmed().toStdString();
    // parseDouble() leaves nothing over in an empty text, so without this test a blank label would
    // be plotted at 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = parseDouble(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v))
        return false;
    value = float(v);
    // A finite double can still be too large for a float: 1e300 turns infinite here and is
    // refused.
    return std::isfinite(value);
}

} // namespace

WQM_2DPlotAnalysis::WQM_2DPlotAnalysis(bool comparisonView) : comparisonView(comparisonView)
{
    type = Plot2D;
}

WQM_2DPlotAnalysis::~WQM_2DPlotAnalysis() = default;

void WQM_2DPlotAnalysis::setActiveMarkers(std::vector<int32_t> markers)
{
    std::fill(markerBits.begin(), markerBits.end(), false);
    activeMarkers.clear();
    for (const int32_t marker : markers) {
        if (marker < 0)
            continue;
        // A marker beyond the bits is listed without one: with 10 bits, marker 12 enters only the
        // list.
        if (size_t(marker) < markerBits.size())
            markerBits[size_t(marker)] = true;
        // Repeated markers are kept, so one column can serve as both x and y.
        activeMarkers.push_back(marker);
    }
}

// Only records the choice; the plot follows at the next compute().
void WQM_2DPlotAnalysis::setUseMetaData(bool useMetaData)
{
    useMetaDataValues = useMetaData;
}

// Returns the first problem found, worded to follow the colon in the message compute() prints.
std::string WQM_2DPlotAnalysis::unreadableMarkers() const
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    for (const int32_t marker : activeMarkers) {
        if (useMetaDataValues) {
            if (size_t(marker) >= manager->metaData.size())
                return "there is no meta-data category " + std::to_string(marker);
            continue;
        }
        // Every loaded file must have the column, even one the selection does not touch; compute()
        // relies on this when it reads containers without further checks.
        for (const WQM_FileEntry& file : manager->files)
            if (!file.container() || uint64_t(marker) >= file.container()->columnCount())
                return "file " + file.path().toStdString() + " has no column " +
                       std::to_string(marker);
    }
    return std::string();
}

void WQM_2DPlotAnalysis::compute()
{
    const size_t m = activeMarkers.size();
    // Taken before pointCount changes, so that announce() can be told whether the count differs.
    const uint64_t oldCount = pointCount;
    std::string why;
    if (m == 0) {
        values.clear();
        pointFiles.clear();
    } else if (inputSelection) {
        why = unreadableMarkers();
    }
    // pointCount alone marks the plot as empty here, since the vectors can keep earlier contents
    // on some of these paths.
    if (m == 0 || !inputSelection || !why.empty() || inputSelection->points.empty()) {
        if (inputSelection && inputSelection->points.empty())
            points.clear();
        if (!why.empty())
            std::cout << "Cannot plot " << analysisName << ": " << why << "." << std::endl;
        pointCount = 0;
        announce(oldCount != 0);
        return;
    }

    WQM_DataManager* manager = WQM_DataManager::instance();
    const std::vector<PointRef>& selection = inputSelection->points;
    const int64_t n = int64_t(selection.size());
    std::vector<float> all(size_t(n) * m);
    // Plain bools, because neighbouring elements of a std::vector<bool> share a word and cannot be
    // written by several threads at once.
    std::unique_ptr<bool[]> plotted(new bool[size_t(n)]);
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < n; ++i) {
        const PointRef& point = selection[size_t(i)];
        // The sign is tested before the cast, which would turn a negative file number into a huge
        // index.
        bool complete = point.file >= 0 && size_t(point.file) < manager->files.size();
        for (size_t k = 0; k < m && complete; ++k) {
            float v = 0.0f;
            if (useMetaDataValues) {
                const MetaDataCategory& category = manager->metaData[size_t(activeMarkers[k])];
                // A category may hold values for fewer files than are loaded; the empty list then
                // fails the row test and the point is left out.
                const auto& fileValues = size_t(point.file) < category.values.size()
                                             ? category.values[size_t(point.file)]
                                             : std::vector<MetaDataValue>();
                complete = point.row < fileValues.size() &&
                           labelValue(fileValues[size_t(point.row)].label, v);
            } else {
                const auto& container = *manager->files[size_t(point.file)].container();
                // The row is checked before get() is called, so a selection entry beyond the
                // container's end is dropped instead of read.
                complete = point.row < container.rowCount();
                if (complete) {
                    v = container.get(point.row, uint32_t(activeMarkers[k]));
                    complete = std::isfinite(v);
                }
            }
            // Each point owns a fixed row, so threads never overlap: with m = 2, value 1 of point
            // 3 goes to element 7. Rows of incomplete points are filtered out below.
            all[size_t(i) * m + k] = v;
        }
        plotted[size_t(i)] = complete;
    }

    points.clear();
    pointFiles.clear();
    values.clear();
    // Serial, so that the kept points stay in selection order and the three vectors grow in step.
    for (int64_t i = 0; i < n; ++i) {
        if (!plotted[size_t(i)])
            continue;
        points.push_back(selection[size_t(i)]);
        pointFiles.push_back(selection[size_t(i)].file);
        values.insert(values.end(), all.begin() + std::ptrdiff_t(size_t(i) * m),
                      all.begin() + std::ptrdiff_t(size_t(i + 1) * m));
    }
    pointCount = points.size();
    virtualContainer.owner = manager;
    virtualContainer.points = points;
    // The row view takes its column count from the first file, or 0 when there is no file or it
    // has no container.
    virtualContainer.count = manager->files.empty() || !manager->files.front().container()
                                 ? 0
                                 : manager->files.front().container()->columnCount();
    announce(pointCount != oldCount);
}

void WQM_2DPlotAnalysis::announce(bool changed)
{
    if (!callback)
        return;
    // Only the count is compared, so another selection of equal size is reported by
    // analysisFinished alone.
    if (changed)
        callback->analysisInitialized(this);
    callback->analysisFinished(this);
}

WQM_DerivedDataClusters*
WQM_2DPlotAnalysis::createClusters(std::vector<std::vector<int32_t>> groups, std::string suffix)
{
    // Indices that name no plotted point are left out of both lists.
    std::vector<std::vector<PointRef>> members(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<int32_t>& group = groups[g];
        size_t kept = 0;
        for (const int32_t index : group) {
            // pointCount is tested as well as the vector's size, because an emptied plot may still
            // hold old points.
            if (index < 0 || uint64_t(index) >= pointCount || size_t(index) >= points.size())
                continue;
            members[g].push_back(points[size_t(index)]);
            // Compacts the group in place; kept never overtakes the reading position. With 3
            // plotted points, {0, 5, 2} becomes {0, 2}.
            group[kept++] = index;
        }
        group.resize(kept);
    }
    WQM_DerivedDataClusters* clusters = WQM_DataManager::instance()->getDerivedDataClusters(
        QString::fromStdString(analysisName + " - " + suffix), inputSelection != nullptr);
    // Both lists were filtered together, so entry j of members[g] is the point that entry j of
    // groups[g] names.
    clusters->setClusters(members, inputSelection, {}, &groups);
    clusters->markerList = activeMarkers;
    return clusters;
}

void WQM_2DPlotAnalysis::setRenderedImages(std::vector<std::vector<unsigned char>*> /*images*/) {}
