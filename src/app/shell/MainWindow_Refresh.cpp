// The fan-out of data changes to the settings pages and view docks.
#include "app/shell/MainWindow.h"

#include "data/manager/WQM_DataManager.h"
#include "engine/analyses/WQM_Analysis.h"
#include "panels/docks/UI_DockableWidget.h"
#include "panels/docks/UI_FileInfoWidget.h"
#include "panels/docks/UI_SettingsWidget.h"

// Passes data changes on to the settings panels, the analyses and the view docks; a null entry
// among the panels is skipped.
void MainWindow::advertiseNewData()
{
    for (UI_SettingsWidget* panel : settingsPanels)
        if (panel)
            panel->refreshInputData();
}

void MainWindow::advertiseNewDimensions()
{
    const WQM_FileHeader* header = dataManager ? dataManager->header() : nullptr;
    if (header) {
        const size_t dimensions = header->dimensions().size();
        // Resizing keeps the existing choices by position and adds unselected ones: bits 1,0,1
        // grown to five become 1,0,1,0,0.
        for (WQM_Analysis* analysis : analyses)
            analysis->markerBits.resize(dimensions, false);
        if (fileInfoDock) {
            QString summary;
            header->summary(summary);
            fileInfoDock->setText(summary);
        }
    }
    // Runs without a header too.
    rebuildMarkerChoosers();
}

// Entries of viewDocks must not be null here.
void MainWindow::refreshAllViews()
{
    for (UI_DockableWidget* dock : viewDocks)
        dock->metaDataUpdated();
}
