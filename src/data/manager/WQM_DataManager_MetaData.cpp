/*
 * Converts between cluster sets and metadata categories. One direction gives each item the label,
 * colour and index of its cluster, with an "NA" value for the rest when the totals show that the
 * clusters do not cover all items. The other makes one cluster per label and colour pair of a
 * category and collects the items carrying that pair. Category 0 takes no part in either
 * direction, and the callback, if set, is told once the data is complete.
 */
#include "data/manager/WQM_DataManager.h"

#include "data/util/ColorHelpers.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_UiInterface.h"

#include <QColor>
#include <QHash>

#include <algorithm>
#include <utility>

void WQM_DataManager::clustersToMetaData(const QString& name)
{
    WQM_DerivedDataClusters* clusters = nullptr;
    for (const DerivedDataEntry& entry : derivedData) {
        if (entry.type == WQM_DerivedData::Clusters && entry.data &&
            QString::fromStdString(entry.data->name()) == name) {
            clusters = static_cast<WQM_DerivedDataClusters*>(entry.data);
            break;
        }
    }
    if (!clusters)
        return;

    const uint64_t clusterCount = clusters->members.size();
    uint64_t itemTotal = 0;
    // A negative event count is taken as 0; cast directly to unsigned it would become a huge
    // number.
    for (const WQM_FileEntry& file : files)
        itemTotal += uint64_t(std::max(file.header()->eventCount(), 0));
    uint64_t memberTotal = 0;
    for (const auto& members : clusters->members)
        memberTotal += members.size();
    // Only totals are compared, which takes for granted that no item is a member twice: 100 items
    // and 90 members add the "NA" value, 100 and 100 do not.
    const bool complete = itemTotal == memberTotal;

    // Its index is the one after the last cluster: with clusters 0 to 2 it is 3.
    const MetaDataValue missing{QStringLiteral("NA"), QStringLiteral("#000000"), clusterCount};
    MetaDataCategory* category = nullptr;
    for (size_t c = 1; c < metaData.size(); ++c) {
        if (metaData[c].name == name) {
            category = &metaData[c];
            break;
        }
    }
    if (!category) {
        metaData.emplace_back();
        // Taken after emplace_back, which may move the categories and would leave an older pointer
        // dangling.
        category = &metaData.back();
        category->name = name;
        category->numeric = 0;
    }
    // One value per item of every loaded file, also for a category made before the last file was
    // added.
    category->values.resize(files.size());
    for (size_t f = 0; f < files.size(); ++f) {
        std::vector<MetaDataValue>& values = category->values[f];
        values.resize(size_t(std::max(files[f].header()->eventCount(), 0)),
                      complete ? MetaDataValue() : missing);
        // resize sets only the elements it adds, so the old values of a reused category have to be
        // overwritten as well.
        if (!complete)
            std::fill(values.begin(), values.end(), missing);
    }
    category->labelIndexMap.clear();

    // Three bytes per cluster even when fewer colour names than clusters were given.
    std::vector<uint8_t> colours = clusters->clusterColors();
    colours.resize(size_t(clusterCount) * 3, 0);
    category->labelColors = colours;
    if (!complete) {
        // Black for the "NA" value, placed where its index points: with three clusters it takes
        // bytes 9 to 11.
        category->labelColors.insert(category->labelColors.end(), 3, 0);
        category->labelIndexMap[{missing.label, missing.color}] = clusterCount;
    }

    for (uint64_t j = 0; j < clusterCount; ++j) {
        const QString label = QString::fromStdString(clusters->clusterName(int32_t(j)));
        QString colour = QString::fromStdString(clusters->clusterColorName(int32_t(j)));
        // Without a colour name the hex text is made from the cluster's three bytes, so labels and
        // labelColors agree.
        if (colour.isEmpty()) {
            const uint8_t* rgb = colours.data() + j * 3;
            colour = QString::fromStdString(colorToHexString(QColor(rgb[0], rgb[1], rgb[2])));
        }
        category->labelIndexMap[{label, colour}] = j;
        const MetaDataValue value{label, colour, j};
        for (const PointRef& member : clusters->members[size_t(j)]) {
            // Members that name a file or row outside the loaded data are passed over.
            if (member.file < 0 || size_t(member.file) >= category->values.size())
                continue;
            std::vector<MetaDataValue>& values = category->values[size_t(member.file)];
            if (member.row < values.size())
                values[size_t(member.row)] = value;
        }
    }

    if (callback)
        callback->metaDataUpdated(this);
}

void WQM_DataManager::metaDataToClusters(int32_t categoryIndex)
{
    if (categoryIndex < 1 || size_t(categoryIndex) >= metaData.size())
        return;

    WQM_DerivedDataPoints* allPoints = getDerivedDataPoints(QStringLiteral("All Points"), true);
    WQM_DerivedDataClusters* clusters =
        getDerivedDataClusters(metaData[size_t(categoryIndex)].name, true);
    const MetaDataCategory& category = metaData[size_t(categoryIndex)];

    // One cluster per (label, colour) pair, in the map's order; items join in file and row order.
    QHash<QPair<QString, QString>, size_t> clusterOf;
    std::vector<std::pair<QString, QString>> pairs;
    for (const auto& entry : category.labelIndexMap) {
        // The size before the push is the index the pair is about to get, which keeps clusterOf
        // and pairs in step. Clusters are numbered by map order, not by the index stored in the
        // map.
        clusterOf.insert(qMakePair(entry.first.first, entry.first.second), pairs.size());
        pairs.push_back(entry.first);
    }
    std::vector<std::vector<PointRef>> members(pairs.size());
    for (size_t f = 0; f < category.values.size(); ++f) {
        const std::vector<MetaDataValue>& values = category.values[f];
        for (size_t i = 0; i < values.size(); ++i) {
            const auto cluster = clusterOf.constFind(qMakePair(values[i].label, values[i].color));
            // A value whose pair is not in labelIndexMap joins no cluster.
            if (cluster != clusterOf.constEnd())
                members[cluster.value()].push_back(PointRef{int16_t(f), uint64_t(i)});
        }
    }

    // Off only while the members are replaced. Names and colours follow because they are set by
    // cluster index and need the new clusters in place.
    clusters->notify = false;
    clusters->setClusters(members, allPoints, {}, nullptr);
    clusters->notify = true;
    for (size_t k = 0; k < pairs.size(); ++k)
        clusters->setClusterNameAndColor(int32_t(k), pairs[k].first.toStdString(),
                                         pairs[k].second.toStdString());

    if (callback) {
        callback->dataRefreshed(this);
        callback->metaDataUpdated(this);
    }
}

void WQM_DataManager::allMetaDataToClusters()
{
    // Starts at 1, as metaDataToClusters rejects category 0. Each round sends its own callbacks.
    for (size_t c = 1; c < metaData.size(); ++c)
        metaDataToClusters(int32_t(c));
}
