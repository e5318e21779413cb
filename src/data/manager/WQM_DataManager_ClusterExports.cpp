/*
 * Writes a named cluster set to disk in the format given by the target's suffix: csv goes to the
 * item name export, fcs to the export that also takes the merged header, and other suffixes fail.
 * Both routes find the set by name, print the target and pass the writer a folder and a base name
 * instead of the full path. An empty name, an unknown set or a failed write gives false.
 */
#include "data/manager/WQM_DataManager.h"

#include "data/derived/ClusterExport.h"
#include "data/derived/WQM_DerivedDataClusters.h"

#include <QDir>
#include <QFileInfo>

#include <iostream>

namespace {

// Gives the first match in list order, or null. The manager still owns the object.
const WQM_DerivedDataClusters* findClusters(const WQM_DataManager& manager, const QString& name)
{
    const std::string key = name.toStdString();
    for (const WQM_DerivedDataClusters* clusters : manager.listDerivedDataClusters())
        if (clusters->name() == key)
            return clusters;
    return nullptr;
}

} // namespace

bool WQM_DataManager::exportClusters(const QString& name, const QString& path,
                                     FileWriteResult* failed)
{
    if (name.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // The comparison is case-sensitive and sees only what follows the last dot: "a.b.csv" is
    // accepted as "csv", "a.CSV" is not.
    if (suffix == QLatin1String("csv"))
        return exportClustersCsv(name, path, failed);
    if (suffix != QLatin1String("fcs"))
        return false;

    std::cout << QDir(info.absolutePath()).filePath(info.baseName()).toStdString() << std::endl;
    const WQM_DerivedDataClusters* clusters = findClusters(*this, name);
    if (!clusters)
        return false;
    if (!exportClustersFcs(*clusters, mergedHeader, info.absolutePath(), info.baseName(), failed))
        return false;
    std::cout << "Clusters exported succesfully.\n";
    return true;
}

bool WQM_DataManager::exportClustersCsv(const QString& name, const QString& path,
                                        FileWriteResult* failed)
{
    const QFileInfo info(path);
    std::cout << info.baseName().toStdString() << std::endl;
    const WQM_DerivedDataClusters* clusters = findClusters(*this, name);
    if (!clusters)
        return false;
    if (!exportClusterItemNames(*clusters, files, info.absolutePath(), info.baseName(), failed))
        return false;
    std::cout << "Clusters exported successfully.\n";
    return true;
}
