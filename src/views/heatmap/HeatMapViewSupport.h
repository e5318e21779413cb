#pragma once
// What the two heat-map views share: the page resources, the dark backdrop of the dock, the
// lookups of the shown cluster set and its clusters, the selection and highlight announcements
// and the exports that write files of their own.
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

class QWidget;
class WQM_DerivedDataClusters;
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

// The indices of the flagged clusters that the set has, ascending.
std::vector<int32_t> flaggedClusters(const QList<int>& flags, const WQM_DerivedDataClusters& set);

// Empties `selection`, fills it with the members of the listed clusters (invalid indices
// skipped), marks it out of date with `origin` as its origin and announces dataRefreshed.
void fillSelection(WQM_DerivedDataPoints* selection, const WQM_DerivedDataClusters& set,
                   const std::vector<int32_t>& clusters, const void* origin);

// Makes cluster i the highlighted one of the set and announces it when it changed.
void highlightCluster(WQM_DerivedDataClusters* set, int i);

// Merges the flagged clusters of the set when at least two of them are flagged.
void mergeFlaggedClusters(WQM_DerivedDataClusters* set, const QList<int>& flags);

// The page's SVG, completed with the page's `styleBlock`, saved under the set's name.
void saveSvg(QWidget* parent, WQM_DerivedDataClusters* set, const QString& xml,
             const QString& styleBlock, const QString& filter);

// The set's subset table saved under the set's name.
void saveSubsetCsv(QWidget* parent, WQM_DerivedDataClusters* set, const QString& filter);

// One "csv" file per cluster of its per-file statistics, named base + cleaned cluster name +
// ".csv", base being the chosen path without its ".csv". Stops at the first file that cannot be
// written.
void saveCellOrigins(QWidget* parent, WQM_DerivedDataClusters* set, const QString& filter);

// The cluster export in the format of the chosen suffix.
void saveClusters(QWidget* parent, WQM_DerivedDataClusters* set, const QString& suffix,
                  const QString& filter);

} // namespace heatmapview
