// The views the window opens on request: the file information, the heat maps and the hierarchy
// views.
#include "app/shell/MainWindow.h"

#include "DataFilesFixture.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "app/shell/UI_Interface.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "panels/docks/UI_FileInfoWidget.h"
#include "views/heatmap/UI_ClusterClusterHeatMapWidget.h"
#include "views/heatmap/UI_HeatMapWidget.h"
#include "views/hierarchy/UI_HierarchyWidget.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using ::testing::HasSubstr;

namespace {

// Opens the window's information, heat map and hierarchy docks over a small table of two genes and
// three samples, and checks their state, place and connections. Each test first calls openCsv,
// which queues the file choice and the post-load answer before running the window's own CSV
// command. The view commands then fill fileInfoDock or viewDocks, which the tests inspect.
// TearDown destroys the window and its pending deletions before it deletes the shared data
// manager.
const char* const kGenesBySample = "gene_id\\sample_id,s1,s2,s3\n"
                                   "g1,1,2,3\n"
                                   "g2,4,5,6\n";

class MainWindowViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but not TearDown, where resetting the still
        // empty window pointer does no harm.
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete WQM_DataManager::instance();
    }
    // Can be called again in one test: it rewrites the same file and loads it anew. A failed
    // ASSERT leaves only this method, not the test that called it.
    void openCsv()
    {
        datafiles::chooseFiles(prompter,
                               {testsupport::writeFixtureFile(dir, "data.csv", kGenesBySample)});
        datafiles::answerPostLoad(prompter, QStringLiteral("OK"));
        window->openFileCSV();
        ASSERT_NE(window->dataManager, nullptr);
    }
    // Reads the header of the manager the window holds at the time of the call, so it needs a
    // loaded file and follows a later load.
    QString summary() const
    {
        QString text;
        window->dataManager->header()->summary(text);
        return text;
    }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowViewsTest, TheFileInformationDockIsMadeOnceAndShownAndHiddenInTurn)
{
    openCsv();
    ::testing::internal::CaptureStdout();
    window->fileInfoViewTriggered();
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("File Information added\n"));
    UI_FileInfoWidget* dock = window->fileInfoDock;
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), "File Information");
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(dock->visibilityRequested());
    EXPECT_FALSE(dock->isHidden());
    EXPECT_TRUE(dock->textBrowser()->isReadOnly());
    EXPECT_EQ(dock->textBrowser()->toPlainText(), summary());
    // The information dock is held in its own member and is not counted among the view docks.
    EXPECT_TRUE(window->viewDocks.empty());

    // The second trigger reuses the dock and hides it; the third, after the reload, shows it
    // again.
    window->fileInfoViewTriggered();
    EXPECT_EQ(window->fileInfoDock, dock);
    EXPECT_TRUE(dock->isHidden());

    // A new load keeps the hidden dock's text up to date.
    dock->textBrowser()->clear();
    // The same CSV gives the same summary, so stale text would pass unnoticed. With the browser
    // emptied first, only a refresh can bring the text back.
    openCsv();
    window->fileInfoViewTriggered();
    EXPECT_FALSE(dock->isHidden());
    EXPECT_EQ(dock->textBrowser()->toPlainText(), summary());
}

TEST_F(MainWindowViewsTest, EachHeatMapCommandOpensANewViewThatFollowsTheHub)
{
    openCsv();
    window->heatMapViewTriggered();
    window->heatMapViewTriggered();
    window->heatMapViewClusterClusterTriggered();
    ASSERT_EQ(window->viewDocks.size(), 3u);
    auto* first = qobject_cast<UI_HeatMapWidget*>(window->viewDocks[0]);
    auto* second = qobject_cast<UI_HeatMapWidget*>(window->viewDocks[1]);
    auto* clusters = qobject_cast<UI_ClusterClusterHeatMapWidget*>(window->viewDocks[2]);
    // qobject_cast gives null for a wrong type, so this also proves that the docks are listed in
    // the order of the commands.
    ASSERT_TRUE(first && second && clusters);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->windowTitle(), "HeatMap View");
    EXPECT_EQ(clusters->windowTitle(), "HeatMap CC View");
    for (UI_DockableWidget* dock : window->viewDocks) {
        EXPECT_TRUE(dock->visibilityRequested());
        // The window itself is never shown in this fixture, so isVisible would be false for a
        // docked widget; isHidden reports the dock's own state.
        EXPECT_FALSE(dock->isHidden());
        EXPECT_EQ(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    }
    UI_Interface* hub = window->hub;
    // A successful disconnect proves that the connection was there, and uses it up. Each of the
    // three docks is probed for a different signal.
    EXPECT_TRUE(QObject::disconnect(hub, &UI_Interface::dataRefreshedSignal, first,
                                    &UI_HeatMapWidget::dataRefreshed));
    EXPECT_TRUE(QObject::disconnect(hub, &UI_Interface::selectionRefreshedSignal, second,
                                    &UI_HeatMapWidget::selectionRefreshed));
    EXPECT_TRUE(QObject::disconnect(hub, &UI_Interface::highlightRefreshedSignal, clusters,
                                    &UI_ClusterClusterHeatMapWidget::highlightRefreshed));
    // A null slot matches every connection from this signal to the dock, so false means there is
    // none at all.
    EXPECT_FALSE(QObject::disconnect(hub, &UI_Interface::metaDataUpdatedSignal, first, nullptr));
}

TEST_F(MainWindowViewsTest, HierarchyCommandsOpenTheirPageBesideTheMapsQuietly)
{
    openCsv();
    ::testing::internal::CaptureStdout();
    window->sunburstTriggered();
    window->hierarchyViewTriggered();
    window->icicleTriggered();
    window->hierarchyViewTriggered(1);
    // Here the output must lack the " added" message that the file information command prints.
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find(" added"), std::string::npos);
    ASSERT_EQ(window->viewDocks.size(), 4u);
    // Expected modes in the order of the calls: sunburst and the hierarchy command without an
    // argument give 0, icicle and the hierarchy command with 1 give 1.
    const int modes[] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        auto* view = qobject_cast<UI_HierarchyWidget*>(window->viewDocks[i]);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->mode(), modes[i]);
        EXPECT_EQ(view->windowTitle(), "Hierarchy View");
        EXPECT_TRUE(view->visibilityRequested());
        EXPECT_EQ(window->dockWidgetArea(view), Qt::RightDockWidgetArea);
    }
    // The loop has already asserted the type of each dock, so a static cast is enough.
    auto* view = static_cast<UI_HierarchyWidget*>(window->viewDocks[0]);
    EXPECT_TRUE(QObject::disconnect(window->hub, &UI_Interface::dataRefreshedSignal, view,
                                    &UI_HierarchyWidget::dataRefreshed));
    // These two connections run from the view to the window, not from the hub to the view.
    EXPECT_TRUE(QObject::disconnect(view, &UI_HierarchyWidget::drillIntoCluster, window.get(),
                                    &MainWindow::newAnalysisTriggeredFromCluster));
    EXPECT_TRUE(QObject::disconnect(view, &UI_HierarchyWidget::raiseView, window.get(),
                                    &MainWindow::raiseView));
    // The selected-items panel is left as it was.
    EXPECT_TRUE(window->selectedItemsDock->isHidden());
}

} // namespace
