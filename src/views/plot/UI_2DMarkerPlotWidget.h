#pragma once
// The dock of a two-dimensional plot: every point of its analysis's input selection placed by two
// values, two markers or two numeric meta-data variables, drawn by a map widget so colouring,
// selections, legends and the control panel work as on a t-SNE map. Like the map dock it turns
// the map's two selections into the data manager's global selections and back.
//
// With controls (the stand-alone scatterplot) a row above the map chooses the kind of values,
// the two axes and the point data set; without them (the comparison viewer) the caller fixes
// axes and input, and the docks usually share one external control panel.
//
// Split by concern: UI_2DMarkerPlotWidget.cpp (controls, computation slots) and
// UI_2DMarkerPlotWidget_Selection.cpp (the selection round trip).
#include "data/model/PointRef.h"
#include "panels/docks/UI_DockableWidget.h"

#include <QString>
#include <QStringListModel>

#include <vector>

class QComboBox;
class QCompleter;
class QMouseEvent;
class QResizeEvent;
class QShowEvent;
class UI_ScatterplotWidget;
class UI_SelectedItemsWidget;
class UI_TsneSettingsSliderWidget;
class WQM_Analysis;
class WQM_DerivedDataPoints;

class UI_2DMarkerPlotWidget : public UI_DockableWidget
{
    Q_OBJECT

public:
    // hideControls: whether the row of axis and data-set choosers is built. The comparison
    // viewer's second row of plots (each file's t-SNE layout below its overview) has a code of
    // its own; it hides the controls too.
    enum ControlsChoice : int { WithControls = 0, WithoutControls = 1, LayoutWithoutControls = 2 };
    // The entries of plotTypeBox: the axes are markers or meta-data categories.
    enum PlotType : int { MarkerPlot = 0, MetaDataPlot = 1 };

    // hideControls: a ControlsChoice (any value but WithControls hides them). A non-null
    // externalSlider is the map's control panel instead of one of its own. Neither pointer is
    // owned.
    UI_2DMarkerPlotWidget(QWidget* parent, WQM_Analysis* analysis,
                          UI_SelectedItemsWidget* selectedItems, int hideControls,
                          UI_TsneSettingsSliderWidget* externalSlider);
    ~UI_2DMarkerPlotWidget() override;

    // The map shows neither its colour-map panel nor its meta-data legend.
    void hideColorLegends();

    // Makes global selection `index` (0 or 1), whose points are `list`, the map's selection.
    void applyGlobalSelection(const std::vector<PointRef>& list, int index);

    // Not owned.
    WQM_Analysis* analysis = nullptr;
    // Null when the dock was built without an analysis.
    UI_ScatterplotWidget* scatterplot = nullptr;
    UI_SelectedItemsWidget* selectedItems = nullptr;
    // The points of each global selection as last applied to the map.
    std::vector<PointRef> selectionRefs[2];
    WQM_DerivedDataPoints* inputSelection = nullptr;
    // The controls; null without them.
    QComboBox* xAxisBox = nullptr;
    QComboBox* yAxisBox = nullptr;
    QComboBox* plotTypeBox = nullptr;
    QComboBox* dataSetBox = nullptr;
    QCompleter* xCompleter = nullptr;
    QCompleter* yCompleter = nullptr;
    QStringListModel markerNameModel;
    QStringListModel metaDataNameModel;

public slots:
    void markerOrDatasetChanged();
    void markerOfMetaDataChanged();
    void refreshDataSelectionComboBox();
    void showEvent(QShowEvent* event) override;
    void initComputation(void* analysis);
    void computationUpdated(void* analysis);
    void computationMilestoneReached(void* analysis);
    void computationFinished(void* analysis);
    void dataRefreshed(void* data);
    void selectionRefreshed(void* data);
    void highlightRefreshed(void* data);
    void highlightMarker(QString markerName);
    void scatterplotSelectionUpdated();
    void scatterplotSecondarySelectionUpdated();
    void scatterplotSelectionFinished();
    void scatterplotSecondarySelectionFinished();
    void metaDataUpdated() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void buildMap(UI_TsneSettingsSliderWidget* externalSlider, bool withControls);
    // The names of the numeric meta-data categories, from entry 1 on.
    void refreshMetaDataNames();
    // The map's categories and its panel's meta-data list, when there are categories.
    void passMetaDataToMap();
    // Makes the map's context current and brings the renderer's positions up to date.
    void refreshMapPositions();
    void takeMapSelection(int index);
    void finishGlobalSelection(int index);
    // The map's renderer is made on its first GL initialisation; an analysis announced before
    // then is bound once the renderer exists.
    void bindWhenMapIsReady();

    bool m_bindPending = false;
};
