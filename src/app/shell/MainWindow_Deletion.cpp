// Taking analyses down with their view docks.
#include "app/shell/MainWindow.h"

#include "data/manager/WQM_UiInterface.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/docks/UI_DockableWidget.h"

#include <QStringList>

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
    WQM_Analysis::deleteWhenIdle(doomed);
    for (size_t i = viewDocks.size(); i-- > 0;) {
        UI_DockableWidget* dock = viewDocks[i];
        if (dock->windowTitle().toStdString() != name)
            continue;
        viewDocks.erase(viewDocks.begin() + std::ptrdiff_t(i));
        // The announcement may come from inside this dock's own update slot, which processes
        // events: the dock goes once that slot has returned.
        dock->hide();
        dock->deleteLater();
    }
}
