// The data manager's registry of derived data, its global and per-file selections, the point data
// sets made after loading and added dimensions.
#include "data/manager/WQM_DataManager.h"

#include "data/derived/StoredRows.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_UiInterface.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace {

const QString kSelectionName = QStringLiteral("Selection");
const QString kAllPoints = QStringLiteral("All Points");

WQM_DerivedData* createPoints()
{
    return new WQM_DerivedDataPoints();
}

WQM_DerivedData* createClusters()
{
    return new WQM_DerivedDataClusters();
}

template <class T>
std::vector<T*> listOfKind(const std::vector<DerivedDataEntry>& entries, int32_t type)
{
    std::vector<T*> list;
    for (const DerivedDataEntry& entry : entries)
        if (entry.type == type)
            if (T* object = dynamic_cast<T*>(entry.data))
                list.push_back(object);
    return list;
}

} // namespace

void WQM_DataManager::deleteDerivedData()
{
    for (DerivedDataEntry& entry : derivedData) {
        delete entry.data;
        entry.data = nullptr;
    }
    for (int i = 0; i < 2; ++i) {
        delete selections[i];
        selections[i] = nullptr;
        delete selectionsPerFile[i];
        selectionsPerFile[i] = nullptr;
    }
}

const WQM_DataManager::RegistryIndex& WQM_DataManager::registryIndex() const
{
    if (m_registryIndex.entries != derivedData.size()) {
        m_registryIndex = RegistryIndex();
        for (size_t i = 0; i < derivedData.size(); ++i)
            indexEntry(i);
    }
    return m_registryIndex;
}

void WQM_DataManager::indexEntry(size_t position) const
{
    const DerivedDataEntry& entry = derivedData[position];
    if (!m_registryIndex.byName.contains(entry.name))
        m_registryIndex.byName.insert(entry.name, position);
    const QPair<int32_t, QString> asked(entry.type, entry.askedName);
    if (!m_registryIndex.byAskedName.contains(asked))
        m_registryIndex.byAskedName.insert(asked, position);
    m_registryIndex.entries = position + 1;
}

bool WQM_DataManager::derivedDataNameTaken(const QString& name) const
{
    return registryIndex().byName.contains(name);
}

QString WQM_DataManager::freeDerivedDataName(const QString& name) const
{
    for (uint64_t k = 1;; ++k) {
        const QString candidate = name + QStringLiteral("-") + QString::number(k);
        if (!derivedDataNameTaken(candidate))
            return candidate;
    }
}

void WQM_DataManager::addDerivedData(int32_t type, const QString& name, WQM_DerivedData* object)
{
    if (!object)
        return;
    object->callback = callback;
    const RegistryIndex& index = registryIndex();
    const auto named = index.byName.constFind(name);
    if (named != index.byName.constEnd()) {
        DerivedDataEntry& entry = derivedData[named.value()];
        if (entry.type != type) {
            // Another kind holds the name: the new object moves to a free one.
            const QString freeName = freeDerivedDataName(name);
            object->setName(freeName.toStdString());
            derivedData.push_back(DerivedDataEntry{object, freeName, type, name});
            indexEntry(derivedData.size() - 1);
            if (callback)
                callback->newDerivedDataAdded();
            return;
        }
        if (entry.data != object)
            delete entry.data;
        entry = DerivedDataEntry{object, name, type, QString()};
        m_registryIndex = RegistryIndex(); // the entry's asked-for name is gone
        std::cout << "[ERROR] Tried to add new derived data " << name.toStdString()
                  << ", but already exists.\n"
                  << std::flush;
        return;
    }
    derivedData.push_back(DerivedDataEntry{object, name, type, QString()});
    indexEntry(derivedData.size() - 1);
    if (callback)
        callback->newDerivedDataAdded();
}

WQM_DerivedData* WQM_DataManager::getOrCreateDerivedData(int32_t type, const QString& name,
                                                         bool reuse, WQM_DerivedData* (*create)())
{
    const RegistryIndex& index = registryIndex();
    const DerivedDataEntry* found = nullptr;
    // Names are unique across kinds: an entry of another kind under the name means none of this.
    const auto named = index.byName.constFind(name);
    if (named != index.byName.constEnd() && derivedData[named.value()].type == type)
        found = &derivedData[named.value()];
    if (!found && reuse) {
        // An object that was asked for under this name but had to take another.
        const auto asked = index.byAskedName.constFind(qMakePair(type, name));
        if (asked != index.byAskedName.constEnd()) {
            found = &derivedData[asked.value()];
            if (!found->data) {
                found = nullptr;
                for (const DerivedDataEntry& entry : derivedData)
                    if (entry.type == type && entry.data && entry.askedName == name) {
                        found = &entry;
                        break;
                    }
            }
        }
    }

    QString chosen = name;
    if (found && found->data) {
        if (reuse)
            return found->data;
        chosen = freeDerivedDataName(name);
    }
    WQM_DerivedData* object = create();
    object->setName(chosen.toStdString());
    addDerivedData(type, chosen, object);
    return object;
}

WQM_DerivedDataPoints* WQM_DataManager::getDerivedDataPoints(const QString& name, bool reuse)
{
    if (name == kSelectionName)
        return getSelection(0);
    return static_cast<WQM_DerivedDataPoints*>(
        getOrCreateDerivedData(WQM_DerivedData::Points, name, reuse, &createPoints));
}

WQM_DerivedDataClusters* WQM_DataManager::getDerivedDataClusters(const QString& name, bool reuse)
{
    return static_cast<WQM_DerivedDataClusters*>(
        getOrCreateDerivedData(WQM_DerivedData::Clusters, name, reuse, &createClusters));
}

std::vector<WQM_DerivedDataPoints*> WQM_DataManager::listDerivedDataPoints() const
{
    return listOfKind<WQM_DerivedDataPoints>(derivedData, WQM_DerivedData::Points);
}

std::vector<WQM_DerivedDataClusters*> WQM_DataManager::listDerivedDataClusters() const
{
    return listOfKind<WQM_DerivedDataClusters>(derivedData, WQM_DerivedData::Clusters);
}

WQM_DerivedDataPoints* WQM_DataManager::addDerivedDataPoints(const QString& name,
                                                             WQM_DerivedDataPoints* source,
                                                             const std::vector<int32_t>& targets)
{
    auto* points = new WQM_DerivedDataPoints();
    points->setName(name.toStdString());
    points->callback = callback;
    points->downsample(source, targets);
    addDerivedData(WQM_DerivedData::Points, name, points);
    return points;
}

WQM_DerivedDataPoints* WQM_DataManager::getSelection(int32_t index)
{
    if (index < 0 || index > 1)
        return nullptr;
    if (!selections[index]) {
        selections[index] = new WQM_DerivedDataPoints();
        selections[index]->setName(index == 0 ? "Selection" : "Selection 2");
        selections[index]->callback = callback;
    }
    return selections[index];
}

WQM_DerivedDataClusters* WQM_DataManager::getSelectionPerFile(int32_t index)
{
    if (index < 0 || index > 1)
        return nullptr;
    if (!selectionsPerFile[index]) {
        auto* perFile = new WQM_DerivedDataClusters();
        perFile->setName(index == 0 ? "Selection Per File" : "Selection Per File2");
        perFile->setClusters(std::vector<std::vector<PointRef>>(files.size()),
                             getDerivedDataPoints(kAllPoints, true), {}, nullptr);
        for (size_t i = 0; i < files.size(); ++i) {
            const WQM_FileHeader* fileHeader = files[i].header();
            perFile->setClusterName(int32_t(i),
                                    fileHeader ? fileHeader->fileName().toStdString() : "");
        }
        perFile->callback = callback;
        selectionsPerFile[index] = perFile;
    }
    return selectionsPerFile[index];
}

void WQM_DataManager::replaceAllPoints(const std::vector<PointRef>& points)
{
    WQM_DerivedDataPoints* allPoints = getDerivedDataPoints(kAllPoints, true);
    allPoints->points = points;
    allPoints->setOutOfDate();
    allPoints->origin = this;
    if (callback)
        callback->dataRefreshed(allPoints);
}

void WQM_DataManager::createPointDataSets()
{
    std::vector<PointRef> all;
    std::vector<std::vector<PointRef>> perFile(files.size());
    for (size_t f = 0; f < files.size(); ++f) {
        const WQM_FileHeader* fileHeader = files[f].header();
        const auto& container = files[f].container();
        // Rows beyond the container do not exist, whatever the header claims.
        const uint64_t rows =
            std::min<uint64_t>(fileHeader ? uint64_t(std::max(fileHeader->eventCount(), 0)) : 0,
                               container ? container->rowCount() : 0);
        for (uint64_t r = 0; r < rows; ++r) {
            all.push_back(PointRef{int16_t(f), r});
            perFile[f].push_back(PointRef{int16_t(f), r});
        }
    }

    if (files.size() > 1) {
        // A file named like the global selection or "All Points" must not overwrite it.
        std::set<QString> used = {kSelectionName, kAllPoints};
        for (size_t f = 0; f < files.size(); ++f) {
            const QString path = files[f].path();
            const QFileInfo info(path);
            QString name = info.exists() ? info.baseName() : path;
            // Files of the same base name in different folders keep separate point sets.
            if (used.count(name)) {
                const QString base = name;
                for (uint64_t k = 1; used.count(name); ++k)
                    name = base + QStringLiteral("-") + QString::number(k);
            }
            used.insert(name);
            WQM_DerivedDataPoints* points = getDerivedDataPoints(name, true);
            points->points = perFile[f];
            points->setOutOfDate();
            points->origin = this;
            if (callback)
                callback->dataRefreshed(points);
        }
    }
    replaceAllPoints(all);
}

void WQM_DataManager::createAllPointsDataSet()
{
    std::vector<PointRef> all;
    for (size_t f = 0; f < files.size(); ++f) {
        const WQM_FileHeader* fileHeader = files[f].header();
        const auto& container = files[f].container();
        if (!fileHeader || !container)
            continue;
        const uint64_t rows = std::min<uint64_t>(uint64_t(std::max(fileHeader->eventCount(), 0)),
                                                 container->rowCount());
        for (uint64_t r = 0; r < rows; ++r) {
            const auto& row = container->row(r);
            if (std::none_of(row.begin(), row.end(), isStoredNonFinite))
                all.push_back(PointRef{int16_t(f), r});
        }
    }
    replaceAllPoints(all);
}

void WQM_DataManager::addDimensions(QStringList names, float fill)
{
    std::cout << "addDimensions" << std::endl;
    if (names.isEmpty())
        return;
    const uint32_t count = uint32_t(names.size());
    for (size_t i = 0; i < files.size(); ++i) {
        if (const auto& container = files[i].container())
            container->addColumns(count, fill > -0.5f ? fill : float(i));
    }
    for (const QString& name : names) {
        if (mergedHeader)
            mergedHeader->addDimension(name);
        for (WQM_FileEntry& entry : files)
            if (entry.header())
                entry.header()->addDimension(name);
        dimensionNames.append(name);
    }
    for (WQM_DerivedDataPoints* selection : selections)
        if (selection)
            selection->setOutOfDate();
    for (WQM_DerivedDataClusters* perFile : selectionsPerFile)
        if (perFile)
            perFile->setOutOfDate();
    // Registered caches are sized to the old dimension count; they must not be read as current.
    for (WQM_DerivedDataPoints* points : listDerivedDataPoints())
        points->setOutOfDate();
    for (WQM_DerivedDataClusters* clusters : listDerivedDataClusters())
        clusters->setOutOfDate();
    if (callback)
        callback->dimensionsAdded();
}

QString WQM_DataManager::freePointDataSetName(const QString& base) const
{
    QSet<QString> taken;
    for (const WQM_DerivedDataPoints* points : listDerivedDataPoints())
        taken.insert(QString::fromStdString(points->name()));
    QString name = base;
    for (int k = 1; taken.contains(name); ++k)
        name = base + QStringLiteral("(%1)").arg(k);
    return name;
}

void WQM_DataManager::detachCallback(const WQM_UiInterface* gone)
{
    auto detach = [gone](WQM_DerivedData* data) {
        if (data && data->callback == gone)
            data->callback = nullptr;
    };
    if (callback == gone)
        callback = nullptr;
    for (const DerivedDataEntry& entry : derivedData)
        detach(entry.data);
    for (int k = 0; k < 2; ++k) {
        detach(selections[k]);
        detach(selectionsPerFile[k]);
    }
}
