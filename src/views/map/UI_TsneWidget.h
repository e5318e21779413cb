#pragma once
// The dock window of one t-SNE analysis: it holds the analysis's map, follows the computation
// through the signal hub (initialised, updated, milestone, finished), loads a precomputed ".map"
// embedding, and converts selections both ways: the map's point indices become the data manager's
// global selections, and every refreshed global selection becomes per-point flags of the map.
//
// A gesture on one map rewrites a global selection with this dock as its origin and announces it;
// every view dock then applies it, the origin keeping its map's selection as drawn, the others
// rebuilding theirs from the flags. Applying announces nothing, so the round trip ends there.
//
// Split by concern: UI_TsneWidget.cpp (construction, computation and hub slots),
// UI_TsneWidget_Maps.cpp (".map" files) and UI_TsneWidget_Selection.cpp (the conversions).
#include "data/model/PointRef.h"
#include "panels/docks/UI_DockableWidget.h"

#include <QByteArray>
#include <QString>

#include <vector>

class UI_ScatterplotWidget;
class UI_SelectedItemsWidget;
class WQM_Analysis;
class WQM_DerivedDataExploration;
class WQM_TsneAnalysis;

class UI_TsneWidget : public UI_DockableWidget
{
    Q_OBJECT

public:
    // Without an analysis the dock has no map and its slots do nothing. Neither the analysis nor
    // the selected-items panel is owned; the panel (may be null) hears of every applied change.
    UI_TsneWidget(QWidget* parent, WQM_Analysis* analysis, UI_SelectedItemsWidget* selectedItems);
    ~UI_TsneWidget() override;

    // Loads the embedding of the ".map" file at `path` (a resource path too) into the analysis
    // and shows it. A missing file computes the embedding instead, at once on the GUI thread. A
    // file that cannot be read, holds another number of values than the map has coordinates, or
    // holds anything but numbers leaves the map as it was and tells the user.
    void loadMap(const QString& path);

    // Turns `points` into the map's flags for global selection `selectionIndex` (0 or 1) and
    // hands them to the map; a change this dock made itself leaves the map's selection as drawn.
    void applyGlobalSelection(const std::vector<PointRef>& points, int selectionIndex);

    void metaDataUpdated() override;

    WQM_Analysis* analysis() const { return m_analysis; }
    // Null for a dock built without an analysis.
    UI_ScatterplotWidget* scatterplot() const { return m_scatterplot; }
    // The point list last applied for global selection 1 (0) and 2 (1).
    const std::vector<PointRef>& cachedSelection(int selectionIndex) const
    {
        return m_cachedSelections[selectionIndex == 1 ? 1 : 0];
    }

signals:
    void newAnalysisOnSelection(int analysisType, QString derivedDataName, WQM_Analysis* parent,
                                int option);
    // Declared for the main window's connection; the dock does not emit it.
    void newTsneTriggeredFromCluster(WQM_DerivedDataExploration* exploration, QString oldName,
                                     QString clusterName, int clusterId, QString parentName,
                                     int activeMarker);

public slots:
    // From the signal hub; each acts only on this dock's analysis.
    void initComputation(void* analysis);
    void computationUpdated(void* analysis);
    void computationMilestoneReached(void* analysis);
    void computationFinished(void* analysis);
    void dataRefreshed(void* data);
    void selectionRefreshed(void* data);
    void highlightRefreshed(void* data);
    // Only while the dock is shown.
    void highlightMarker(QString markerName);

    // From the map.
    void scatterplotSelectionUpdated();
    void scatterplotSecondarySelectionUpdated();
    void scatterplotSelectionFinished();
    void scatterplotSecondarySelectionFinished();
    void scatterplotNewAnalysisOnSelection(int analysisType, QString derivedDataName,
                                           WQM_Analysis* parent, int option);

private:
    // The map's selection `selectionIndex` becomes the global one, announced as data refreshed.
    void writeGlobalSelection(int selectionIndex);
    void finishGlobalSelection(int selectionIndex);
    // The analysis as a t-SNE analysis, or null.
    WQM_TsneAnalysis* tsneAnalysis() const;
    // The map's embedding changed: new positions, a repaint, and pending events handled.
    void refreshPositions();
    // A new binding of the map (a restart prepares the analysis anew) clears the map's selection
    // flags when its points moved. The global selections, and what the selection panels say of
    // them, have not changed: the map shows them again from the last applied lists.
    void restoreSelectionHighlight();
    // Reports a ".map" file that was not loaded, on standard output and to the user.
    void reportMapNotLoaded(const QString& printed, const QString& explanation);

    WQM_Analysis* m_analysis = nullptr;
    UI_ScatterplotWidget* m_scatterplot = nullptr;
    UI_SelectedItemsWidget* m_selectedItems = nullptr;
    std::vector<PointRef> m_cachedSelections[2];
};
