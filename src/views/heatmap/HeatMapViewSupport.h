#pragma once
// What the two heat-map views share: the page resources, the dark backdrop of the dock, the
// lookups of the shown cluster set and its clusters, the answers to the hub's announcements and
// to the page's load, the selection and highlight announcements and the exports that write files
// of their own.
#include "data/derived/WQM_DerivedDataClusters.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QWidget;
class WQM_DerivedDataPoints;

namespace heatmapview {

extern const QString pageFolder;
extern const QString exportKey;
extern const QString dataExportKey;

// Registers ":/heatmap/" once.
void initResources();

// Black at alpha 190 behind the controls, with white texts.
void applyDarkBackdrop(QWidget* dock);

// A registered cluster set, or null (the hub passes any derived data or the data manager).
WQM_DerivedDataClusters* registeredClusters(void* data);

// The shown set while it is still registered (the page may outlive a removed set), else null.
WQM_DerivedDataClusters* stillRegistered(WQM_DerivedDataClusters* shown);

// The names of the registered cluster sets, in registration order.
QStringList registeredClusterNames();

// The hub's and the web view's announcements as both views (View) answer them, through the view's
// page signals and its public shownDataSet().

// dataRefreshed: a registered cluster set tells the page its name; a refresh of the shown set
// also runs the view's `rebuild`.
template <class View> void answerDataRefreshed(View* view, void* data, void (View::*rebuild)())
{
    WQM_DerivedDataClusters* set = registeredClusters(data);
    if (!set)
        return;
    emit view->qt_addAvailableData(QString::fromStdString(set->name()));
    if (set == view->shownDataSet())
        (view->*rebuild)();
}

// selectionRefreshed: a refresh of the shown set sends one entry per selection bit of the set,
// 1 set and 0 clear, and keeps the list in `sent`.
template <class View> void answerSelectionRefreshed(View* view, void* data, QList<int>& sent)
{
    WQM_DerivedDataClusters* set = stillRegistered(view->shownDataSet());
    if (!set || data != set)
        return;
    sent.clear();
    for (bool selected : set->selection)
        sent.append(selected ? 1 : 0);
    emit view->qt_setSelection(sent);
}

// highlightRefreshed: a refresh of the shown set sends its highlighted cluster.
template <class View> void answerHighlightRefreshed(View* view, void* data)
{
    WQM_DerivedDataClusters* set = stillRegistered(view->shownDataSet());
    if (set && data == set)
        emit view->qt_setHighlight(set->highlightedCluster);
}

// webViewFinishedLoading: the names of all registered sets, then, while a set is shown, the rows
// the view's `rows` lists.
template <class View> void answerPageLoaded(View* view, QList<int> (View::*rows)() const)
{
    for (const QString& name : registeredClusterNames())
        emit view->qt_addAvailableData(name);
    if (stillRegistered(view->shownDataSet()))
        emit view->qt_setMarkerSelection((view->*rows)());
}

// The indices of the flagged clusters that the set has, ascending.
std::vector<int32_t> flaggedClusters(const QList<int>& flags, const WQM_DerivedDataClusters& set);

// Empties `selection`, fills it with the members of the listed clusters (invalid indices
// skipped), marks it out of date with `origin` as its origin and announces dataRefreshed.
void fillSelection(WQM_DerivedDataPoints* selection, const WQM_DerivedDataClusters& set,
                   const std::vector<int32_t>& clusters, const void* origin);

// Makes cluster i the highlighted one of the set and announces it when it changed.
void highlightCluster(WQM_DerivedDataClusters* set, int i);

// Names cluster i of the set; an index the set does not have (a stale page) is ignored.
void renameCluster(WQM_DerivedDataClusters* set, int i, const QString& name);

// Merges the flagged clusters of the set when at least two of them are flagged.
void mergeFlaggedClusters(WQM_DerivedDataClusters* set, const QList<int>& flags);

// The page's SVG, completed with the page's `styleBlock`, saved under the set's name.
void saveSvg(QWidget* parent, WQM_DerivedDataClusters* set, const QString& xml,
             const QString& styleBlock, const QString& filter);

// The set's subset table saved under the set's name.
void saveSubsetCsv(QWidget* parent, WQM_DerivedDataClusters* set, const QString& filter);

// One "csv" file per cluster of its per-file statistics, named base + cleaned cluster name +
// ".csv", base being the chosen path without its ".csv". Stops at the first file that cannot be
// written, with a warning.
void saveCellOrigins(QWidget* parent, WQM_DerivedDataClusters* set, const QString& filter);

// The cluster export in the format of the chosen suffix; a file that could not be written is
// reported in a warning.
void saveClusters(QWidget* parent, WQM_DerivedDataClusters* set, const QString& suffix,
                  const QString& filter);

} // namespace heatmapview
