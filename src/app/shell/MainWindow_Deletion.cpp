// Taking analyses down with their view docks.
#include "app/shell/MainWindow.h"

#include "app/shell/UI_Interface.h"
#include "data/manager/WQM_UiInterface.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "panels/docks/UI_DockableWidget.h"
#include "panels/docks/UI_SettingsWidget.h"

#include <QStringList>
#include <QTabWidget>

#include <algorithm>

void MainWindow::removeAnalyses(const QStringList* analysisNames)
{
    if (!analysisNames || analysisNames->isEmpty())
        return;
    // From the last to the first; an idle analysis is gone when its announcement returns, so
    // the list is indexed afresh after each one.
    for (size_t i = analyses.size(); i-- > 0;) {
        if (i >= analyses.size())
            continue;
        WQM_Analysis* analysis = analyses[i];
        const QString name = QString::fromStdString(analysis->name());
        if (!analysisNames->contains(name) || analysis->type != WQM_Analysis::Tsne)
            continue;
        auto* tsne = static_cast<WQM_TsneAnalysis*>(analysis);
        const bool wasRunning = tsne->running;
        tsne->markedForDeletion = true;
        tsne->running = false;
        // A running analysis announces it itself when its loop has ended.
        if (!wasRunning && tsne->callback)
            tsne->callback->readyForDeletion(tsne);
    }
}

void MainWindow::deleteAnalysis(void* analysis)
{
    const auto found = std::find(analyses.begin(), analyses.end(), analysis);
    if (found == analyses.end())
        return; // not one of ours, or already gone
    WQM_Analysis* doomed = *found;
    const std::string name = doomed->name();
    analyses.erase(found);
    for (size_t i = viewDocks.size(); i-- > 0;) {
        UI_DockableWidget* dock = viewDocks[i];
        if (dock->windowTitle().toStdString() != name)
            continue;
        viewDocks.erase(viewDocks.begin() + std::ptrdiff_t(i));
        // The announcement may come from inside this dock's own update slot, which processes
        // events: the dock goes once that slot has returned. Until then it hears nothing more,
        // since its analysis may be gone before it.
        QObject::disconnect(hub, nullptr, dock, nullptr);
        dock->hide();
        dock->deleteLater();
    }
    // A settings page would go on editing and starting the deleted analysis: it goes with it,
    // deferred like the docks, since its own compute command may be what is returning.
    for (size_t i = settingsPanels.size(); i-- > 0;) {
        UI_SettingsWidget* panel = settingsPanels[i];
        if (!panel || panel->analysis() != doomed)
            continue;
        settingsPanels.erase(settingsPanels.begin() + std::ptrdiff_t(i));
        if (QTabWidget* tabs = settingsDock->tabWidget())
            if (const int tab = tabs->indexOf(panel); tab >= 0)
                tabs->removeTab(tab);
        QObject::disconnect(hub, nullptr, panel, nullptr);
        panel->hide();
        panel->deleteLater();
    }
    WQM_Analysis::deleteWhenIdle(doomed);
}
