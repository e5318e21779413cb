/*
 * Feeds a web page with a matrix comparing the clusters of one set and carries out what the page
 * asks for. A choice on the page enters through js_selectData, which keeps the set in m_shown;
 * sendData then has the set build its JSON from the stored statistic, threshold and zero option
 * and emits the text to the page. Later page requests fetch the set through shown(), because it
 * may have been removed since it was chosen. Exports, merges, renames and refresh notices go on to
 * the heatmapview helpers, which the marker heat map uses too.
 */
#include "views/heatmap/UI_ClusterClusterHeatMapWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "views/heatmap/HeatMapViewSupport.h"
#include "views/web/WebPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <iostream>

UI_ClusterClusterHeatMapWidget::UI_ClusterClusterHeatMapWidget(QWidget* parent)
    : UI_DockableWidget(parent)
{
    heatmapview::initResources();
    m_webView = new QWebView(contentWidget());
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    gridLayout()->addWidget(m_webView, 0, 0);
    m_mainFrame = m_webView->page()->mainFrame();
    heatmapview::applyDarkBackdrop(this);

    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(tr(" Show"), contentWidget()));
    // The chooser indices are the ClusterClusterMode values.
    auto* statistic = new QComboBox(contentWidget());
    // The entries go in before the connect below, because filling an empty combo box already emits
    // currentIndexChanged. Connected earlier, setViewMode would run while m_ignoreZerosBox is
    // still null and dereference it.
    statistic->addItems({tr("Median"), tr("Mean"), tr("Stdev"), tr("Percentage above Threshold"),
                         tr("Log Median"), tr("Log Mean"), tr("Log Stdev"),
                         tr("Log Percentage above Threshold")});
    statistic->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    connect(statistic, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UI_ClusterClusterHeatMapWidget::setViewMode);
    row->addWidget(statistic);
    auto* update = new QPushButton(tr("Update"), contentWidget());
    connect(update, &QPushButton::clicked, this, &UI_ClusterClusterHeatMapWidget::updateHeatView);
    row->addWidget(update);
    // Only a chosen statistic (setViewMode) decides whether it applies.
    m_ignoreZerosBox = new QCheckBox(tr("Ignore 0"), contentWidget());
    connect(m_ignoreZerosBox, &QCheckBox::stateChanged, this,
            &UI_ClusterClusterHeatMapWidget::ignoreZeroChanged);
    row->addWidget(m_ignoreZerosBox);
    row->addStretch();
    gridLayout()->addLayout(row, 1, 0);

    auto* thresholdRow = new QHBoxLayout();
    thresholdRow->addWidget(new QLabel(tr(" Percentage Threshold"), contentWidget()));
    m_thresholdEdit = new QLineEdit(contentWidget());
    m_thresholdEdit->setValidator(new QDoubleValidator(m_thresholdEdit));
    connect(m_thresholdEdit, &QLineEdit::textChanged, this,
            &UI_ClusterClusterHeatMapWidget::thresholdChanged);
    thresholdRow->addWidget(m_thresholdEdit);
    thresholdRow->addStretch();
    gridLayout()->addLayout(thresholdRow, 2, 0);

    // Connected before the page starts loading so that the end of the load cannot be missed; by
    // now the controls exist as well.
    connect(m_webView, &QWebView::loadFinished, this,
            &UI_ClusterClusterHeatMapWidget::webViewFinishedLoading);
    prepareWebView(m_webView, this);
    loadWebPage(m_webView, heatmapview::pageFolder, QStringLiteral("heatmapClusterCluster.html"));
    m_styleBlock = pageStyleBlock(heatmapview::pageFolder + QStringLiteral("heatmap.css"));
}

UI_ClusterClusterHeatMapWidget::~UI_ClusterClusterHeatMapWidget()
{
    // Runs while the members and slots of this class still exist; left to the base destructors,
    // the view would outlive them.
    deleteWebView(m_webView, this);
}

WQM_DerivedDataClusters* UI_ClusterClusterHeatMapWidget::shown() const
{
    // m_shown is a plain pointer that nothing here resets when the set goes away, so test the
    // result of this call before using the pointer.
    return heatmapview::stillRegistered(m_shown);
}

void UI_ClusterClusterHeatMapWidget::connectJs()
{
    exposeToPage(m_mainFrame, this);
}

void UI_ClusterClusterHeatMapWidget::js_debug(QString text)
{
    writePageDebugLine(text);
}

// One flag per cluster, all set to 1: a set of three clusters gives 1, 1, 1. It reads m_shown
// directly, so the caller must have made sure that a registered set is shown.
QList<int> UI_ClusterClusterHeatMapWidget::allRows() const
{
    QList<int> rows;
    for (int32_t i = 0; i < m_shown->clusterCount(); ++i)
        rows.append(1);
    return rows;
}

void UI_ClusterClusterHeatMapWidget::sendData()
{
    // The builder leaves its text in the set's own json member, which the marker heat map fills
    // for its view too, so it is read straight after the build. The row flags follow the data
    // because their number matches the rows just sent.
    m_shown->buildClusterClusterHeatMapJson(m_viewMode, m_threshold, m_ignoreZeros);
    emit qt_setData(QString::fromStdString(m_shown->json));
    emit qt_resetMarkerSelection(allRows());
}

void UI_ClusterClusterHeatMapWidget::updateHeatView()
{
    if (!shown())
        return;
    sendData();
    emit qt_resize();
}

void UI_ClusterClusterHeatMapWidget::js_selectData(QString text)
{
    qDebug().noquote() << "Data Selected: " + text;
    WQM_DerivedDataClusters* set = WQM_DataManager::instance()->getDerivedDataClusters(text, true);
    // An unknown name leaves the previous set and its matrix in place; the page is still told to
    // resize.
    if (set) {
        m_shown = set;
        sendData();
    }
    emit qt_resize();
}

// Puts one cluster into each of the two global selections. Both indices must lie in 0 to
// clusterCount() - 1, so with four clusters the pair 0 and 3 passes, while 4 or -1 drops the whole
// request before either selection changes.
void UI_ClusterClusterHeatMapWidget::js_selectionUpdated(int selectedCluster1, int selectedCluster2)
{
    WQM_DerivedDataClusters* set = shown();
    // The page sends the clusters it shows; a stale page may send others.
    if (!set || selectedCluster1 < 0 || selectedCluster1 >= set->clusterCount() ||
        selectedCluster2 < 0 || selectedCluster2 >= set->clusterCount())
        return;
    std::cout << "selected " << set->clusterName(selectedCluster1) << " and "
              << set->clusterName(selectedCluster2) << std::endl;
    WQM_DataManager* manager = WQM_DataManager::instance();
    WQM_DerivedDataPoints* first = manager->getSelection(0);
    WQM_DerivedDataPoints* second = manager->getSelection(1);
    heatmapview::fillSelection(first, *set, {selectedCluster1}, this);
    heatmapview::fillSelection(second, *set, {selectedCluster2}, this);
    // A cell on the diagonal names the same cluster twice, so equal selections are expected there.
    // For two different clusters, a shared selection object or equal points are reported on the
    // console; nothing is undone.
    if (selectedCluster1 != selectedCluster2) {
        if (first == second)
            std::cout << "error 1" << std::endl;
        else if (first && second && first->points == second->points)
            std::cout << "error 2" << std::endl;
    }
}

void UI_ClusterClusterHeatMapWidget::js_highlightUpdated(int highlightId)
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::highlightCluster(set, highlightId);
}

void UI_ClusterClusterHeatMapWidget::js_mergeClusters(QList<int> selectedClusters)
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::mergeFlaggedClusters(set, selectedClusters);
}

void UI_ClusterClusterHeatMapWidget::js_saveSVG(QString xml)
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::saveSvg(this, set, xml, m_styleBlock, tr("SVG Image Files (*.svg)"));
}

void UI_ClusterClusterHeatMapWidget::js_saveCSV()
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::saveSubsetCsv(this, set, tr("Table Files (*.csv)"));
}

void UI_ClusterClusterHeatMapWidget::js_saveStatistics()
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::saveCellOrigins(this, set, tr("Table Files (*.csv)"));
}

void UI_ClusterClusterHeatMapWidget::js_saveClusters()
{
    // Only the format the cluster export writes is offered.
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::saveClusters(this, set, QStringLiteral("fcs"), tr("Cytometry Files (*.fcs)"));
}

void UI_ClusterClusterHeatMapWidget::js_setSubsetName(int idx, QString name)
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::renameCluster(set, idx, name);
}

void UI_ClusterClusterHeatMapWidget::js_highlightMarker(QString name)
{
    // The row labels are cluster names.
    WQM_DerivedDataClusters* set = shown();
    if (!set)
        return;
    const std::string wanted = name.toStdString();
    // The loop does not stop at the first match, so clusters sharing a name are highlighted in
    // turn, in index order.
    for (int32_t i = 0; i < set->clusterCount(); ++i)
        if (set->clusterName(i) == wanted)
            heatmapview::highlightCluster(set, i);
}

void UI_ClusterClusterHeatMapWidget::dataRefreshed(void* data)
{
    // The rebuild step passed here is updateHeatView, which tests the shown set again and ends
    // with a resize.
    heatmapview::answerDataRefreshed(this, data, &UI_ClusterClusterHeatMapWidget::updateHeatView);
}

void UI_ClusterClusterHeatMapWidget::selectionRefreshed(void* data)
{
    heatmapview::answerSelectionRefreshed(this, data, m_clusterSelection);
}

void UI_ClusterClusterHeatMapWidget::highlightRefreshed(void* data)
{
    heatmapview::answerHighlightRefreshed(this, data);
}

void UI_ClusterClusterHeatMapWidget::webViewFinishedLoading(bool ok)
{
    (void)ok;
    heatmapview::answerPageLoaded(this, &UI_ClusterClusterHeatMapWidget::allRows);
}

void UI_ClusterClusterHeatMapWidget::setViewMode(int mode)
{
    m_viewMode = mode;
    // The median and percentage statistics have no zeros to leave out.
    m_ignoreZerosBox->setEnabled(
        mode != ClusterClusterMedian && mode != ClusterClusterPercentageAboveThreshold &&
        mode != ClusterClusterLogMedian && mode != ClusterClusterLogPercentageAboveThreshold);
    // Disabling the box leaves its tick and m_ignoreZeros as they were, so the choice is back when
    // a statistic that uses it is selected.
    updateHeatView();
}

void UI_ClusterClusterHeatMapWidget::ignoreZeroChanged(int value)
{
    // A check box reports 0 for unchecked and a positive number for its other states.
    m_ignoreZeros = value > 0;
    updateHeatView();
}

void UI_ClusterClusterHeatMapWidget::thresholdChanged(QString text)
{
    bool ok = false;
    // Half-typed text such as "-" reaches this slot too, because textChanged fires on each edit.
    // It counts as 0, as does an empty field, while "0.5" gives 0.5.
    const float value = text.toFloat(&ok);
    m_threshold = ok ? value : 0.0f;
}
