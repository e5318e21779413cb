// The t-SNE analysis's cluster sets and its place in the exploration hierarchy.
#include "engine/analyses/WQM_TsneAnalysis.h"

#include "data/manager/WQM_DataManager.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <QString>

#include <algorithm>
#include <unordered_set>

namespace {

// Packs a point into one integer so that points can be matched through a hash set: file 1, row 5
// gives 2^48 + 5. Within the ranges given below, no two different points share a key.
uint64_t memberKey(const PointRef& point)
{
    // Files fit 16 bits; rows of a loaded file fit well within the remaining 48.
    return (uint64_t(uint16_t(point.file)) << 48) ^ point.row;
}

} // namespace

WQM_DerivedDataExploration* WQM_TsneAnalysis::demoExploration()
{
    return WQM_DataManager::instance()->getDerivedDataExploration(QStringLiteral("Demo"), true);
}

// The edited groups and the point lists stay parallel: groups[g][k] is the index of the point in
// members[g][k]. A group that loses all its indices stays as an empty one, so the group numbers do
// not shift.
WQM_DerivedDataClusters* WQM_TsneAnalysis::createClusters(std::vector<std::vector<int32_t>> groups,
                                                          std::string suffix)
{
    // Indices that name no point of this map are left out of both lists.
    std::vector<std::vector<PointRef>> members(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<int32_t>& group = groups[g];
        size_t kept = 0;
        for (int32_t index : group) {
            if (index < 0 || uint64_t(index) >= pointCount || size_t(index) >= points.size())
                continue;
            members[g].push_back(points[size_t(index)]);
            // Compacts the group in place while it is being read, which works because kept never
            // passes the reading position. With 5 points, {3, 9, 0} becomes {3, 0}.
            group[kept++] = index;
        }
        group.resize(kept);
    }

    const std::string clustersName = analysisName + " - " + suffix;
    WQM_DerivedDataClusters* clusters = WQM_DataManager::instance()->getDerivedDataClusters(
        QString::fromStdString(clustersName), inputSelection != nullptr);
    clusters->setClusters(members, inputSelection, {}, &groups);
    clusters->markerList = activeMarkers;
    if (exploration)
        exploration->addClustersAsChildren(clusters->name(), analysisName, false);
    return clusters;
}

// Matches points by file and row instead of by index, since the source's indices may belong to
// another map with its own point order. A null source gives null.
WQM_DerivedDataClusters* WQM_TsneAnalysis::clusterByDerivedData(WQM_DerivedDataClusters* source)
{
    if (!source)
        return nullptr;
    const size_t clusterCount = source->members.size();
    const int64_t sourceCount = int64_t(clusterCount);
    std::vector<std::string> names(clusterCount);
    std::vector<std::string> colours(clusterCount);
    std::vector<std::vector<int32_t>> indices(clusterCount);
    std::vector<std::vector<PointRef>> members(clusterCount);
    const size_t n = std::min<size_t>(size_t(pointCount), points.size());
#pragma omp parallel for schedule(static)
    // Each pass writes only to slot c of vectors sized beforehand, so the threads need no lock.
    for (int64_t c = 0; c < sourceCount; ++c) {
        names[size_t(c)] = source->clusterName(int32_t(c));
        colours[size_t(c)] = source->clusterColorName(int32_t(c));
        const std::vector<PointRef>& sourceMembers = source->members[size_t(c)];
        std::unordered_set<uint64_t> wanted;
        wanted.reserve(sourceMembers.size());
        for (const PointRef& member : sourceMembers)
            wanted.insert(memberKey(member));
        // Walking this map's points, not the source's, gives ascending indices and lists a point
        // once even when the source cluster repeats it.
        for (size_t i = 0; i < n; ++i) {
            if (!wanted.count(memberKey(points[i])))
                continue;
            indices[size_t(c)].push_back(int32_t(i));
            members[size_t(c)].push_back(points[i]);
        }
    }

    // Closes the gaps left by empty clusters, moving name, colour, indices and members together:
    // if cluster 1 of 0, 1 and 2 is empty, cluster 2 moves to slot 1. The kept != c test avoids
    // moving an element onto itself.
    size_t kept = 0;
    for (size_t c = 0; c < clusterCount; ++c) {
        if (members[c].empty())
            continue;
        if (kept != c) {
            names[kept] = std::move(names[c]);
            colours[kept] = std::move(colours[c]);
            indices[kept] = std::move(indices[c]);
            members[kept] = std::move(members[c]);
        }
        ++kept;
    }
    names.resize(kept);
    colours.resize(kept);
    indices.resize(kept);
    members.resize(kept);

    const std::string clustersName = analysisName + " - " + source->name();
    WQM_DerivedDataClusters* clusters = WQM_DataManager::instance()->getDerivedDataClusters(
        QString::fromStdString(clustersName), true);
    clusters->setClusters(members, inputSelection, {}, &indices);
    // Here c counts the kept clusters, so it matches the numbering just passed to setClusters().
    for (size_t c = 0; c < kept; ++c)
        clusters->setClusterNameAndColor(int32_t(c), names[c], colours[c]);
    clusters->markerList = activeMarkers;
    if (exploration)
        exploration->addClustersAsChildren(clusters->name(), analysisName, false);
    return clusters;
}

WQM_DerivedDataClusters* WQM_TsneAnalysis::clustersData()
{
    return WQM_DataManager::instance()->getDerivedDataClusters(
        QString::fromStdString(analysisName + " clusters"), true);
}

// The node is addressed by analysisName, as in createClusters(); without an exploration the images
// go nowhere.
void WQM_TsneAnalysis::setRenderedImages(std::vector<std::vector<unsigned char>*> images)
{
    if (exploration)
        exploration->setNodeImages(analysisName, images);
}
