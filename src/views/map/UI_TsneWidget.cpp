/*
 * Holds one scatterplot and drives it from the announcements about a single analysis:
 * initialisation loads the data, names and combos, updates refresh the positions, a milestone
 * renders the cluster thumbnails, and the finish does one last refresh. The untyped pointers serve
 * as identities first, compared with the analysis, a global selection or a cluster set before
 * anything is done with them. Renderer calls in the slots go inside a ContextScope and are skipped
 * when it is not current. refreshPositions handles pending events, so code that runs after it must
 * not assume the dock still exists.
 */
#include "views/map/UI_TsneWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/selection/UI_SelectedItemsWidget.h"
#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/map/UI_ScatterplotWidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QPointer>

UI_TsneWidget::UI_TsneWidget(QWidget* parent, WQM_Analysis* analysis,
                             UI_SelectedItemsWidget* selectedItems)
    : UI_DockableWidget(parent), m_analysis(analysis), m_selectedItems(selectedItems)
{
    // The map pointer then stays null, and that is what the slots test before they do anything.
    if (!analysis)
        return;
    m_scatterplot = new UI_ScatterplotWidget(analysis, this, nullptr);
    gridLayout()->addWidget(m_scatterplot, 0, 0);
    connect(m_scatterplot, &UI_ScatterplotWidget::selectionUpdated, this,
            &UI_TsneWidget::scatterplotSelectionUpdated);
    connect(m_scatterplot, &UI_ScatterplotWidget::secondarySelectionUpdated, this,
            &UI_TsneWidget::scatterplotSecondarySelectionUpdated);
    connect(m_scatterplot, &UI_ScatterplotWidget::selectionFinished, this,
            &UI_TsneWidget::scatterplotSelectionFinished);
    connect(m_scatterplot, &UI_ScatterplotWidget::secondarySelectionFinished, this,
            &UI_TsneWidget::scatterplotSecondarySelectionFinished);
    connect(m_scatterplot, &UI_ScatterplotWidget::newAnalysisOnSelection, this,
            &UI_TsneWidget::scatterplotNewAnalysisOnSelection);
    // The name arrives as UTF-8 bytes. Passing this as the context object ends the connection when
    // the dock is destroyed.
    if (selectedItems)
        connect(selectedItems, &UI_SelectedItemsWidget::markerSelected, this,
                [this](const QByteArray& name) { highlightMarker(QString::fromUtf8(name)); });
}

UI_TsneWidget::~UI_TsneWidget() = default;

WQM_TsneAnalysis* UI_TsneWidget::tsneAnalysis() const
{
    // The type field is tested first because the static_cast below checks nothing at run time.
    if (!m_analysis || m_analysis->type != WQM_Analysis::Tsne)
        return nullptr;
    return static_cast<WQM_TsneAnalysis*>(m_analysis);
}

void UI_TsneWidget::initComputation(void* analysis)
{
    if (!m_scatterplot || analysis != m_analysis)
        return;
    WQM_DataManager* manager = WQM_DataManager::instance();
    const WQM_FileHeader* header = manager->header();
    // Without a header the count is 0, so the loop over the names never touches the null pointer.
    const int dimensions = header ? int(header->dimensionCount()) : 0;
    m_scatterplot->loadData(dimensions);

    QStringList names;
    for (int d = 0; d < dimensions; ++d)
        names.push_back(header->dimensionName(d));
    m_scatterplot->_markerNames = names;
    // A restart announces the analysis as initialised once more. Combos that already list the
    // markers and categories are left as they are: filling them again would choose their first
    // entries and so drop the colouring the user chose.
    UI_TsneSettingsSliderWidget* panel = m_scatterplot->_settingsPanel;
    if (panel && !panel->listsMarkers(manager->dimensionNames))
        panel->updateMarkerComboBox();
    std::vector<MetaDataCategory>* categories = manager->metaDataCategories();
    // The map keeps a pointer to the manager's own list, not a copy. An empty list leaves the
    // pointer and the combo as they were.
    if (!categories->empty()) {
        m_scatterplot->_metaDataCategories = categories;
        if (panel && !panel->listsMetaData(categories))
            panel->updateMetaDataComboBox(categories);
    }
    // Comes after loadData, because a binding made later could clear the flags put back here.
    restoreSelectionHighlight();
    m_scatterplot->show();
    m_scatterplot->computationStarted();
    m_scatterplot->update();
}

void UI_TsneWidget::refreshPositions()
{
    // Without a renderer there are no positions to refresh, but the repaint request and the event
    // handling still take place.
    if (m_scatterplot->_renderer) {
        // The scope ends with this block, before processEvents, so that handlers run from there do
        // not find this map's context held.
        UI_ScatterplotWidget::ContextScope scope(m_scatterplot);
        if (scope.isCurrent())
            m_scatterplot->_renderer->refreshPositions();
    }
    m_scatterplot->update();
    // The computation runs on the GUI thread: this keeps the window responsive and lets the
    // stop command arrive.
    QCoreApplication::processEvents();
}

void UI_TsneWidget::computationUpdated(void* analysis)
{
    if (!m_scatterplot || analysis != m_analysis)
        return;
    refreshPositions();
}

void UI_TsneWidget::computationMilestoneReached(void* analysis)
{
    if (!m_scatterplot || analysis != m_analysis)
        return;
    if (m_scatterplot->_renderer) {
        UI_ScatterplotWidget::ContextScope scope(m_scatterplot);
        if (scope.isCurrent())
            m_scatterplot->_renderer->renderClusterThumbnails();
    }
    m_scatterplot->update();
}

void UI_TsneWidget::computationFinished(void* analysis)
{
    if (!m_scatterplot || analysis != m_analysis)
        return;
    // QPointer turns null by itself when the dock is destroyed, which a plain this pointer cannot
    // show.
    const QPointer<UI_TsneWidget> alive(this);
    refreshPositions();
    // Events handled above may have closed the dock.
    if (!alive)
        return;
    m_scatterplot->computationFinished();
    qDebug("finished tsne");
}

void UI_TsneWidget::dataRefreshed(void* data)
{
    if (!m_scatterplot)
        return;
    WQM_DataManager* manager = WQM_DataManager::instance();
    // The loop index doubles as the selection number: a match at k = 1 is applied as the second
    // global selection.
    for (int k = 0; k < 2; ++k) {
        WQM_DerivedDataPoints* selection = manager->getSelection(k);
        if (data == selection) {
            applyGlobalSelection(selection->points, k);
            break;
        }
    }
    WQM_PointRenderer* renderer = m_scatterplot->_renderer.get();
    // isClusterSet compares the pointer before the cast from void*, which would accept an object
    // of any type.
    if (renderer && renderer->isClusterSet(data)) {
        {
            UI_ScatterplotWidget::ContextScope scope(m_scatterplot);
            if (scope.isCurrent())
                renderer->clusterSetRefreshed(static_cast<WQM_DerivedData*>(data));
        }
        m_scatterplot->update();
    }
}

void UI_TsneWidget::selectionRefreshed(void*) {}

void UI_TsneWidget::highlightRefreshed(void* data)
{
    if (!m_scatterplot)
        return;
    WQM_PointRenderer* renderer = m_scatterplot->_renderer.get();
    // followClusterHighlight reports whether the highlight concerned this map; on false the
    // repaint is spared.
    if (!renderer || !renderer->followClusterHighlight(data))
        return;
    m_scatterplot->update();
}

void UI_TsneWidget::highlightMarker(QString markerName)
{
    if (m_scatterplot && isShownByQt())
        m_scatterplot->highlightMarker(markerName);
}

void UI_TsneWidget::metaDataUpdated()
{
    if (!m_scatterplot)
        return;
    std::vector<MetaDataCategory>* categories = WQM_DataManager::instance()->metaDataCategories();
    if (categories->empty())
        return;
    // Unlike initComputation, this refills the combo without asking listsMetaData, since the
    // announcement is that the categories themselves have changed.
    m_scatterplot->_metaDataCategories = categories;
    if (m_scatterplot->_settingsPanel)
        m_scatterplot->_settingsPanel->updateMetaDataComboBox(categories);
}

void UI_TsneWidget::scatterplotNewAnalysisOnSelection(int analysisType, QString derivedDataName,
                                                      WQM_Analysis* parent, int option)
{
    emit newAnalysisOnSelection(analysisType, derivedDataName, parent, option);
}
