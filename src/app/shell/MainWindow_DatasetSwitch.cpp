// Switching to another built-in dataset while the program runs: the dataset shown before is
// taken down with its data manager, then the chosen one starts as it would at start-up.
#include "app/shell/MainWindow.h"

#include "app/datasets/BuiltInDatasets.h"
#include "app/datasets/DatasetLocations.h"
#include "app/shell/UI_Interface.h"
#include "app/shell/ViewerStartup.h"
#include "data/manager/WQM_DataManager.h"
#include "data/progress/ProgressReporter.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/ProgressWidgets.h"
#include "data/ui/Prompter.h"
#include "data/util/WaitCursor.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/docks/UI_DockableWidget.h"
#include "panels/docks/UI_SettingsWidget.h"
#include "panels/selection/UI_SelectedItemsWidget.h"

#include <QApplication>
#include <QDockWidget>
#include <QInputDialog>
#include <QMap>
#include <QTimer>

namespace {

// The datasets the switch offers, with their kind: the single-species ones and the species
// comparisons.
QMap<QString, int> switchableKinds(QStringList& names)
{
    QMap<QString, int> kinds;
    for (const DatasetEntry& entry : builtInDatasets()) {
        if (entry.kind != SingleSpecies && entry.kind != MultiSpecies)
            continue;
        names << entry.name;
        kinds.insert(entry.name, entry.kind);
    }
    return kinds;
}

} // namespace

void MainWindow::startViewer()
{
    QStringList names;
    switchableKinds(names);
    QInputDialog dialog;
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems, true);
    dialog.setComboBoxItems(names);
    dialog.setWindowTitle(QStringLiteral("Veltrano Viewer"));
    dialog.setLabelText(QStringLiteral("Please select a dataset:"));
    dialog.resize(520, 20);
    if (Prompter::current()->execDialog(&dialog) != QDialog::Accepted)
        return;
    switchDataset(dialog.textValue());
}

void MainWindow::switchDataset(const QString& name)
{
    QStringList names;
    const QMap<QString, int> kinds = switchableKinds(names);
    if (!kinds.contains(name))
        return;

    // A map that is computing has its loop on the stack: stop it and come back once it returned.
    bool busy = false;
    for (WQM_Analysis* analysis : analyses) {
        if (!analysis->isBusy())
            continue;
        busy = true;
        if (auto* tsne = dynamic_cast<WQM_TsneAnalysis*>(analysis))
            tsne->running = false;
    }
    if (busy) {
        QTimer::singleShot(0, this, [this, name] { switchDataset(name); });
        return;
    }

    removeDataset();
    const int kind = kinds.value(name);
    WQM_DataManager::instance()->datasetKind = kind;
    setWindowTitle(QStringLiteral("Veltrano Viewer: ") + name);

    if (kind == SingleSpecies) {
        SingleSpeciesDataset dataset;
        if (!findSingleSpeciesDataset(name, dataset))
            return;
        askToDeleteOldDataFiles(this);
        const QString fallback = fallbackUrlFor(datasetLocations(), dataset.dataFileName);
        setDatasetSource(dataset.resourcePrefix, applicationDir().filePath(dataset.dataFileName),
                         &dataset.datasetKey, &fallback);
        runViewer();
        return;
    }

    const WaitCursor wait;
    QCoreApplication::processEvents();
    ProgressReporter* reporter = ProgressReporter::instance();
    reporter->waitUntilIdle();
    reporter->dialogOff = false;
    if (!dataManager || dataManager->files.empty()) {
        if (!openMultipleHDF5Files(this, comparisonFiles(name),
                                   datasetLocations().multiSpeciesBaseUrl))
            return;
        switchProgressDialogOff(*reporter);
    }
    runComparisonViewer();
}

void MainWindow::deleteAnalysesAndViews()
{
    // An analysis whose run is iterating goes when its loop ends.
    for (WQM_Analysis* analysis : analyses)
        WQM_Analysis::deleteWhenIdle(analysis);
    analyses.clear();
    for (UI_DockableWidget* dock : viewDocks)
        delete dock;
    viewDocks.clear();
    for (UI_SettingsWidget* panel : settingsPanels)
        delete panel;
    settingsPanels.clear();
}

void MainWindow::removeDataset()
{
    // Nothing of the old dataset may hear the hub while it goes, nor afterwards.
    for (UI_DockableWidget* dock : viewDocks)
        disconnect(hub, nullptr, dock, nullptr);
    deleteAnalysesAndViews();
    for (QDockWidget* dock : m_comparisonDocks)
        delete dock;
    m_comparisonDocks.clear();
    if (selectedItemsPanel) {
        selectedItemsDock->setWidget(nullptr);
        delete selectedItemsPanel;
        selectedItemsPanel = nullptr;
    }
    selectedItemsDock->hide();
    delete dataManager;
    dataManager = nullptr;
}
