// The built-in viewer's map hierarchy on a small dataset: one map per inner preset, tabbed behind
// its parent, loaded from its ".map" file or, without one, computed; the "Hierarchy View".
#include "app/shell/MainWindow.h"

#include "DataFilesFixture.h"
#include "DemoHierarchyFixture.h"
#include "DerivedDataFixture.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "app/datasets/DatasetDownload.h"
#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "views/hierarchy/UI_HierarchyWidget.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/map/UI_TsneWidget.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Two values per point: x = the point's position in the map, y = minus that.
QByteArray mapText(int points)
{
    QByteArray text;
    for (int i = 0; i < points; ++i)
        text += QByteArray::number(i) + "," + QByteArray::number(-i) + (i + 1 < points ? "," : "");
    return text + "\nignored second line";
}

class ViewerGLTest : public derivedfixture::DataManagerTest
{
protected:
    static constexpr int kCopies = 10;

    void SetUp() override
    {
        ASSERT_TRUE(maps.isValid());
        testsupport::writeFixtureFile(maps, "Overview.map", mapText(12 * kCopies));
        testsupport::writeFixtureFile(maps, "A.map", mapText(6 * kCopies));
        testsupport::writeFixtureFile(maps, "B.map", mapText(4 * kCopies));
        manager = demofixture::loadDemoDataset(maps.path() + "/", kCopies);
    }

    // What the viewer start does once the file has loaded.
    void start(MainWindow& window)
    {
        window.dataManager = manager;
        manager->callback = UI_Interface::callback(window.hub);
        manager->getDerivedDataExploration(QStringLiteral("Demo"), true)
            ->addNode("Overview", {}, std::string(), true);
        QObject::connect(window.hub, &UI_Interface::analysisUpdatedSignal, &window,
                         [this](void* analysis) { updated.push_back(analysis); });
        QObject::connect(window.hub, &UI_Interface::analysisFinishedSignal, &window,
                         [this](void* analysis) { finished.push_back(analysis); });
        // The maps of this small dataset embed on the CPU: the GPU descents have tests of their
        // own, and on the software rasteriser they take minutes for a few dozen points.
        QObject::connect(&window, &MainWindow::scatterplotAdded, &window, [](void* dock) {
            tsne(static_cast<UI_TsneWidget*>(dock))->backendType = 2;
        });
        window.startDemoAnalysis();
    }

    static std::vector<UI_TsneWidget*> maps_of(const MainWindow& window)
    {
        std::vector<UI_TsneWidget*> out;
        for (UI_DockableWidget* dock : window.viewDocks)
            if (auto* map = qobject_cast<UI_TsneWidget*>(dock))
                out.push_back(map);
        return out;
    }

    static QStringList titles(const std::vector<UI_TsneWidget*>& docks)
    {
        QStringList out;
        for (UI_TsneWidget* dock : docks)
            out << dock->windowTitle();
        return out;
    }

    static WQM_TsneAnalysis* tsne(UI_TsneWidget* dock)
    {
        return static_cast<WQM_TsneAnalysis*>(dock->analysis());
    }

    static bool embedded(UI_TsneWidget* dock)
    {
        const std::vector<float>& c = tsne(dock)->embedding->coordinates;
        return !c.empty() && std::any_of(c.begin(), c.end(), [](float v) { return v != 0.f; });
    }

    QTemporaryDir maps;
    WQM_DataManager* manager = nullptr;
    std::vector<void*> updated, finished;
};

TEST_F(ViewerGLTest, EveryInnerPresetGetsItsPrecomputedMapAndNothingIsComputed)
{
    MainWindow window;
    ScriptedPrompter prompter;
    start(window);

    const std::vector<UI_TsneWidget*> docks = maps_of(window);
    ASSERT_EQ(titles(docks), (QStringList{"Overview", "A", "B"}));
    EXPECT_TRUE(updated.empty());
    EXPECT_EQ(tsne(docks[0])->level, 0);
    EXPECT_EQ(tsne(docks[1])->level, 1);
    EXPECT_EQ(tsne(docks[0])->activeMarkers, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(tsne(docks[1])->activeMarkers, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(tsne(docks[2])->activeMarkers, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(tsne(docks[1])->points.size(), size_t(6 * kCopies));
    // The file's first line, point by point.
    const std::vector<float>& a = tsne(docks[1])->embedding->coordinates;
    ASSERT_EQ(a.size(), size_t(12 * kCopies));
    EXPECT_EQ(a[2], 1.f);
    EXPECT_EQ(a[3], -1.f);
    EXPECT_EQ(a.back(), float(-(6 * kCopies - 1)));

    // Children are tabbed behind their parent on the right; the hierarchy is on the left.
    const QList<QDockWidget*> tabbed = window.tabifiedDockWidgets(docks[0]);
    EXPECT_TRUE(tabbed.contains(docks[1]));
    EXPECT_TRUE(tabbed.contains(docks[2]));
    EXPECT_EQ(window.dockWidgetArea(docks[0]), Qt::RightDockWidgetArea);
    auto* hierarchy = qobject_cast<UI_HierarchyWidget*>(window.viewDocks.back());
    ASSERT_NE(hierarchy, nullptr);
    EXPECT_EQ(hierarchy->windowTitle(), "Hierarchy View");
    EXPECT_EQ(hierarchy->mode(), 2);
    EXPECT_TRUE(hierarchy->whatsThis().startsWith("<b>Submaps</b><br>Left-clicking on a submap"));
    EXPECT_EQ(window.dockWidgetArea(hierarchy), Qt::LeftDockWidgetArea);
    EXPECT_EQ(manager->getDerivedDataExploration("Demo", true)->nodes().size(), 7u);

    // The viewer as the user then sees it.
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_FALSE(window.settingsDock->isVisible());
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(240, 240, 240));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(ViewerGLTest, AMapWithoutItsFileComputesAtOnce)
{
    QFile::remove(maps.filePath("A.map"));
    MainWindow window;
    start(window);
    const std::vector<UI_TsneWidget*> docks = maps_of(window);
    ASSERT_EQ(docks.size(), 3u);
    EXPECT_TRUE(embedded(docks[1]));
    EXPECT_EQ(finished, std::vector<void*>{docks[1]->analysis()});
    for (void* analysis : updated)
        EXPECT_EQ(analysis, docks[1]->analysis());
    EXPECT_TRUE(embedded(docks[0]));
    EXPECT_TRUE(embedded(docks[2]));
}

TEST_F(ViewerGLTest, ASecondStartFindsItsMapsByTheirUniqueNames)
{
    MainWindow window;
    start(window);
    window.startDemoAnalysis();
    const std::vector<UI_TsneWidget*> docks = maps_of(window);
    ASSERT_EQ(titles(docks), (QStringList{"Overview", "A", "B", "Overview(2)", "A(2)", "B(2)"}));
    EXPECT_TRUE(updated.empty());
    for (UI_TsneWidget* dock : docks)
        EXPECT_TRUE(embedded(dock)) << dock->windowTitle().toStdString();
    // Each child beside its own parent, and with its preset's genes.
    EXPECT_TRUE(window.tabifiedDockWidgets(docks[3]).contains(docks[4]));
    EXPECT_EQ(tsne(docks[4])->activeMarkers, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(tsne(docks[4])->parent, tsne(docks[3]));
}

TEST_F(ViewerGLTest, NegativeLevelsAndUnknownNamesDoNothing)
{
    MainWindow window;
    start(window);
    const size_t analyses = window.analyses.size();
    window.CreateDemoAnalysis("Overview", -1);
    window.LoadMaps("Overview", -1);
    window.LoadMap("no such map");
    EXPECT_EQ(window.analyses.size(), analyses);
    EXPECT_TRUE(updated.empty());
}

TEST_F(ViewerGLTest, DrillingIntoAClusterOfTheHierarchyMakesAMapThatComputes)
{
    MainWindow window;
    ScriptedPrompter prompter;
    start(window);

    // As the hierarchy is built: no question, the preset's genes, no computation.
    window.newTsneTriggeredFromCluster(nullptr, "A1", "A clusters", 0, "A", -1);
    std::vector<UI_TsneWidget*> docks = maps_of(window);
    ASSERT_EQ(docks.back()->windowTitle(), "A1");
    EXPECT_EQ(tsne(docks.back())->activeMarkers, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(tsne(docks.back())->level, 2);
    EXPECT_TRUE(updated.empty());

    // The user's drill-down from the hierarchy view computes its map.
    UI_HierarchyWidget* hierarchy = nullptr;
    for (UI_DockableWidget* view : window.viewDocks)
        if (!hierarchy)
            hierarchy = qobject_cast<UI_HierarchyWidget*>(view);
    ASSERT_NE(hierarchy, nullptr);
    hierarchy->js_drillIntoCluster("A1", "A clusters", 0, "A", 1);
    docks = maps_of(window);
    ASSERT_EQ(docks.back()->windowTitle(), "A1(2)");
    EXPECT_EQ(tsne(docks.back())->points.size(), size_t(3 * kCopies));
    EXPECT_TRUE(embedded(docks.back()));
    EXPECT_EQ(finished, std::vector<void*>{docks.back()->analysis()});
    EXPECT_TRUE(window.tabifiedDockWidgets(docks[1]).contains(docks.back()));
    EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(ViewerGLTest, RaisingAViewShowsItsDockAndOptionallyAMarker)
{
    MainWindow window;
    start(window);
    const std::vector<UI_TsneWidget*> docks = maps_of(window);
    ASSERT_EQ(docks.size(), 3u);
    docks[2]->setVisibility(false);
    window.raiseView("B", -1);
    EXPECT_TRUE(docks[2]->visibilityRequested());
    EXPECT_TRUE(docks[2]->isVisible());

    window.raiseView("A", 1);
    EXPECT_TRUE(docks[1]->isVisible());
    EXPECT_EQ(docks[1]->scatterplot()->_currentMarker, 1);
    // An index beyond the markers raises the dock and leaves its colouring.
    window.raiseView("A", 4);
    EXPECT_EQ(docks[1]->scatterplot()->_currentMarker, 1);
    window.raiseView("no such map", 0);
}

// The viewer started on a dataset file that is not the build's stand-in: whatever keeps the
// checker from judging the file, the file opens and stays where it is.
TEST(ViewerStartCheckTest, AFileTheCheckerCannotJudgeOrNeedNotCheckOpens)
{
    QTemporaryDir dir, resources;
    const QString path = datafiles::writeSingleCellHdf5(dir.path(), "HumanMTG.h5", 60, 6);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    const QString marker = dir.filePath("checked");
    auto checker = [&](const char* name, const QByteArray& body) {
        const QString script =
            testsupport::writeFixtureFile(dir, QString::fromLatin1(name), "#!/bin/sh\n" + body);
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    };
    const QString realChecker = Hdf5FileCheck::checkerPath();

    struct Case
    {
        const char* name;
        QString checker;        // empty: the real one
        QByteArray preload;     // LD_PRELOAD of the viewer's environment
        bool standIn;           // the build's catalogue lists the file's digest
        const char* statusNote; // what the status bar says
    };
    const Case cases[] = {
        {"a preloaded library", QString(), "/usr/libexec/coreutils/libstdbuf.so", false, ""},
        {"a checker whose runtime cannot start",
         checker("runtime.sh", "echo '==1==ASan runtime does not come first' >&2; exit 86\n"), "",
         false, "The HDF5 file check is not available (its sanitizer runtime could not start"},
        {"the build's stand-in", checker("refuses.sh", "touch '" + marker.toUtf8() + "'; exit 3\n"),
         "", true, ""},
    };
    const QByteArray preloadBefore = qgetenv("LD_PRELOAD");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hdf5FileCheck::setCheckerPath(c.checker.isEmpty() ? realChecker : c.checker);
        if (!c.preload.isEmpty())
            qputenv("LD_PRELOAD", c.preload);
        const QString catalogue = testsupport::writeFixtureFile(
            dir, "datasets.xml",
            QStringLiteral("<datasets><HumanMTG check=\"%1\">x</HumanMTG></datasets>")
                .arg(c.standIn ? digest : QStringLiteral("0"))
                .toUtf8());
        setBuiltCatalogueFile(catalogue);
        // As main configures it, on a data manager of its own for each start.
        delete WQM_DataManager::instance();
        WQM_DataManager::instance()->resourcePrefix = resources.path() + "/";
        WQM_DataManager::instance()->datasetKind = 1;
        {
            MainWindow window;
            window.dataFilePath = path;
            window.datasetKey = QStringLiteral("HumanMTG");
            // Maps of this small file embed on the CPU (the GPU descents have tests of their own).
            QObject::connect(&window, &MainWindow::scatterplotAdded, &window, [](void* dock) {
                static_cast<WQM_TsneAnalysis*>(static_cast<UI_TsneWidget*>(dock)->analysis())
                    ->backendType = 2;
            });
            ScriptedPrompter prompter;
            window.runViewer();
            if (preloadBefore.isEmpty())
                qunsetenv("LD_PRELOAD");
            else
                qputenv("LD_PRELOAD", preloadBefore);

            EXPECT_TRUE(prompter.asked().empty()) << prompter.asked().front().text.toStdString();
            ASSERT_NE(window.dataManager, nullptr);
            EXPECT_EQ(window.dataManager->files.size(), 1u);
            EXPECT_FALSE(window.analyses.empty());
            const QString note = window.statusBar()->currentMessage();
            if (*c.statusNote)
                EXPECT_TRUE(note.startsWith(QString::fromLatin1(c.statusNote)))
                    << note.toStdString();
            else
                EXPECT_TRUE(note.isEmpty()) << note.toStdString();
        }
        EXPECT_FALSE(QFile::exists(marker));
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
    }
    Hdf5FileCheck::setCheckerPath(realChecker);
    setBuiltCatalogueFile(QString());
    delete WQM_DataManager::instance();
}

} // namespace
