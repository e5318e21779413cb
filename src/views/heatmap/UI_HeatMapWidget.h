#pragma once
// A dock that shows one cluster set as a heat map of clusters (columns) against markers (rows) in
// the page ":/heatmap/heatmap.html", with a row of controls below it for the statistic, the
// number and set of markers, the sort order and the threshold. The page reports cluster
// selections, hovered clusters and markers, merges, renames and export requests back.
//
// The controls act on the next "Update", a new data-set choice or a refresh of the shown set.
#include "data/derived/WQM_DerivedDataClusters.h"
#include "panels/docks/UI_DockableWidget.h"

#include <QList>
#include <QString>

class QComboBox;
class QLineEdit;
class QWebFrame;
class QWebView;

class UI_HeatMapWidget : public UI_DockableWidget
{
    Q_OBJECT
public:
    // The entries of the marker-set chooser: the shown set's own marker list, or every marker.
    enum MarkerSet : int { SelectedMarkers = 0, AllMarkers = 1 };

    explicit UI_HeatMapWidget(QWidget* parent = nullptr);
    ~UI_HeatMapWidget() override;

    QWebView* webView() const { return m_webView; }
    WQM_DerivedDataClusters* shownDataSet() const { return m_shown; }
    const QString& styleBlock() const { return m_styleBlock; }
    int viewMode() const { return m_viewMode; }
    int markerLimit() const { return m_maxMarkers; }
    bool usesAllMarkers() const { return m_useAllMarkers; }
    float threshold() const { return m_threshold; }
    int sortMode() const { return m_sortMode; }
    QComboBox* markerSetChooser() const { return m_markerSetBox; }

signals:
    void qt_setData(QString data);
    void qt_setSelection(QList<int> selection);
    void qt_setHighlight(int highlightId);
    void qt_addAvailableData(QString name);
    void qt_setMarkerSelection(QList<int> selection);
    // Declared for the page's sake; only the cluster-by-cluster view emits it.
    void qt_resetMarkerSelection(QList<int> selection);
    void qt_resize();

public slots:
    void js_debug(QString text);
    void js_selectData(QString text);
    void js_selectionUpdated(QList<int> selectedClusters);
    void js_highlightUpdated(int highlightId);
    void js_mergeClusters(QList<int> selectedClusters);
    void js_saveSVG(QString xml);
    void js_saveCSV();
    void js_saveStatistics();
    void js_saveClusters();
    void js_setSubsetName(int idx, QString name);
    void js_highlightMarker(QString name);
    void connectJs();
    void dataRefreshed(void* data);
    void selectionRefreshed(void* data);
    void highlightRefreshed(void* data);
    void webViewFinishedLoading(bool ok);
    void setViewMode(int mode);
    void maxMarkersChanged(QString s);
    void updateHeatView();
    // state: a MarkerSet.
    void markerSelectionChanged(int state);
    void setSortMode(int mode);
    void thresholdChanged(QString text);

private:
    // The shown set, when it is still registered (the page may outlive a removed set).
    WQM_DerivedDataClusters* shown() const;
    void sendData();
    QList<int> markerSelectionList() const;

    QWebView* m_webView = nullptr;
    QWebFrame* m_mainFrame = nullptr;
    WQM_DerivedDataClusters* m_shown = nullptr;
    QList<int> m_clusterSelection;
    QString m_styleBlock;
    int m_viewMode = HeatMapMedian;
    int m_maxMarkers = 300;
    bool m_useAllMarkers = false;
    float m_threshold = 0;
    int m_sortMode = HeatMapUnsorted;
    QLineEdit* m_thresholdEdit = nullptr;
    QComboBox* m_markerSetBox = nullptr;
};
