// The built-in viewer: the cluster sets that connect each map of the preset hierarchy to its
// children, and a start whose dataset file cannot be loaded.
#include "app/shell/MainWindow.h"

#include "DataFilesFixture.h"
#include "DemoHierarchyFixture.h"
#include "DerivedDataFixture.h"
#include "LoopbackHttpServer.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "app/datasets/DownloadManager.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/progress/ProgressReporter.h"

#include <QFile>
#include <QMenuBar>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ViewerTest = derivedfixture::DataManagerTest;

std::vector<std::string> clusterNames(const WQM_DerivedDataClusters* set)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < set->clusterCount(); ++i)
        names.push_back(set->clusterName(i));
    return names;
}

std::vector<uint64_t> rows(const std::vector<PointRef>& refs)
{
    std::vector<uint64_t> out;
    for (const PointRef& ref : refs)
        out.push_back(ref.row);
    return out;
}

TEST_F(ViewerTest, DemoClustersLinkEveryInnerPresetToTheChildrenInsideIt)
{
    WQM_DataManager* manager = demofixture::loadDemoDataset();
    WQM_DerivedDataExploration* demo =
        manager->getDerivedDataExploration(QStringLiteral("Demo"), true);
    demo->addNode("Overview", {}, "", false);
    MainWindow window;
    window.dataManager = manager;
    window.CreateDemoClusters("Overview");

    WQM_DerivedDataClusters* top =
        manager->getDerivedDataClusters(QStringLiteral("Overview clusters"), true);
    EXPECT_EQ(clusterNames(top), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(top->ids, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(top->colorNames, (std::vector<std::string>{"#FF0000", "#00FF00", "#0000FF"}));
    EXPECT_EQ(top->markerList, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(top->source, manager->getDerivedDataPoints(QStringLiteral("Overview"), true));

    // Members come in the parent's order, with their positions in the parent's list; the
    // level-2 presets outside A (B1, X) are not among A's children.
    WQM_DerivedDataClusters* a =
        manager->getDerivedDataClusters(QStringLiteral("A clusters"), true);
    ASSERT_EQ(clusterNames(a), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(rows(a->members[0]), (std::vector<uint64_t>{2, 1, 0}));
    EXPECT_EQ(a->memberIndices[0], (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(rows(a->members[1]), (std::vector<uint64_t>{5, 4, 3}));
    EXPECT_EQ(a->memberIndices[1], (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(a->markerList, (std::vector<int32_t>{1, 2}));
    WQM_DerivedDataClusters* b =
        manager->getDerivedDataClusters(QStringLiteral("B clusters"), true);
    EXPECT_EQ(clusterNames(b), std::vector<std::string>{"B1"});

    // The leaf C gets no cluster set of its own; the hierarchy has a node per preset reached.
    for (WQM_DerivedDataClusters* set : manager->listDerivedDataClusters())
        EXPECT_NE(set->name(), "C clusters");
    std::vector<std::string> nodes;
    for (const WQM_ExplorationNode& node : demo->nodes())
        nodes.push_back(node.name);
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, (std::vector<std::string>{"A", "A1", "A2", "B", "B1", "C", "Overview"}));
}

TEST_F(ViewerTest, DemoClustersNeedALevelAndMakeNoHierarchyOfTheirOwn)
{
    WQM_DataManager* manager = demofixture::loadDemoDataset();
    MainWindow window;
    window.dataManager = manager;
    const size_t before = manager->derivedData.size();
    window.CreateDemoClusters("Overview", -1);
    EXPECT_EQ(manager->derivedData.size(), before);

    // Without the "Demo" hierarchy the cluster sets are built all the same, and none is made.
    window.CreateDemoClusters("Overview");
    EXPECT_TRUE(manager->listDerivedDataExplorations().empty());
    EXPECT_EQ(manager->getDerivedDataClusters(QStringLiteral("A clusters"), true)->clusterCount(),
              2);
}

QStringList titles(const ScriptedPrompter& prompter)
{
    QStringList out;
    for (const ScriptedPrompter::Prompt& prompt : prompter.asked())
        out << prompt.title;
    return out;
}

// The built-in viewer started on the MTG dataset's file at `path`, configured as main configures
// it, with the catalogue and the fallback on the test's server.
void startViewer(MainWindow& window, const QString& path, const LoopbackHttpServer& server)
{
    WQM_DataManager::instance()->resourcePrefix = QStringLiteral(":/DemoData/");
    WQM_DataManager::instance()->datasetKind = 1;
    window.dataFilePath = path;
    window.datasetKey = QStringLiteral("HumanMTG");
    window.catalogueUrl = server.url("/data/datasets.xml");
    window.fallbackUrl = server.url("/fallback/HumanMTG.h5");
    window.runViewer();
}

TEST_F(ViewerTest, ADamagedFileIsFetchedAgainAndAStartWithoutOneEndsWithTheError)
{
    LoopbackHttpServer server;
    DownloadManager::setPlainHttpHosts({"127.0.0.1"});
    QTemporaryDir dir;
    const QString path =
        testsupport::writeFixtureFile(dir, "HumanMTG.h5", QByteArray("not an HDF5 file"));
    MainWindow window;
    ScriptedPrompter prompter;
    startViewer(window, path, server);

    const QStringList asked = titles(prompter);
    ASSERT_GE(asked.size(), 3);
    EXPECT_EQ(asked.front(), "Error loading data");
    // The boxes name the reader's reason after their own sentence.
    const QString reason = "\n\nError Reading File " + path;
    EXPECT_EQ(prompter.asked().front().text,
              "The data file cannot be loaded correctly. Press Ok to dowload the file again." +
                  reason);
    EXPECT_TRUE(asked.contains("Failed to retrieve data location"));
    EXPECT_EQ(asked.back(), "Error");
    EXPECT_EQ(prompter.asked().back().text, "Could not open file " + path + reason);
    // No location the second time either: no second "Error loading data".
    EXPECT_EQ(asked.count("Error loading data"), 1);
    // The download failed: the file the user had is still there, as it was.
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("not an HDF5 file"));
    EXPECT_EQ(server.requests("/fallback/HumanMTG.h5"), 1);

    ASSERT_NE(window.dataManager, nullptr);
    EXPECT_EQ(window.dataManager->resourcePrefix, ":/DemoData/");
    EXPECT_EQ(window.dataManager->datasetType(), 1);
    EXPECT_TRUE(window.analyses.empty());
    EXPECT_FALSE(window.menuBar()->isVisibleTo(&window));
    // Progress goes back to the reporter's own display: the bar goes with the window.
    EXPECT_EQ(ProgressReporter::instance()->statusBar, nullptr);
    DownloadManager::setPlainHttpHosts({});
}

TEST_F(ViewerTest, AFileThatRunsTheCheckerOutOfTimeIsRefusedAndKept)
{
    QTemporaryDir dir;
    const QString path = datafiles::writeSingleCellHdf5(dir.path(), "HumanMTG.h5", 20, 4);
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    const QString checker = testsupport::writeFixtureFile(dir, "slow-checker.sh",
                                                          QByteArray("#!/bin/sh\nexec sleep 30\n"));
    QFile::setPermissions(checker, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString realChecker = Hdf5FileCheck::checkerPath();
    Hdf5FileCheck::setCheckerPath(checker);
    Hdf5FileCheck::setTimeLimit(300);
    LoopbackHttpServer server; // serves nothing: no catalogue, no fallback
    DownloadManager::setPlainHttpHosts({"127.0.0.1"});
    MainWindow window;
    ScriptedPrompter prompter;
    startViewer(window, path, server);
    Hdf5FileCheck::setCheckerPath(realChecker);
    Hdf5FileCheck::setTimeLimit(0);
    DownloadManager::setPlainHttpHosts({});

    const QString reason = QStringLiteral("\n\nThe file %1 is damaged and cannot be loaded: it "
                                          "did not finish within 0.3 s.")
                               .arg(path);
    ASSERT_FALSE(prompter.asked().empty());
    EXPECT_EQ(prompter.asked().front().text,
              "The data file cannot be loaded correctly. Press Ok to dowload the file again." +
                  reason);
    EXPECT_EQ(prompter.asked().back().title, "Error");
    EXPECT_EQ(prompter.asked().back().text, "Could not open file " + path + reason);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
}

} // namespace
