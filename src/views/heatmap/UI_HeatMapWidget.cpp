/*
 * Feeds a web page with a heat map of one cluster set and answers the page's requests. Most
 * controls merely store a value; sendData reads all of them at once when it has the set build its
 * JSON, then emits the text and one flag per listed marker. It runs after a choice in
 * js_selectData, on the Update button and as the rebuild step for refreshed data. Requests that
 * act on the shown set go through shown() first, since m_shown may point to a set that has been
 * removed.
 */
#include "views/heatmap/UI_HeatMapWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "views/heatmap/HeatMapViewSupport.h"
#include "views/web/WebPage.h"

#include <QComboBox>
#include <QDebug>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace {

// Serves as both the initial text of the limit field and its upper bound. It must equal the
// initial value of m_maxMarkers: the text is set before textChanged is connected, so the slot
// never hears of it.
const int kMarkerLimit = 300;

// Minimum makes the size hint the least width, so labels and entries are not squeezed; the stretch
// at the end of the row takes the spare room.
void setChooserPolicy(QWidget* widget)
{
    widget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

} // namespace

UI_HeatMapWidget::UI_HeatMapWidget(QWidget* parent) : UI_DockableWidget(parent)
{
    heatmapview::initResources();
    m_webView = new QWebView(contentWidget());
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    gridLayout()->addWidget(m_webView, 0, 0);
    m_mainFrame = m_webView->page()->mainFrame();
    heatmapview::applyDarkBackdrop(this);

    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(tr(" Show"), contentWidget()));
    // The chooser indices are the HeatMapViewMode and HeatMapSortMode values.
    auto* statistic = new QComboBox(contentWidget());
    statistic->addItems({tr("Median"), tr("Mean"), tr("Stdev"), tr("Percentage above Threshold"),
                         tr("Beta per cluster")});
    setChooserPolicy(statistic);
    // Connected after the entries are added, so filling the box does not call the slot. The member
    // defaults therefore have to match the first entry of each chooser.
    connect(statistic, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UI_HeatMapWidget::setViewMode);
    row->addWidget(statistic);
    row->addWidget(new QLabel(tr("of up to"), contentWidget()));
    auto* limit = new QLineEdit(QString::number(kMarkerLimit), contentWidget());
    limit->setValidator(new QIntValidator(0, kMarkerLimit, limit));
    setChooserPolicy(limit);
    connect(limit, &QLineEdit::textChanged, this, &UI_HeatMapWidget::maxMarkersChanged);
    row->addWidget(limit);
    row->addWidget(new QLabel(tr("markers out of"), contentWidget()));
    m_markerSetBox = new QComboBox(contentWidget());
    m_markerSetBox->addItems({tr("the Selected"), tr("All")});
    setChooserPolicy(m_markerSetBox);
    connect(m_markerSetBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UI_HeatMapWidget::markerSelectionChanged);
    row->addWidget(m_markerSetBox);
    row->addWidget(new QLabel(tr("markers"), contentWidget()));
    auto* sort = new QComboBox(contentWidget());
    sort->addItems({tr("Unsorted"), tr("Sorted by Max/Sum Median"), tr("Sorted by Max/Sum Mean"),
                    tr("Sorted by Max/Sum Stdev"), tr("Sorted by MarkerScore"),
                    tr("Sorted by Beta"), tr("Sorted by Tau")});
    setChooserPolicy(sort);
    connect(sort, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UI_HeatMapWidget::setSortMode);
    row->addWidget(sort);
    auto* update = new QPushButton(tr("Update"), contentWidget());
    connect(update, &QPushButton::clicked, this, &UI_HeatMapWidget::updateHeatView);
    row->addWidget(update);
    row->addStretch();
    gridLayout()->addLayout(row, 1, 0);

    auto* thresholdRow = new QHBoxLayout();
    thresholdRow->addWidget(
        new QLabel(tr(" Markerscore,Percentage, Beta & Tau Threshold"), contentWidget()));
    m_thresholdEdit = new QLineEdit(contentWidget());
    m_thresholdEdit->setValidator(new QDoubleValidator(m_thresholdEdit));
    connect(m_thresholdEdit, &QLineEdit::textChanged, this, &UI_HeatMapWidget::thresholdChanged);
    thresholdRow->addWidget(m_thresholdEdit);
    thresholdRow->addStretch();
    gridLayout()->addLayout(thresholdRow, 2, 0);

    // The load starts only after this connect, so its end is sure to reach webViewFinishedLoading.
    connect(m_webView, &QWebView::loadFinished, this, &UI_HeatMapWidget::webViewFinishedLoading);
    prepareWebView(m_webView, this);
    loadWebPage(m_webView, heatmapview::pageFolder, QStringLiteral("heatmap.html"));
    // Read once here and kept, because js_saveSVG hands these styles over together with the page's
    // drawing.
    m_styleBlock = pageStyleBlock(heatmapview::pageFolder + QStringLiteral("heatmap.css"));
}

UI_HeatMapWidget::~UI_HeatMapWidget()
{
    deleteWebView(m_webView, this);
}

WQM_DerivedDataClusters* UI_HeatMapWidget::shown() const
{
    return heatmapview::stillRegistered(m_shown);
}

void UI_HeatMapWidget::connectJs()
{
    exposeToPage(m_mainFrame, this);
}

void UI_HeatMapWidget::js_debug(QString text)
{
    writePageDebugLine(text);
}

// Gives a 1 for each marker of the set's own list, cut to the limit. With 42 markers, a limit of
// 300 gives 42 entries and a limit of 10 gives 10. A limit of 0 means no limit, so it gives 42
// again; an empty list gives an empty result.
QList<int> UI_HeatMapWidget::markerSelectionList() const
{
    const int n = int(m_shown->markerList.size());
    const int m = (m_maxMarkers > 0 && m_maxMarkers < n) ? m_maxMarkers : n;
    QList<int> selection;
    selection.reserve(m);
    for (int i = 0; i < m; ++i)
        selection.append(1);
    return selection;
}

void UI_HeatMapWidget::sendData()
{
    // Needs a registered set in m_shown, which it does not test. The build comes first because the
    // next line reads the json member it fills, and the marker flags are sent after the data they
    // apply to.
    m_shown->buildHeatMapJson(m_viewMode, m_maxMarkers, m_sortMode, m_useAllMarkers, m_threshold);
    emit qt_setData(QString::fromStdString(m_shown->json));
    emit qt_setMarkerSelection(markerSelectionList());
}

void UI_HeatMapWidget::js_selectData(QString text)
{
    qDebug().noquote() << "Data Selected: " + text;
    WQM_DerivedDataClusters* set = WQM_DataManager::instance()->getDerivedDataClusters(text, true);
    if (!set)
        return;
    // Assigned only once the lookup has succeeded, so an unknown name leaves the old heat map
    // usable.
    m_shown = set;
    if (set->markerList.empty()) {
        // Switching the chooser sets "use all markers" through its change signal.
        if (m_markerSetBox->currentIndex() == SelectedMarkers)
            m_markerSetBox->setCurrentIndex(AllMarkers);
        // Without a marker list of its own the set can only be shown with all markers, so the
        // chooser is locked there. A later set with a list unlocks it, but the chooser stays on
        // all markers until the user changes it.
        m_markerSetBox->setEnabled(false);
    } else {
        m_markerSetBox->setEnabled(true);
    }
    sendData();
}

void UI_HeatMapWidget::js_selectionUpdated(QList<int> selectedClusters)
{
    WQM_DerivedDataClusters* set = shown();
    WQM_DerivedDataPoints* selection = WQM_DataManager::instance()->getSelection(0);
    if (!set || !selection)
        return;
    // Only global selection 0 is filled here. The page's list covers the clusters as flags and is
    // turned into the form fillSelection takes, for which the matrix view writes a single index in
    // braces.
    heatmapview::fillSelection(selection, *set,
                               heatmapview::flaggedClusters(selectedClusters, *set), this);
    // These steps come after the fill so that whoever is notified through the callback finds the
    // new points in the selection.
    selection->setOutOfDate();
    if (selection->callback)
        selection->callback->selectionRefreshFinished(selection);
}

void UI_HeatMapWidget::js_highlightUpdated(int highlightId)
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::highlightCluster(set, highlightId);
}

void UI_HeatMapWidget::js_mergeClusters(QList<int> selectedClusters)
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::mergeFlaggedClusters(set, selectedClusters);
}

void UI_HeatMapWidget::js_saveSVG(QString xml)
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::saveSvg(this, set, xml, m_styleBlock, tr("SVG Image Files (*.svg)"));
}

void UI_HeatMapWidget::js_saveCSV()
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::saveSubsetCsv(this, set, tr("Table Files (*.csv)"));
}

void UI_HeatMapWidget::js_saveStatistics()
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::saveCellOrigins(this, set, tr("Table Files (*.csv)"));
}

void UI_HeatMapWidget::js_saveClusters()
{
    // Only formats the cluster export writes are offered.
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::saveClusters(this, set, QStringLiteral("csv"),
                                  tr("CSV Files (*.csv);;Cytometry Files (*.fcs)"));
}

void UI_HeatMapWidget::js_setSubsetName(int idx, QString name)
{
    if (WQM_DerivedDataClusters* set = shown())
        heatmapview::renameCluster(set, idx, name);
}

void UI_HeatMapWidget::js_highlightMarker(QString name)
{
    // Rows are markers in this view, so the name goes to the set's callback instead of being
    // looked up among the clusters. Without a callback the request has no effect.
    WQM_DerivedDataClusters* set = shown();
    if (set && set->callback)
        set->callback->highlightMarker(name);
}

void UI_HeatMapWidget::dataRefreshed(void* data)
{
    // The rebuild step is sendData itself, so a refresh uses the current control values and sends
    // no resize, unlike updateHeatView.
    heatmapview::answerDataRefreshed(this, data, &UI_HeatMapWidget::sendData);
}

void UI_HeatMapWidget::selectionRefreshed(void* data)
{
    heatmapview::answerSelectionRefreshed(this, data, m_clusterSelection);
}

void UI_HeatMapWidget::highlightRefreshed(void* data)
{
    heatmapview::answerHighlightRefreshed(this, data);
}

void UI_HeatMapWidget::webViewFinishedLoading(bool ok)
{
    (void)ok;
    heatmapview::answerPageLoaded(this, &UI_HeatMapWidget::markerSelectionList);
}

void UI_HeatMapWidget::setViewMode(int mode)
{
    // Only stored, like the other settings below: a rebuild per change would cost a full JSON
    // build each time several controls are adjusted.
    m_viewMode = mode;
}

void UI_HeatMapWidget::maxMarkersChanged(QString s)
{
    bool ok = false;
    const int value = s.toInt(&ok, 10);
    // An empty or unreadable field becomes 0, which markerSelectionList treats as no limit.
    m_maxMarkers = ok ? value : 0;
}

void UI_HeatMapWidget::updateHeatView()
{
    // Guards sendData, which would otherwise use m_shown after the set was removed or before one
    // was chosen.
    if (!shown())
        return;
    sendData();
    emit qt_resize();
}

void UI_HeatMapWidget::markerSelectionChanged(int state)
{
    // Also reached from js_selectData, whose switch of the chooser has to take effect before it
    // calls sendData.
    m_useAllMarkers = (state == AllMarkers);
}

void UI_HeatMapWidget::setSortMode(int mode)
{
    m_sortMode = mode;
}

void UI_HeatMapWidget::thresholdChanged(QString text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    // The last good value is not kept: typing "0.5" stores 0.5, and clearing the field afterwards
    // stores 0.
    m_threshold = ok ? value : 0.0f;
}
