// Creating t-SNE maps: the analysis, its map dock wired to the hub and, for maps the user names,
// its settings page; bringing a map to the front.
#include "app/shell/MainWindow.h"

#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/ui/Prompter.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "panels/settings/UI_TsneSettingsWidget.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/map/UI_TsneWidget.h"

#include <QPointer>
#include <QTabWidget>

namespace {

const char* const kNameLabel = "Please name the new tSNE Analysis.\n Please use unique names to "
                               "identify your analysis in the system.";
const char* const kSelectionNameLabel = "Please name the new tSNE Analysis Selection.\n Please use "
                                        "unique names to identify your analysis in the system.";

// Runs the whole embedding on the GUI thread; the map dock's update slot keeps the window alive.
// The analysis may be marked for deletion meanwhile: it then goes once the loop has ended.
void computeNow(WQM_TsneAnalysis* analysis)
{
    // The chain stops at the first step that reports failure: without joint probabilities the
    // gradient descent isn't initialized, and without both the embedding doesn't start.
    if (analysis->computeJointProbabilities() && analysis->initializeGradientDescent())
        analysis->embed();
}

} // namespace

// Subscribes one map dock to the hub that the analyses report through. The two flags cover the
// signals that not every map wants: cluster maps take milestones but no meta-data updates, maps
// the user names from scratch take the opposite, and the hierarchy builder's overview takes
// neither. Qt drops the connections when the dock is destroyed, so closing a map needs no matching
// disconnect.
void MainWindow::connectMapDock(UI_TsneWidget* dock, bool milestones, bool metaData)
{
    connect(hub, &UI_Interface::analysisInitializedSignal, dock, &UI_TsneWidget::initComputation);
    connect(hub, &UI_Interface::analysisUpdatedSignal, dock, &UI_TsneWidget::computationUpdated);
    if (milestones)
        connect(hub, &UI_Interface::analysisMilestoneSignal, dock,
                &UI_TsneWidget::computationMilestoneReached);
    connect(hub, &UI_Interface::analysisFinishedSignal, dock, &UI_TsneWidget::computationFinished);
    if (metaData)
        connect(hub, &UI_Interface::metaDataUpdatedSignal, dock,
                &UI_DockableWidget::metaDataUpdated);
    connect(hub, &UI_Interface::dataRefreshedSignal, dock, &UI_TsneWidget::dataRefreshed);
    connect(hub, &UI_Interface::selectionRefreshedSignal, dock, &UI_TsneWidget::selectionRefreshed);
    connect(hub, &UI_Interface::highlightRefreshedSignal, dock, &UI_TsneWidget::highlightRefreshed);
    connect(hub, &UI_Interface::highlightMarkerSignal, dock, &UI_TsneWidget::highlightMarker);
}

// Asks for a name and returns a null string when the answer is empty, which callers take as a
// cancelled command. uniqueAnalysisName runs twice: on the proposal, so that the field opens with
// a usable name, and on the answer, because the user can type over it.
QString MainWindow::askAnalysisName(const QString& proposal)
{
    const QString entered = Prompter::current()->getText(
        nullptr, QStringLiteral("Analysis Name"), QString::fromLatin1(kNameLabel),
        QLineEdit::Normal, uniqueAnalysisName(proposal));
    return entered.isEmpty() ? QString() : uniqueAnalysisName(entered);
}

// Common path for new t-SNE maps: names and registers the analysis, builds its dock, places it and
// wires it. The caller still has to make the returned dock visible, and to supply input, markers
// or a settings page as its kind of map requires.
UI_TsneWidget* MainWindow::addTsneMap(WQM_TsneAnalysis* analysis, const QString& name,
                                      bool milestones, bool metaData,
                                      UI_DockableWidget* tabbedBehind)
{
    // The analysis gets its name and callback before the dock is built on it, and before it enters
    // the list that createClusterMap searches by name.
    analysis->initialize(UI_Interface::callback(hub), name.toStdString());
    analyses.push_back(analysis);
    auto* dock = new UI_TsneWidget(this, analysis, selectedItemsPanel);
    // The title doubles as a lookup key: raiseView and the parent dock search in createClusterMap
    // compare it with the name, so the two must stay equal.
    dock->setWindowTitle(name);
    addViewDock(dock);
    // Tabbing needs both docks to be in the window's layout already, hence after addViewDock. With
    // a null tabbedBehind the dock stays where addViewDock put it.
    if (tabbedBehind)
        tabifyDockWidget(tabbedBehind, dock);
    viewDocks.push_back(dock);
    emit scatterplotAdded(dock);
    connectMapDock(dock, milestones, metaData);
    connect(dock, &UI_TsneWidget::newTsneTriggeredFromCluster, this,
            &MainWindow::newTsneTriggeredFromCluster);
    connect(dock, &UI_TsneWidget::newAnalysisOnSelection, this,
            &MainWindow::newAnalysisOnSelection);
    return dock;
}

// Opens an empty map under a name the user gives. The parent hands over its exclusion list setting
// and nothing else; the new analysis is built with a null parent and isn't computed here.
void MainWindow::newTsneAnalysisTriggered(WQM_Analysis* parent)
{
    if (!dataManager)
        return;
    const QString name = askAnalysisName(QStringLiteral("tSNE Analysis"));
    if (name.isEmpty())
        return;

    auto* analysis = new WQM_TsneAnalysis(nullptr, TsneBackend::BestGpu);
    if (parent)
        analysis->applyExclusionList = parent->applyExclusionList;
    // Dock before page: addTsneMap initializes the analysis with its name and callback, and the
    // settings page is then built on an analysis that is ready.
    UI_TsneWidget* dock = addTsneMap(analysis, name, false, true);
    dock->setVisibility(true);

    auto* page = new UI_TsneSettingsWidget(this, analysis, UI_Interface::callback(hub));
    settingsDock->addTab(page, name);
    settingsPanels.push_back(page);
    connect(page, &UI_TsneSettingsWidget::dataDownsampled, this, &MainWindow::advertiseNewData);

    // The page holds the map's compute command: a hidden "Settings" dock would leave the new,
    // empty map without a way to start it.
    settingsDock->setVisibility(true);
    settingsDock->raise();
}

// Builds a map of one cluster's members and returns its name, or an empty string when no map was
// made: no data, no parent of that name, a cancelled dialog, or a parent that isn't a t-SNE
// analysis. The parent's level picks the path. Below 0 the user names the map and it computes at
// once; from 0 up the name comes from oldName, the markers may come from a preset, and computing
// depends on computeBuiltIn.
std::string MainWindow::createClusterMap(const QString& oldName, const QString& clusterName,
                                         int clusterId, const QString& parentName,
                                         bool computeBuiltIn)
{
    if (!dataManager)
        return std::string();
    WQM_Analysis* parent = nullptr;
    for (WQM_Analysis* analysis : analyses)
        if (analysis->name() == parentName.toStdString()) {
            parent = analysis;
            break;
        }
    if (!parent)
        return std::string();
    auto* parentTsne =
        parent->type == WQM_Analysis::Tsne ? static_cast<WQM_TsneAnalysis*>(parent) : nullptr;
    const int level = parentTsne ? parentTsne->level : -1;
    WQM_DerivedDataClusters* clusters = dataManager->getDerivedDataClusters(clusterName, true);

    QString name = uniqueAnalysisName(oldName);
    if (level < 0) {
        const QString entered = Prompter::current()->getText(
            nullptr, QStringLiteral("Selection Name"), QString::fromLatin1(kSelectionNameLabel),
            QLineEdit::Normal, name);
        if (entered.isEmpty())
            return std::string();
        name = uniqueAnalysisName(entered);
    }
    // The dialog let other slots run: the parent is looked up again.
    if (std::find(analyses.begin(), analyses.end(), parent) == analyses.end() || !parentTsne)
        return std::string();
    // Docks are matched by title. If none matches, the pointer stays null and addTsneMap leaves
    // the new map untabbed.
    UI_DockableWidget* parentDock = nullptr;
    for (UI_DockableWidget* dock : viewDocks)
        if (dock->windowTitle() == parentName) {
            parentDock = dock;
            break;
        }

    // The check after the dialog has ruled out a null parentTsne, so its backend can be read here
    // and passed on to the child.
    auto* child = new WQM_TsneAnalysis(parentTsne, parentTsne->backendType);
    UI_TsneWidget* dock = addTsneMap(child, name, true, false, parentDock);

    WQM_DerivedDataPoints* input = dataManager->getDerivedDataPoints(name, true);
    // A missing cluster set or an unknown cluster gives an empty selection instead of a null
    // access. Otherwise the members are copied, so the map's input doesn't change when the
    // cluster's own list does.
    const std::vector<PointRef>* members = clusters ? clusters->clusterMembers(clusterId) : nullptr;
    input->points = members ? *members : std::vector<PointRef>();
    // Marked out of date before the refresh is announced, so that listeners meet the new state and
    // not the previous one.
    input->setOutOfDate();
    if (input->callback)
        input->callback->dataRefreshed(input);
    child->setInputSelection(input);

    if (level < 0) {
        child->setActiveMarkers(parentTsne->activeMarkers);
    } else {
        // A map of the hierarchy takes its preset's genes; a name made unique keeps the preset's.
        const WQM_Preset* preset = dataManager->findPreset(name);
        if (!preset)
            preset = dataManager->findPreset(oldName);
        child->setActiveMarkers(preset ? preset->dimensions : parentTsne->activeMarkers);
    }
    dock->setVisibility(true);
    dock->raise();

    // Copied now because the analysis can be deleted once computeNow returns; reading the name
    // from child after that could touch freed memory.
    const std::string childName = child->name();
    // Without markers only the computing is skipped. The map and its dock stay, and the caller
    // still gets the name.
    if (child->activeMarkers.empty()) {
        Prompter::current()->warning(
            this, QStringLiteral("No markers selected"),
            QStringLiteral("No markers selected.\nSelect at least one marker to compute the tSNE."),
            QMessageBox::Ok);
        return childName;
    }
    // With a parent at level 1, newTsneTriggeredFromCluster passes false and the map waits, while
    // newAnalysisTriggeredFromCluster passes true and it computes. With a parent at level -1 both
    // compute. m_closed stops either from starting a long run.
    if ((level < 0 || computeBuiltIn) && !m_closed)
        computeNow(child);
    return childName;
}

void MainWindow::newTsneTriggeredFromCluster(WQM_DerivedDataExploration* /*exploration*/,
                                             QString oldName, QString clusterName, int clusterId,
                                             QString parentName, int /*activeMarker*/)
{
    createClusterMap(oldName, clusterName, clusterId, parentName, false);
}

void MainWindow::newAnalysisTriggeredFromCluster(WQM_DerivedDataExploration* /*exploration*/,
                                                 QString oldName, QString clusterName,
                                                 int clusterId, QString parentName,
                                                 int /*activeMarker*/)
{
    // The test comes before the decrement, so three analyses are visited as 2, 1, 0 and an empty
    // list is skipped without the unsigned index wrapping. The return after the call matters too,
    // because createClusterMap appends to this same list.
    for (size_t i = analyses.size(); i-- > 0;) {
        if (analyses[i]->name() != parentName.toStdString() ||
            analyses[i]->type != WQM_Analysis::Tsne)
            continue;
        // The user asked for this map: unlike the maps the hierarchy is built with, it has no
        // embedding to load and computes at once.
        createClusterMap(oldName, clusterName, clusterId, parentName, true);
        return;
    }
}

// Creates the named map without a settings page and without computing it; the caller receives the
// analysis to go on with, or null when there is no data or the name dialog was left empty.
WQM_TsneAnalysis* MainWindow::newHierarchyBuilderTsneAnalysis()
{
    if (!dataManager)
        return nullptr;
    const QString name = askAnalysisName(QStringLiteral("Overview"));
    if (name.isEmpty())
        return nullptr;
    auto* analysis = new WQM_TsneAnalysis(nullptr, TsneBackend::BestGpu);
    addTsneMap(analysis, name, false, false)->setVisibility(true);
    return analysis;
}

// A t-SNE request first opens a new map with its page; an HSNE request goes straight to announcing
// the data. Other analysis types are ignored.
void MainWindow::newAnalysisOnSelection(int analysisType, QString /*derivedDataName*/,
                                        WQM_Analysis* parent, int /*option*/)
{
    if (analysisType != WQM_Analysis::Tsne && analysisType != WQM_Analysis::Hsne)
        return;
    if (analysisType == WQM_Analysis::Tsne)
        newTsneAnalysisTriggered(parent);
    // The new page takes the newest point data set, the selection the map has just registered.
    advertiseNewData();
    // Shows the last tab. The count is checked because an empty tab widget would give the index
    // -1.
    if (QTabWidget* tabs = settingsDock->tabWidget(); tabs && tabs->count() > 0)
        tabs->setCurrentIndex(tabs->count() - 1);
}

// Brings the map titled name to the front. A negative setMarkerIdx raises each dock with that
// title; an index from 0 up also highlights that marker and stops at the first match.
void MainWindow::raiseView(QString name, int setMarkerIdx)
{
    // Iterates over a copy, since showing and raising docks can run slots that change viewDocks
    // and would invalidate the loop's iterators.
    const std::vector<UI_DockableWidget*> docks = viewDocks;
    for (UI_DockableWidget* dock : docks) {
        if (dock->windowTitle() != name)
            continue;
        dock->setVisibility(true);
        dock->raise();
        if (setMarkerIdx < 0)
            continue;
        if (auto* map = qobject_cast<UI_TsneWidget*>(dock); map && map->scatterplot()) {
            const QStringList& markers = map->scatterplot()->_markerNames;
            // Indices past the end are ignored: with 10 markers, 0 to 9 highlight and 10 only
            // raises the map.
            if (setMarkerIdx < markers.size())
                map->scatterplot()->highlightMarker(markers[setMarkerIdx]);
        }
        return;
    }
}
