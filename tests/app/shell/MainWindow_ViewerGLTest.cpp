// The built-in viewer's map hierarchy on a small dataset: one map per inner preset, tabbed behind
// its parent, loaded from its ".map" file or, without one, computed; the "Hierarchy View".
#include "app/shell/MainWindow.h"

#include "ControlLayoutCheck.h"
#include "DataFilesFixture.h"
#include "DemoHierarchyFixture.h"
#include "DerivedDataFixture.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "app/datasets/DatasetDownload.h"
#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/progress/ProgressReporter.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/hierarchy/UI_HierarchyWidget.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/map/UI_TsneWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <gtest/gtest.h>

namespace {

class ViewerGLTest : public derivedfixture::DataManagerTest
{
protected:
    static constexpr int kCopies = 10;

    void SetUp() override
    {
        ASSERT_TRUE(maps.isValid());
        testsupport::writeFixtureFile(maps, "Overview.map", demofixture::mapText(12 * kCopies));
        testsupport::writeFixtureFile(maps, "A.map", demofixture::mapText(6 * kCopies));
        testsupport::writeFixtureFile(maps, "B.map", demofixture::mapText(4 * kCopies));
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
    // The sunburst ends up with the maps' thumbnails.
    QWebFrame* page = hierarchy->webView()->page()->mainFrame();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return page
                ->evaluateJavaScript(
                    "typeof data !== 'undefined' && data !== null && "
                    "data.image[0].length > 0 && data.children[0].image[0].length > 0")
                .toBool();
        },
        20000));
    // Changes after the start reach the page at once.
    manager->getDerivedDataExploration("Demo", true)->addNode("Later", {}, "Overview", true);
    EXPECT_TRUE(
        page->evaluateJavaScript("data.children.some(function (c) { return c.name === 'Later'; })")
            .toBool());

    // The viewer as the user then sees it.
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_FALSE(window.settingsDock->isVisible());
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(240, 240, 240));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(prompter.asked().empty());
}

// From the dataset's load to the ready window the status bar says what is being prepared, map by
// map, and its bar only moves forward; the ready window has no progress bar left.
TEST_F(ViewerGLTest, TheStatusBarShowsWhatIsBeingPrepared)
{
    MainWindow window;
    ScriptedPrompter prompter;
    QStringList shown;
    int lastValue = -1;
    bool forward = true;
    const auto record = [&] {
        const QList<QProgressBar*> bars = window.findChildren<QProgressBar*>();
        if (bars.size() != 1)
            return;
        const QString text = bars.front()->format();
        if (shown.isEmpty() || shown.back() != text)
            shown << text;
        forward = forward && bars.front()->value() >= lastValue;
        lastValue = bars.front()->value();
    };
    QObject::connect(&window, &MainWindow::scatterplotAdded, &window, record);
    QObject::connect(window.hub, &UI_Interface::dataRefreshedSignal, &window, record);
    start(window);

    EXPECT_EQ(shown, (QStringList{"Preparing the map hierarchy", "Creating the maps",
                                  "Preparing map Overview (1 of 3)", "Preparing map A (2 of 3)",
                                  "Preparing map B (3 of 3)"}));
    EXPECT_TRUE(forward);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QProgressBar*>().isEmpty());
    EXPECT_TRUE(ProgressReporter::instance()->isIdle());
    EXPECT_EQ(ProgressReporter::instance()->statusBar, nullptr);
}

// The hierarchy built from inside another run's event processing: the reporter refuses its run,
// and that other run keeps its bar, counts on and finishes when it ends.
TEST_F(ViewerGLTest, AStartInsideAnotherRunLeavesThatRunItsBarAndItsEnd)
{
    ProgressReporter* reporter = ProgressReporter::instance();
    QProgressBar outerBar;
    reporter->statusBar = &outerBar;
    ASSERT_TRUE(reporter->start(2, QStringLiteral("Outer ")));
    {
        MainWindow window;
        ScriptedPrompter prompter;
        start(window);
        EXPECT_EQ(maps_of(window).size(), 3u);
        EXPECT_FALSE(reporter->isIdle());
        EXPECT_EQ(reporter->statusBar, &outerBar);
    }
    reporter->setItemDone(0);
    EXPECT_EQ(outerBar.value(), 500);
    reporter->finish();
    EXPECT_TRUE(reporter->isIdle());
    reporter->statusBar = nullptr;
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

// The map's panel in the start-up layout as a user meets it, at two window sizes and with the
// map dock beside the hierarchy view as wide as the layout makes it and at most 530, 480 and 240
// pixels wide (the built-in datasets' hierarchy leaves the map about 480 pixels of a 1600-pixel
// window and 240 of a 1366-pixel one).
TEST_F(ViewerGLTest, TheMapPanelWorksInTheStartUpLayoutAtEveryWindowSize)
{
    for (const QSize size : {QSize(1366, 768), QSize(1600, 1000)}) {
        for (const int dockWidth : {0, 530, 480, 240}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                         ", dock " + std::to_string(dockWidth));
            ScriptedPrompter prompter;
            MainWindow window;
            start(window);
            window.resize(size);
            const std::vector<UI_TsneWidget*> docks = maps_of(window);
            ASSERT_FALSE(docks.empty());
            // As a user drags the separator: the hierarchy view takes what the map dock gives.
            if (dockWidth > 0)
                docks[0]->setMaximumWidth(dockWidth);
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
            UI_ScatterplotWidget* map = docks[0]->scatterplot();
            map->grabFramebuffer();
            if (dockWidth > 0) {
                EXPECT_LE(docks[0]->width(), dockWidth);
            }
            UI_TsneSettingsSliderWidget* panel = map->_settingsPanel;
            ASSERT_TRUE(panel->isVisible());

            // Every control shows whole, at its size, over none of the others.
            const QRect shown =
                QRect(QPoint(), panel->size()).intersected(map->rect().translated(-panel->pos()));
            const std::vector<QWidget*> controls = layoutcheck::controlsOf(panel);
            EXPECT_GE(controls.size(), 12u);
            const QStringList problems = layoutcheck::problems(panel, controls, shown);
            EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();

            // A click on the panel between its controls stays on the panel.
            QTest::keyClick(map, Qt::Key_A, Qt::ControlModifier);
            const std::vector<PointRef> selected = manager->getSelection(0)->points;
            ASSERT_EQ(selected.size(), tsne(docks[0])->points.size());
            const QPoint background = layoutcheck::backgroundPoint(panel, controls, shown);
            ASSERT_FALSE(background.isNull());
            QWidget* under = panel->childAt(background) ? panel->childAt(background) : panel;
            QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier,
                              under->mapFrom(panel, background));
            EXPECT_EQ(manager->getSelection(0)->points, selected);
            EXPECT_EQ(map->_renderer->_selections[0].size(), selected.size());

            // The camera button is on top where it shows and asks where to save the picture.
            const QPoint camera = panel->cameraButton->geometry().center();
            ASSERT_EQ(panel->childAt(camera), panel->cameraButton);
            prompter.answerCancel();
            QTest::mouseClick(panel->cameraButton, Qt::LeftButton);
            ASSERT_EQ(prompter.asked().size(), 1u);
            EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::SaveFileName);
            EXPECT_EQ(prompter.asked()[0].title, "Save Screenshot");
            EXPECT_EQ(manager->getSelection(0)->points, selected);
        }
    }
}

// A single-species file in a dataset's place: no presets, no precomputed map. The Overview map
// is computed and draws its points, in their plain colour and by a gene.
TEST_F(ViewerGLTest, AComputedMapWithoutPresetsDrawsItsPoints)
{
    QTemporaryDir empty;
    manager = demofixture::loadDemoDataset(empty.path() + "/", kCopies, false);
    MainWindow window;
    ScriptedPrompter prompter;
    start(window);
    const std::vector<UI_TsneWidget*> docks = maps_of(window);
    ASSERT_EQ(titles(docks), QStringList{"Overview"});
    ASSERT_TRUE(embedded(docks[0]));
    EXPECT_EQ(finished, std::vector<void*>{docks[0]->analysis()});
    UI_ScatterplotWidget* map = docks[0]->scatterplot();
    window.resize(1600, 1000);
    docks[0]->setMinimumWidth(480);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    ASSERT_GE(map->width(), 400);

    // Pixels that differ from the background, which the map's corner shows.
    const auto drawn = [map] {
        const QImage frame = map->grabFramebuffer();
        const QRgb background = frame.pixel(0, 0);
        int pixels = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                pixels += frame.pixel(x, y) != background ? 1 : 0;
        return pixels;
    };
    EXPECT_GT(drawn(), 12 * kCopies);
    map->setMarker(2);
    EXPECT_GT(drawn(), 12 * kCopies);
    map->setMarker(-1);
    EXPECT_GT(drawn(), 12 * kCopies);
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
