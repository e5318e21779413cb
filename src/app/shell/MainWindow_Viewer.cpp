// The built-in viewer: the dataset file fetched and loaded, and the map hierarchy of its presets.
#include "app/shell/MainWindow.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <unordered_map>
#include <vector>

namespace {

// The positions of a point list by point reference, for membership look-ups that do not scan the
// list once per member. A reference listed several times keeps all its positions, in order.
class PointPositions
{
public:
    explicit PointPositions(const std::vector<PointRef>& points) : m_next(points.size(), -1)
    {
        m_first.reserve(points.size());
        std::vector<int64_t> last;
        last.reserve(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            const auto [entry, added] = m_first.try_emplace(key(points[k]), int64_t(last.size()));
            if (added) {
                last.push_back(int64_t(k));
                m_heads.push_back(int64_t(k));
            } else {
                m_next[size_t(last[size_t(entry->second)])] = int64_t(k);
                last[size_t(entry->second)] = int64_t(k);
            }
        }
    }

    // Appends every position of `ref` to `out`.
    void find(const PointRef& ref, std::vector<int64_t>& out) const
    {
        const auto entry = m_first.find(key(ref));
        if (entry == m_first.end())
            return;
        for (int64_t k = m_heads[size_t(entry->second)]; k >= 0; k = m_next[size_t(k)])
            out.push_back(k);
    }

private:
    struct Key
    {
        int16_t file;
        uint64_t row;
        bool operator==(const Key& other) const { return file == other.file && row == other.row; }
    };
    struct KeyHash
    {
        size_t operator()(const Key& k) const
        {
            return std::hash<uint64_t>()(k.row * 0x9E3779B97F4A7C15ull ^
                                         uint64_t(uint16_t(k.file)));
        }
    };
    static Key key(const PointRef& ref) { return Key{ref.file, ref.row}; }

    // Reference -> index into m_heads; m_next chains the later positions of one reference.
    std::unordered_map<Key, int64_t, KeyHash> m_first;
    std::vector<int64_t> m_heads;
    std::vector<int64_t> m_next;
};

WQM_DerivedDataExploration* registeredExploration(WQM_DataManager* manager, const QString& name)
{
    for (WQM_DerivedDataExploration* exploration : manager->listDerivedDataExplorations())
        if (exploration->name() == name.toStdString())
            return exploration;
    return nullptr;
}

} // namespace

void MainWindow::CreateDemoClusters(const std::string& name, int demoLevel)
{
    if (demoLevel < 0 || !dataManager)
        return;
    const QString qname = QString::fromStdString(name);
    WQM_DerivedDataPoints* parentPoints = dataManager->getDerivedDataPoints(qname, true);
    WQM_DerivedDataClusters* levelSet = dataManager->getDerivedDataClusters(
        QStringLiteral("level") + QString::number(demoLevel), true);
    if (!parentPoints || !levelSet)
        return;

    // Per level cluster: the parent's points that belong to it, in the parent's order, as
    // positions into the parent's list and as references.
    struct Found
    {
        std::string name, colour;
        int32_t id = 0;
        std::vector<int32_t> positions;
        std::vector<PointRef> refs;
    };
    const std::vector<PointRef>& points = parentPoints->points;
    const PointPositions lookup(points);
    const int64_t clusterCount = levelSet->clusterCount();
    std::vector<Found> found(size_t(std::max<int64_t>(clusterCount, 0)));
    std::cout << "start parallel loop" << std::endl;
#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t j = 0; j < clusterCount; ++j) {
        Found& cluster = found[size_t(j)];
        cluster.name = levelSet->clusterName(int32_t(j));
        cluster.colour = levelSet->clusterColorName(int32_t(j));
        cluster.id = size_t(j) < levelSet->ids.size() ? levelSet->ids[size_t(j)] : 0;
        std::vector<int64_t> positions;
        if (const std::vector<PointRef>* members = levelSet->clusterMembers(int32_t(j)))
            for (const PointRef& member : *members)
                lookup.find(member, positions);
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        cluster.positions.reserve(positions.size());
        cluster.refs.reserve(positions.size());
        for (int64_t k : positions) {
            cluster.positions.push_back(int32_t(k));
            cluster.refs.push_back(points[size_t(k)]);
        }
    }
    std::cout << "end parallel loop" << std::endl;
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const Found& cluster) { return cluster.refs.empty(); }),
                found.end());

    std::vector<std::vector<PointRef>> members;
    std::vector<std::vector<int32_t>> positions;
    members.reserve(found.size());
    positions.reserve(found.size());
    for (Found& cluster : found) {
        members.push_back(std::move(cluster.refs));
        positions.push_back(std::move(cluster.positions));
    }
    const QString childName = qname + QStringLiteral(" clusters");
    WQM_DerivedDataClusters* children = dataManager->getDerivedDataClusters(childName, true);
    children->setClusters(members, parentPoints, {}, &positions);
    for (size_t i = 0; i < found.size(); ++i)
        children->setClusterNameColorAndId(int32_t(i), found[i].name, found[i].colour, found[i].id);
    if (const WQM_Preset* preset = dataManager->findPreset(qname))
        children->markerList = preset->dimensions;
    if (WQM_DerivedDataExploration* demo =
            registeredExploration(dataManager, QStringLiteral("Demo")))
        demo->addClustersAsChildren(children->name(), name, false);

    std::vector<std::string> inner;
    for (const Found& cluster : found)
        if (cluster.id == 0)
            inner.push_back(cluster.name);
    for (const std::string& child : inner)
        CreateDemoClusters(child, demoLevel + 1);
}
