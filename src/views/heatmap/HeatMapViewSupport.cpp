/*
 * Backs the heat-map views with operations on cluster sets: finding them, selecting, highlighting,
 * renaming and merging their clusters, and saving them to files. Pointers that arrive untyped or
 * may be stale are matched against the data manager's list before use; the other functions
 * dereference the set they get, so callers look it up first. Flag lists from the page become
 * ascending cluster indices, the form that filling a selection and merging work on. Changes to a
 * selection or highlight are stored first and then announced through the object's callback, when
 * it has one.
 */
#include "views/heatmap/HeatMapViewSupport.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/util/SafeFileName.h"
#include "data/util/SafeFileWrite.h"
#include "views/web/WebExport.h"
#include "views/web/WebPage.h"

#include <QByteArray>
#include <QDebug>
#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <algorithm>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerHeatmapResources()
{
    Q_INIT_RESOURCE(heatmap_pages);
}

namespace heatmapview {

const QString pageFolder = QStringLiteral(":/heatmap/");
// Settings key for the SVG, subset table and cell origin dialogs; the cluster export uses the
// separate key below.
const QString exportKey = QStringLiteral("exportDefaultFilePath");
const QString dataExportKey = QStringLiteral("dataExportDefaultFilePath");

void initResources()
{
    // A function-local static is initialised once, so later calls skip the registration; the comma
    // expression turns the void call into a bool.
    static const bool registered = (registerHeatmapResources(), true);
    (void)registered;
}

void applyDarkBackdrop(QWidget* dock)
{
    QPalette palette = dock->palette();
    palette.setBrush(QPalette::Window, QColor(0, 0, 0, 190));
    dock->setPalette(palette);
    // A child widget does not paint its palette's Window brush by itself, so without this the
    // backdrop would not show.
    dock->setAutoFillBackground(true);
    // This replaces any style sheet the dock already had; the rules also reach the controls inside
    // it.
    dock->setStyleSheet(QStringList{
        QStringLiteral("QRadioButton{color: white;}"), QStringLiteral("QLabel{color: white;}"),
        QStringLiteral("QCheckBox{color: white;}"), QStringLiteral("QGroupBox{color: white;}")}
                            .join(QString()));
}

// Compares addresses only and never dereferences `data`, so a pointer to another type or to a
// removed set can be passed.
WQM_DerivedDataClusters* registeredClusters(void* data)
{
    for (WQM_DerivedDataClusters* set : WQM_DataManager::instance()->listDerivedDataClusters())
        if (static_cast<void*>(set) == data)
            return set;
    return nullptr;
}

WQM_DerivedDataClusters* stillRegistered(WQM_DerivedDataClusters* shown)
{
    return shown ? registeredClusters(shown) : nullptr;
}

QStringList registeredClusterNames()
{
    QStringList names;
    for (WQM_DerivedDataClusters* set : WQM_DataManager::instance()->listDerivedDataClusters())
        names.append(QString::fromStdString(set->name()));
    return names;
}

// Any nonzero flag counts, and flags beyond the set's clusters are ignored: flags {1, 0, 2, 1} on
// a set of 3 clusters give {0, 2}.
std::vector<int32_t> flaggedClusters(const QList<int>& flags, const WQM_DerivedDataClusters& set)
{
    std::vector<int32_t> indices;
    const int count = std::min(flags.size(), int(set.clusterCount()));
    for (int i = 0; i < count; ++i)
        if (flags[i] != 0)
            indices.push_back(i);
    return indices;
}

void fillSelection(WQM_DerivedDataPoints* selection, const WQM_DerivedDataClusters& set,
                   const std::vector<int32_t>& clusters, const void* origin)
{
    if (!selection)
        return;
    // The first pass only adds up the member counts, so the points are reserved once; clusters of
    // 3 and 2 members reserve 5.
    size_t total = 0;
    for (int32_t i : clusters)
        if (const std::vector<PointRef>* members = set.clusterMembers(i))
            total += members->size();
    selection->points.clear();
    selection->points.reserve(total);
    for (int32_t i : clusters)
        if (const std::vector<PointRef>* members = set.clusterMembers(i))
            selection->points.insert(selection->points.end(), members->begin(), members->end());
    selection->setOutOfDate();
    // The origin has to be in place before the callback runs, so that whoever handles the refresh
    // can tell where the selection came from.
    selection->origin = origin;
    if (selection->callback)
        selection->callback->dataRefreshed(selection);
}

void highlightCluster(WQM_DerivedDataClusters* set, int i)
{
    // Repeating the current index ends here, so it causes no further announcement.
    if (i == set->highlightedCluster)
        return;
    set->highlightedCluster = i;
    if (set->callback)
        set->callback->highlightRefreshed(set);
}

void renameCluster(WQM_DerivedDataClusters* set, int i, const QString& name)
{
    if (i < 0 || i >= set->clusterCount())
        return;
    set->setClusterName(i, name.toStdString());
}

void mergeFlaggedClusters(WQM_DerivedDataClusters* set, const QList<int>& flags)
{
    // Flags past the last cluster are dropped before the count is tested: {1, 0, 0, 1} on 3
    // clusters leaves one index and merges nothing.
    const std::vector<int32_t> indices = flaggedClusters(flags, *set);
    if (indices.size() >= 2)
        set->mergeClusters(indices);
}

void saveSvg(QWidget* parent, WQM_DerivedDataClusters* set, const QString& xml,
             const QString& styleBlock, const QString& filter)
{
    exportWithSaveDialog(parent, exportKey, QStringLiteral("svg"),
                         QString::fromStdString(set->name()) + QStringLiteral(".svg"), filter,
                         completeSvg(xml, styleBlock));
}

void saveSubsetCsv(QWidget* parent, WQM_DerivedDataClusters* set, const QString& filter)
{
    // Must run before `csv` is read below; the table is therefore built even when the dialog is
    // then cancelled.
    set->buildSubsetCsv();
    exportWithSaveDialog(parent, exportKey, QStringLiteral("csv"),
                         QString::fromStdString(set->name()) + QStringLiteral(".csv"), filter,
                         QString::fromStdString(set->csv));
}

void saveCellOrigins(QWidget* parent, WQM_DerivedDataClusters* set, const QString& filter)
{
    const QString name = QString::fromStdString(set->name());
    const QString path = chooseExportPath(parent, exportKey, QStringLiteral("csv"),
                                          name + QStringLiteral(".csv"), filter);
    if (path.isEmpty())
        return;
    // The dialog's suffix is normally ".csv"; a name chosen with another suffix keeps it whole.
    const QString base = path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
                             ? path.left(path.size() - 4)
                             : path;
    qDebug().noquote() << base;
    // Built only once a path is chosen, so cancelling the dialog costs nothing.
    set->buildFileStatisticsCsv();
    for (int32_t i = 0; i < set->clusterCount(); ++i) {
        // A cluster without a statistics entry still gets a file, an empty one. The reference
        // keeps the conditional's temporary string alive until the end of the iteration.
        const std::string& text =
            size_t(i) < set->fileStatistics.size() ? set->fileStatistics[size_t(i)] : std::string();
        // Nothing separates base and cluster name: "run.csv" and a cluster "A" give "runA.csv".
        const FileWriteResult written =
            writeBytesSafely(base + safeFileName(QString::fromStdString(set->clusterName(i))) +
                                 QStringLiteral(".csv"),
                             QByteArray::fromStdString(text));
        if (!written.ok()) {
            warnSaveFailed(parent, written);
            // Files written for earlier clusters stay on disk.
            return;
        }
    }
}

void saveClusters(QWidget* parent, WQM_DerivedDataClusters* set, const QString& suffix,
                  const QString& filter)
{
    const QString name = QString::fromStdString(set->name());
    const QString path =
        chooseExportPath(parent, dataExportKey, suffix, name + QLatin1Char('.') + suffix, filter);
    if (path.isEmpty())
        return;
    FileWriteResult failed;
    // The call fills `failed` before it is tested; an export that returns false without a write
    // failure ends without a warning.
    if (!WQM_DataManager::instance()->exportClusters(name, path, &failed) && !failed.ok())
        warnSaveFailed(parent, failed);
}

} // namespace heatmapview
