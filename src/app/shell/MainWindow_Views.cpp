// Views the window opens on request: the file information, the heat maps, further hierarchy
// views and further map docks of an existing t-SNE analysis.
#include "app/shell/MainWindow.h"

#include "app/shell/UI_Interface.h"
#include "data/manager/WQM_DataManager.h"
#include "panels/docks/UI_FileInfoWidget.h"
#include "views/heatmap/UI_ClusterClusterHeatMapWidget.h"
#include "views/heatmap/UI_HeatMapWidget.h"

void MainWindow::fileInfoViewTriggered()
{
    // Docking and floating show the new dock already (and set its flag through its toggle
    // action): the first use shows it, every later one inverts what was last asked for.
    bool show = true;
    if (fileInfoDock) {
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
    QObject::connect(hub, &UI_Interface::dataRefreshedSignal, view, &View::dataRefreshed);
    QObject::connect(hub, &UI_Interface::selectionRefreshedSignal, view, &View::selectionRefreshed);
    QObject::connect(hub, &UI_Interface::highlightRefreshedSignal, view, &View::highlightRefreshed);
}

} // namespace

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
