// The built-in viewer: the dataset file fetched and loaded, and the map hierarchy of its presets.
#include "app/shell/MainWindow.h"

#include "app/datasets/DatasetDownload.h"
#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/hdf5/WQM_HDF5Loader.h"
#include "data/manager/WQM_DataManager.h"
#include "data/progress/ProgressReporter.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"
#include "data/util/WaitCursor.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "panels/selection/UI_SelectedItemsWidget.h"
#include "views/hierarchy/UI_HierarchyWidget.h"
#include "views/map/UI_TsneWidget.h"

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <unordered_map>
#include <vector>

namespace {

// The positions of a point list by point reference, for membership look-ups that do not scan the
// list once per member. A reference listed several times keeps all its positions, in order.
class PointPositions
{
public:
    explicit PointPositions(const std::vector<PointRef>& points) : m_next(points.size(), -1)
    {
        m_first.reserve(points.size());
        std::vector<int64_t> last;
        last.reserve(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            const auto [entry, added] = m_first.try_emplace(key(points[k]), int64_t(last.size()));
            if (added) {
                last.push_back(int64_t(k));
                m_heads.push_back(int64_t(k));
            } else {
                m_next[size_t(last[size_t(entry->second)])] = int64_t(k);
                last[size_t(entry->second)] = int64_t(k);
            }
        }
    }

    // Appends every position of `ref` to `out`.
    void find(const PointRef& ref, std::vector<int64_t>& out) const
    {
        const auto entry = m_first.find(key(ref));
        if (entry == m_first.end())
            return;
        for (int64_t k = m_heads[size_t(entry->second)]; k >= 0; k = m_next[size_t(k)])
            out.push_back(k);
    }

private:
    struct Key
    {
        int16_t file;
        uint64_t row;
        bool operator==(const Key& other) const { return file == other.file && row == other.row; }
    };
    struct KeyHash
    {
        size_t operator()(const Key& k) const
        {
            return std::hash<uint64_t>()(k.row * 0x9E3779B97F4A7C15ull ^
                                         uint64_t(uint16_t(k.file)));
        }
    };
    static Key key(const PointRef& ref) { return Key{ref.file, ref.row}; }

    // Reference -> index into m_heads; m_next chains the later positions of one reference.
    std::unordered_map<Key, int64_t, KeyHash> m_first;
    std::vector<int64_t> m_heads;
    std::vector<int64_t> m_next;
};

WQM_DerivedDataExploration* registeredExploration(WQM_DataManager* manager, const QString& name)
{
    for (WQM_DerivedDataExploration* exploration : manager->listDerivedDataExplorations())
        if (exploration->name() == name.toStdString())
            return exploration;
    return nullptr;
}

const char* const kHierarchyHelp =
    "<b>Submaps</b><br>Left-clicking on a submap selects the corresponding map in the "
    "mapview.<br>Shift+Left-clicking on a submap zooms into the submap.<br><br><b>Color panels "
    "in the rings </b><br>Hovering over a color panel displays the ID.<br>Left-clicking on a "
    "color panel selects the cluster in the current map.<br>Alt+left-clicking on a color panel "
    "selects the cluster in the current map.<br><br><b>Gray panels in the outer rings "
    "</b><br>Hovering over a panel shows the name of the corresponding gene<br>Left-click on a "
    "panel selects the map in the map view and selects the corresponding gene";

// The status bar's steps while the hierarchy is built: the cluster sets, the maps, the hierarchy
// view, then one step per map whose embedding is shown.
enum DemoStep : uint64_t {
    ClustersStep = 0,
    MapsStep = 1,
    HierarchyViewStep = 2,
    FirstMapStep = 3
};

// The progress of the hierarchy's build, when startDemoAnalysis holds one in the status bar.
ProgressReporter* demoProgress()
{
    ProgressReporter* progress = ProgressReporter::instance();
    return progress->statusBar && !progress->isIdle() ? progress : nullptr;
}

// The step of the map of `preset`: maps are shown in the order they were made.
uint64_t demoMapStep(const std::vector<std::pair<std::string, std::string>>& titles,
                     const std::string& preset)
{
    for (size_t k = 0; k < titles.size(); ++k)
        if (titles[k].first == preset)
            return FirstMapStep + k;
    return FirstMapStep + titles.size();
}

} // namespace

void MainWindow::runViewer()
{
    QCoreApplication::processEvents();
    selectedItemsPanel = new UI_SelectedItemsWidget(this);
    selectedItemsDock->setWidget(selectedItemsPanel);
    selectedItemsPanel->hide();
    QCoreApplication::processEvents();
    settings->sync();

    // The dataset the start-up (or the dataset switch) configured survives the fresh manager.
    const int32_t kind = WQM_DataManager::instance()->datasetKind;
    const QString prefix = WQM_DataManager::instance()->resourcePrefix;
    delete dataManager;
    dataManager = WQM_DataManager::instance();
    dataManager->datasetKind = kind;
    dataManager->resourcePrefix = prefix;
    dataManager->callback = UI_Interface::callback(hub);
    dataManager->filesText.clear();

    dataManager->getDerivedDataExploration(QStringLiteral("Demo"), true)
        ->addNode("Overview", {}, std::string(), true);
    QCoreApplication::processEvents();
    createStatusProgressBar();

    // A file that is there was not downloaded now: a failed load fetches it again.
    const int downloaded =
        QFileInfo::exists(dataFilePath) ? DatasetNotDownloaded : downloadDataset();
    int result = loadDatasetFile();
    // A check the user stopped is no reason to fetch the file again.
    if (result != 0 && downloaded == DatasetNotDownloaded && !dataManager->lastCheckCanceled) {
        Prompter::current()->warning(
            this, QStringLiteral("Error loading data"),
            withLoadReason(QStringLiteral("The data file cannot be loaded correctly. Press Ok to "
                                          "dowload the file again.")));
        // The file stays where it is until a complete download that matched its digest has
        // replaced it; a failed download leaves nothing new to load.
        const int again = downloadDataset();
        if (again == DatasetDownloaded)
            result = loadDatasetFile();
        if (result != 0 && again == DatasetNotDownloaded)
            Prompter::current()->warning(
                this, QStringLiteral("Error loading data"),
                withLoadReason(QStringLiteral("The data file cannot be loaded correctly.")));
    }
    removeStatusProgressBar();
    if (result != 0) {
        Prompter::current()->critical(
            this, QStringLiteral("Error"),
            withLoadReason(QStringLiteral("Could not open file ") + dataFilePath));
        QCoreApplication::quit();
        QCoreApplication::processEvents();
        return;
    }

    dataManager->createPointDataSets();
    std::cout << "start metadata to clusters" << std::endl;
    if (dataManager->callback) {
        dataManager->callback->dataRefreshed(dataManager);
        dataManager->callback->metaDataUpdated(dataManager);
    }
    std::cout << "end metadata to clusters" << std::endl;
    advertiseNewData();
    // The load's note outlasts the start's own progress bar, which goes with its status bar.
    const QString checkNote = dataManager->lastCheckNote;
    startDemoAnalysis();
    if (!checkNote.isEmpty())
        showStatusNote(checkNote);
}

int MainWindow::loadDatasetFile()
{
    // The stand-in the build made is known by its digest; any other file beside the program is
    // read by the checker first, so a damaged one fails cleanly.
    const Hdf5FileTrust trust =
        isBuiltStandIn(dataFilePath, datasetKey) ? Hdf5FileTrust::Trusted : Hdf5FileTrust::Check;
    return dataManager->loadHdf5File(dataFilePath, WQM_HDF5Loader::kWholeMatrixMode,
                                     ValueTransform{}, false, trust);
}

QString MainWindow::withLoadReason(const QString& text) const
{
    const QString problem = dataManager ? dataManager->lastLoadProblem : QString();
    const QString reason = problem.section(QLatin1Char('\n'), 0, 0).trimmed();
    return reason.isEmpty() ? text : text + QStringLiteral("\n\n") + reason;
}

void MainWindow::startDemoAnalysis()
{
    const WaitCursor wait;
    if (!dataManager)
        return;
    // What is being prepared shows in the status bar until the window is ready; the run ends
    // before its bar goes.
    createStatusProgressBar();
    const auto removeBar = qScopeGuard([this] { removeStatusProgressBar(); });
    ProgressReporter* progress = ProgressReporter::instance();
    const ProgressRun run(progress, FirstMapStep, QStringLiteral("Preparing the map hierarchy"));
    const bool reporting = run.started();
    m_demoMapTitles.clear();
    const QString name = uniqueAnalysisName(QStringLiteral("Overview"));
    auto* root = new WQM_TsneAnalysis(nullptr, TsneBackend::BestGpu);
    root->level = 0;
    m_demoMapTitles.emplace_back("Overview", name.toStdString());
    settingsDock->hide();
    // Registered at once, visible window or not, so the window owns them from here on.
    UI_TsneWidget* created = addTsneMap(root, name, false, false);
    const QPointer<UI_TsneWidget> rootDock(created);
    QCoreApplication::processEvents();

    CreateDemoClusters("Overview", 0);
    if (reporting) {
        progress->setItemDone(ClustersStep);
        progress->setText(QStringLiteral("Creating the maps"));
    }
    CreateDemoAnalysis("Overview", 0);
    if (reporting) {
        progress->setItemCount(FirstMapStep + m_demoMapTitles.size());
        progress->setItemDone(ClustersStep);
        progress->setItemDone(MapsStep);
        progress->setText(QStringLiteral("Preparing the Hierarchy View"));
    }

    QPalette plain;
    plain.setBrush(QPalette::Window, QColor(240, 240, 240));
    setPalette(plain);

    auto* hierarchy = new UI_HierarchyWidget(UI_HierarchyWidget::SunburstDemo, this);
    hierarchy->setWindowTitle(QStringLiteral("Hierarchy View"));
    addDockWidget(Qt::LeftDockWidgetArea, hierarchy, Qt::Horizontal);
    hierarchy->setWhatsThis(QString::fromLatin1(kHierarchyHelp));
    hierarchy->setVisibility(true);
    // Redrawn once with every map's thumbnails, not once for each map.
    hierarchy->holdPageUpdates(true);
    const QPointer<UI_HierarchyWidget> hierarchyView(hierarchy);
    viewDocks.push_back(hierarchy);
    connect(hub, &UI_Interface::dataRefreshedSignal, hierarchy, &UI_HierarchyWidget::dataRefreshed);
    connect(hierarchy, &UI_HierarchyWidget::drillIntoCluster, this,
            &MainWindow::newAnalysisTriggeredFromCluster);
    connect(hierarchy, &UI_HierarchyWidget::raiseView, this, &MainWindow::raiseView);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (reporting)
        progress->setItemDone(HierarchyViewStep);

    // The root's genes and cells: the preset "Overview"; a dataset without one shows all of its
    // cells with every gene.
    if (std::find(analyses.begin(), analyses.end(), root) != analyses.end()) {
        if (const WQM_Preset* overview = dataManager->findPreset(QStringLiteral("Overview"))) {
            root->setActiveMarkers(overview->dimensions);
            root->setInputSelection(
                dataManager->getDerivedDataPoints(QStringLiteral("Overview"), true));
        } else {
            std::vector<int32_t> all(
                dataManager->header() ? dataManager->header()->dimensions().size() : 0);
            for (size_t d = 0; d < all.size(); ++d)
                all[d] = int32_t(d);
            root->setActiveMarkers(all);
            root->setInputSelection(
                dataManager->getDerivedDataPoints(QStringLiteral("All Points"), true));
        }
    }

    showMaximized();
    QCoreApplication::processEvents();
    showDemoMap(name.toStdString(), "Overview");
    LoadMaps("Overview", 0);

    if (hierarchyView)
        hierarchyView->holdPageUpdates(false);
    repaint();
    selectedItemsDock->show();
    if (rootDock)
        rootDock->raise();
    menuBar()->show();
}

std::string MainWindow::demoMapTitle(const std::string& preset) const
{
    for (const auto& [name, title] : m_demoMapTitles)
        if (name == preset)
            return title;
    return preset;
}

void MainWindow::CreateDemoAnalysis(const std::string& name, int demoLevel)
{
    if (demoLevel < 0 || !dataManager)
        return;
    const QString setName = QString::fromStdString(name) + QStringLiteral(" clusters");
    WQM_DerivedDataClusters* children = dataManager->getDerivedDataClusters(setName, true);
    // The parent's map may carry a name made unique (a second start, a preset named like another
    // map): its children are tabbed with that one.
    const QString parentTitle = QString::fromStdString(demoMapTitle(name));
    std::vector<std::string> inner;
    for (int32_t i = 0; i < children->clusterCount(); ++i) {
        if (size_t(i) >= children->ids.size() || children->ids[size_t(i)] != 0)
            continue;
        const std::string cluster = children->clusterName(i);
        inner.push_back(cluster);
        const std::string title =
            createClusterMap(QString::fromStdString(cluster),
                             QString::fromStdString(children->name()), i, parentTitle, false);
        if (!title.empty())
            m_demoMapTitles.emplace_back(cluster, title);
    }
    for (const std::string& cluster : inner)
        CreateDemoAnalysis(cluster, demoLevel + 1);
}

void MainWindow::loadMapInto(const std::string& title, const std::string& file)
{
    // A map without its file would be computed here.
    if (!dataManager || m_closed)
        return;
    const QString wanted = QString::fromStdString(title);
    for (UI_DockableWidget* dock : viewDocks) {
        auto* map = qobject_cast<UI_TsneWidget*>(dock);
        if (!map || dock->windowTitle() != wanted)
            continue;
        map->loadMap(dataManager->resourcePrefix + QString::fromStdString(file) +
                     QStringLiteral(".map"));
        QCoreApplication::processEvents();
        return;
    }
}

void MainWindow::LoadMap(const std::string& name)
{
    loadMapInto(name, name);
}

void MainWindow::LoadMaps(const std::string& name, int demoLevel)
{
    if (demoLevel < 0 || !dataManager)
        return;
    WQM_DerivedDataClusters* children = dataManager->getDerivedDataClusters(
        QString::fromStdString(name) + QStringLiteral(" clusters"), true);
    std::vector<std::string> inner;
    for (int32_t i = 0; i < children->clusterCount(); ++i)
        if (size_t(i) < children->ids.size() && children->ids[size_t(i)] == 0)
            inner.push_back(children->clusterName(i));
    // The maps were made with names unique among the analyses; the files carry the presets' names.
    for (const std::string& cluster : inner)
        showDemoMap(demoMapTitle(cluster), cluster);
    for (const std::string& cluster : inner)
        LoadMaps(cluster, demoLevel + 1);
}

void MainWindow::showDemoMap(const std::string& title, const std::string& preset)
{
    ProgressReporter* progress = demoProgress();
    const uint64_t step = demoMapStep(m_demoMapTitles, preset);
    if (progress)
        progress->setText(QStringLiteral("Preparing map %1 (%2 of %3)")
                              .arg(QString::fromStdString(title),
                                   QString::number(step - FirstMapStep + 1),
                                   QString::number(m_demoMapTitles.size())));
    loadMapInto(title, preset);
    // The map's events may have ended the build (the dataset switched meanwhile).
    if ((progress = demoProgress()))
        progress->setItemDone(step);
}

void MainWindow::CreateDemoClusters(const std::string& name, int demoLevel)
{
    if (demoLevel < 0 || !dataManager)
        return;
    const QString qname = QString::fromStdString(name);
    WQM_DerivedDataPoints* parentPoints = dataManager->getDerivedDataPoints(qname, true);
    WQM_DerivedDataClusters* levelSet = dataManager->getDerivedDataClusters(
        QStringLiteral("level") + QString::number(demoLevel), true);
    if (!parentPoints || !levelSet)
        return;

    // Per level cluster: the parent's points that belong to it, in the parent's order, as
    // positions into the parent's list and as references.
    struct Found
    {
        std::string name, colour;
        int32_t id = 0;
        std::vector<int32_t> positions;
        std::vector<PointRef> refs;
    };
    const std::vector<PointRef>& points = parentPoints->points;
    const PointPositions lookup(points);
    const int64_t clusterCount = levelSet->clusterCount();
    std::vector<Found> found(size_t(std::max<int64_t>(clusterCount, 0)));
    std::cout << "start parallel loop" << std::endl;
#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t j = 0; j < clusterCount; ++j) {
        Found& cluster = found[size_t(j)];
        cluster.name = levelSet->clusterName(int32_t(j));
        cluster.colour = levelSet->clusterColorName(int32_t(j));
        cluster.id = size_t(j) < levelSet->ids.size() ? levelSet->ids[size_t(j)] : 0;
        std::vector<int64_t> positions;
        if (const std::vector<PointRef>* members = levelSet->clusterMembers(int32_t(j)))
            for (const PointRef& member : *members)
                lookup.find(member, positions);
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        cluster.positions.reserve(positions.size());
        cluster.refs.reserve(positions.size());
        for (int64_t k : positions) {
            cluster.positions.push_back(int32_t(k));
            cluster.refs.push_back(points[size_t(k)]);
        }
    }
    std::cout << "end parallel loop" << std::endl;
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const Found& cluster) { return cluster.refs.empty(); }),
                found.end());

    std::vector<std::vector<PointRef>> members;
    std::vector<std::vector<int32_t>> positions;
    members.reserve(found.size());
    positions.reserve(found.size());
    for (Found& cluster : found) {
        members.push_back(std::move(cluster.refs));
        positions.push_back(std::move(cluster.positions));
    }
    const QString childName = qname + QStringLiteral(" clusters");
    WQM_DerivedDataClusters* children = dataManager->getDerivedDataClusters(childName, true);
    children->setClusters(members, parentPoints, {}, &positions);
    for (size_t i = 0; i < found.size(); ++i)
        children->setClusterNameColorAndId(int32_t(i), found[i].name, found[i].colour, found[i].id);
    if (const WQM_Preset* preset = dataManager->findPreset(qname))
        children->markerList = preset->dimensions;
    if (WQM_DerivedDataExploration* demo =
            registeredExploration(dataManager, QStringLiteral("Demo")))
        demo->addClustersAsChildren(children->name(), name, false);

    std::vector<std::string> inner;
    for (const Found& cluster : found)
        if (cluster.id == 0)
            inner.push_back(cluster.name);
    for (const std::string& child : inner)
        CreateDemoClusters(child, demoLevel + 1);
}
