#pragma once
// A dock that shows one cluster set as a matrix of clusters against clusters in the page
// ":/heatmap/heatmapClusterCluster.html". A click on a cell puts the cluster of its column into
// global selection 0 and the cluster of its row into global selection 1, ready for comparing the
// two selections. A new statistic or "Ignore 0" rebuilds the page at once; the threshold waits
// for "Update".
#include "data/derived/WQM_DerivedDataClusters.h"
#include "panels/docks/UI_DockableWidget.h"

#include <QList>
#include <QString>

class QCheckBox;
class QLineEdit;
class QWebFrame;
class QWebView;

class UI_ClusterClusterHeatMapWidget : public UI_DockableWidget
{
    Q_OBJECT
public:
    explicit UI_ClusterClusterHeatMapWidget(QWidget* parent = nullptr);
    ~UI_ClusterClusterHeatMapWidget() override;

    QWebView* webView() const { return m_webView; }
    WQM_DerivedDataClusters* shownDataSet() const { return m_shown; }
    int viewMode() const { return m_viewMode; }
    float threshold() const { return m_threshold; }
    bool ignoresZeros() const { return m_ignoreZeros; }
    QCheckBox* ignoreZerosBox() const { return m_ignoreZerosBox; }

signals:
    void qt_setData(QString data);
    void qt_setSelection(QList<int> selection);
    void qt_setHighlight(int highlightId);
    void qt_addAvailableData(QString name);
    void qt_setMarkerSelection(QList<int> selection);
    void qt_resetMarkerSelection(QList<int> selection);
    void qt_resize();

public slots:
    void js_debug(QString text);
    void js_selectData(QString text);
    void js_selectionUpdated(int selectedCluster1, int selectedCluster2);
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
    void ignoreZeroChanged(int value);
    void updateHeatView();
    void thresholdChanged(QString text);

private:
    WQM_DerivedDataClusters* shown() const;
    // Steps of a rebuild: the JSON, then every row shown.
    void sendData();
    QList<int> allRows() const;

    QWebView* m_webView = nullptr;
    QWebFrame* m_mainFrame = nullptr;
    WQM_DerivedDataClusters* m_shown = nullptr;
    QList<int> m_clusterSelection;
    QString m_styleBlock;
    int m_viewMode = ClusterClusterMedian;
    float m_threshold = 0;
    bool m_ignoreZeros = false;
    QCheckBox* m_ignoreZerosBox = nullptr;
    QLineEdit* m_thresholdEdit = nullptr;
};
