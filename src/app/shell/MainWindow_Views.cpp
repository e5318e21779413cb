// Views the window opens on request: the file information, the heat maps, further hierarchy
// views and further map docks of an existing t-SNE analysis.
#include "app/shell/MainWindow.h"

#include "app/dialogs/UI_AnalysisSelectionDialog.h"
#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/manager/WQM_DataManager.h"
#include "data/ui/Prompter.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/docks/UI_FileInfoWidget.h"
#include "views/heatmap/UI_ClusterClusterHeatMapWidget.h"
#include "views/heatmap/UI_HeatMapWidget.h"
#include "views/hierarchy/UI_HierarchyWidget.h"
#include "views/map/UI_TsneWidget.h"

#include <algorithm>

// Keeps a single dock in fileInfoDock, where the other views of this file build a new one on each
// call. The header summary is written only when the dock is created, so later calls change its
// visibility and not its text.
void MainWindow::fileInfoViewTriggered()
{
    // Docking and floating show the new dock already (and set its flag through its toggle
    // action): the first use shows it, every later one inverts what was last asked for.
    bool show = true;
    if (fileInfoDock) {
        // Inverts the requested visibility: a dock last asked to show is hidden by this call, and
        // the next call shows it again.
        show = !fileInfoDock->visibilityRequested();
    } else {
        fileInfoDock = new UI_FileInfoWidget(this);
        fileInfoDock->initUI();
        addViewDock(fileInfoDock);
        fileInfoDock->setFloating(true);
        if (dataManager && dataManager->header()) {
            QString summary;
            dataManager->header()->summary(summary);
            fileInfoDock->setText(summary);
        }
    }
    fileInfoDock->setVisibility(show);
}

namespace {

// The heat-map views follow the same three hub signals.
template <class View> void connectHeatMap(UI_Interface* hub, View* view)
{
    // The slots are looked up in View at compile time, so a view lacking one of the three does not
    // build. Qt drops the connections by itself when the hub or the view is destroyed, so closing
    // a view needs no disconnect.
    QObject::connect(hub, &UI_Interface::dataRefreshedSignal, view, &View::dataRefreshed);
    QObject::connect(hub, &UI_Interface::selectionRefreshedSignal, view, &View::selectionRefreshed);
    QObject::connect(hub, &UI_Interface::highlightRefreshedSignal, view, &View::highlightRefreshed);
}

} // namespace

// Each call adds another independent heat map. It is connected after it has been shown, so the hub
// reaches it only with refreshes emitted from then on.
void MainWindow::heatMapViewTriggered()
{
    auto* view = new UI_HeatMapWidget(this);
    view->setWindowTitle(QStringLiteral("HeatMap View"));
    addViewDock(view);
    view->setVisibility(true);
    connectHeatMap(hub, view);
    viewDocks.push_back(view);
}

void MainWindow::heatMapViewClusterClusterTriggered()
{
    auto* view = new UI_ClusterClusterHeatMapWidget(this);
    view->setWindowTitle(QStringLiteral("HeatMap CC View"));
    addViewDock(view);
    view->setVisibility(true);
    connectHeatMap(hub, view);
    viewDocks.push_back(view);
}

// The menu variants below all end here; `which` is one of the kinds of UI_HierarchyWidget,
// Sunburst or Icicle. Of the hub's signals this view follows the data refresh only, not the
// selection or the highlight.
void MainWindow::hierarchyViewTriggered(int which)
{
    auto* view = new UI_HierarchyWidget(which, this);
    view->setWindowTitle(QStringLiteral("Hierarchy View"));
    // Beside the maps, without the announcement and the selected-items panel of addViewDock.
    addDockWidget(Qt::RightDockWidgetArea, view);
    view->setVisibility(true);
    connect(hub, &UI_Interface::dataRefreshedSignal, view, &UI_HierarchyWidget::dataRefreshed);
    // These two signals run the other way, from the view to the window: a cluster picked in the
    // hierarchy can start a new analysis, and the view can ask the window to raise a view.
    connect(view, &UI_HierarchyWidget::drillIntoCluster, this,
            &MainWindow::newAnalysisTriggeredFromCluster);
    connect(view, &UI_HierarchyWidget::raiseView, this, &MainWindow::raiseView);
    viewDocks.push_back(view);
}

void MainWindow::sunburstTriggered()
{
    hierarchyViewTriggered(UI_HierarchyWidget::Sunburst);
}

// Called without a kind, the hierarchy opens as a sunburst, the same as sunburstTriggered.
void MainWindow::hierarchyViewTriggered()
{
    hierarchyViewTriggered(UI_HierarchyWidget::Sunburst);
}

void MainWindow::icicleTriggered()
{
    hierarchyViewTriggered(UI_HierarchyWidget::Icicle);
}

// Opens one more map of an analysis that already exists. A single t-SNE analysis is taken without
// asking, several lead to the selection dialog, and with none, or when the dialog is not accepted,
// no dock is created.
void MainWindow::scatterPlotViewTriggered()
{
    std::vector<WQM_TsneAnalysis*> candidates;
    QStringList names;
    for (WQM_Analysis* analysis : analyses) {
        // The type tag is what makes the static_cast below valid, so the test has to come before
        // it.
        if (analysis->type != WQM_Analysis::Tsne)
            continue;
        candidates.push_back(static_cast<WQM_TsneAnalysis*>(analysis));
        // Names and candidates grow in step, so a row of the dialog is also the index into
        // candidates.
        names << QString::fromStdString(analysis->name());
    }
    if (candidates.empty())
        return;
    WQM_TsneAnalysis* chosen = candidates.front();
    if (candidates.size() > 1) {
        UI_AnalysisSelectionDialog dialog(this, Qt::Dialog | Qt::WindowTitleHint |
                                                    Qt::WindowSystemMenuHint |
                                                    Qt::WindowCloseButtonHint);
        dialog.setupUi(names);
        if (Prompter::current()->execDialog(&dialog) != QDialog::Accepted)
            return;
        const int row = dialog.selectedRow();
        // The negative test comes first because a row of -1 cast to size_t would become a huge
        // number. With three candidates only rows 0 to 2 get through.
        if (row < 0 || size_t(row) >= candidates.size())
            return;
        // From here until it is found in analyses the pointer is only compared, not dereferenced;
        // its name is read after that check.
        chosen = candidates[size_t(row)];
        // The dialog's event loop may have seen the analysis deleted.
        if (std::find(analyses.begin(), analyses.end(), chosen) == analyses.end())
            return;
    }

    auto* dock = new UI_TsneWidget(this, chosen, selectedItemsPanel);
    dock->setWindowTitle(QString::fromStdString(chosen->name()));
    addViewDock(dock);
    // Directly connected receivers run inside this emit, when the dock has been added but has
    // neither its map nor its hub connections yet.
    emit scatterplotAdded(dock);
    dock->setVisibility(true);
    // An analysis whose probabilities are computed announces no initialisation again: show its
    // map now.
    if (chosen->initialised || !chosen->jointProbabilities.empty())
        dock->initComputation(chosen);
    // The hub's signals are not filtered by analysis here: this dock also receives those of other
    // analyses and has to go by the pointer they carry.
    connect(hub, &UI_Interface::analysisInitializedSignal, dock, &UI_TsneWidget::initComputation);
    connect(hub, &UI_Interface::analysisUpdatedSignal, dock, &UI_TsneWidget::computationUpdated);
    connect(hub, &UI_Interface::analysisFinishedSignal, dock, &UI_TsneWidget::computationFinished);
    connect(hub, &UI_Interface::metaDataUpdatedSignal, dock, &UI_DockableWidget::metaDataUpdated);
    connect(hub, &UI_Interface::dataRefreshedSignal, dock, &UI_TsneWidget::dataRefreshed);
    connect(hub, &UI_Interface::selectionRefreshedSignal, dock, &UI_TsneWidget::selectionRefreshed);
    connect(hub, &UI_Interface::highlightRefreshedSignal, dock, &UI_TsneWidget::highlightRefreshed);
    connect(dock, &UI_TsneWidget::newTsneTriggeredFromCluster, this,
            &MainWindow::newTsneTriggeredFromCluster);
    connect(dock, &UI_TsneWidget::newAnalysisOnSelection, this,
            &MainWindow::newAnalysisOnSelection);
    viewDocks.push_back(dock);
}
