// Closing the main window while a map computes: the viewer of the small built-in dataset, its
// Overview restarted with the map's restart button and the window closed during the run.
#include "app/shell/MainWindow.h"

#include "DemoHierarchyFixture.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/progress/ProgressReporter.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/map/UI_TsneWidget.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

class MainWindowGLTest : public ::testing::Test
{
protected:
    static constexpr int kCopies = 10;

    void TearDown() override
    {
        // The close raised the process-wide cancel flag.
        ProgressReporter::instance()->setCanceling(false);
        delete WQM_DataManager::instance();
    }

    // The window of the small built-in dataset, with the maps named in `withMaps` in its
    // resources, before the start of its hierarchy. Its maps embed on the CPU (the GPU descents
    // take minutes per map on the software rasteriser) for `iterations`, when given.
    std::unique_ptr<MainWindow>
    showWindow(std::initializer_list<std::pair<const char*, int>> withMaps, int iterations = 0)
    {
        EXPECT_TRUE(m_maps.isValid());
        for (const auto& [name, cells] : withMaps)
            testsupport::writeFixtureFile(m_maps, QString::fromLatin1(name) + ".map",
                                          demofixture::mapText(cells * kCopies));
        WQM_DataManager* manager = demofixture::loadDemoDataset(m_maps.path() + "/", kCopies);
        auto window = std::make_unique<MainWindow>();
        window->show();
        window->dataManager = manager;
        manager->callback = UI_Interface::callback(window->hub);
        manager->getDerivedDataExploration(QStringLiteral("Demo"), true)
            ->addNode("Overview", {}, std::string(), true);
        QObject::connect(
            window.get(), &MainWindow::scatterplotAdded, window.get(), [iterations](void* dock) {
                auto* tsne =
                    static_cast<WQM_TsneAnalysis*>(static_cast<UI_TsneWidget*>(dock)->analysis());
                tsne->backendType = 2;
                if (iterations > 0)
                    tsne->iterations = iterations;
            });
        return window;
    }

private:
    QTemporaryDir m_maps;
};

TEST_F(MainWindowGLTest, ClosingDuringARestartOfTheOverviewEndsTheRunAtOnce)
{
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window = showWindow({{"Overview", 12}, {"A", 6}, {"B", 4}});
    window->startDemoAnalysis();

    UI_TsneWidget* overview = nullptr;
    for (UI_DockableWidget* dock : window->viewDocks)
        if (dock->windowTitle() == "Overview")
            overview = qobject_cast<UI_TsneWidget*>(dock);
    ASSERT_NE(overview, nullptr);
    auto* tsne = static_cast<WQM_TsneAnalysis*>(overview->analysis());
    // Far more iterations than the test could wait for: only the close can end this run.
    tsne->iterations = 100000000;
    QPushButton* restart = overview->scatterplot()->_settingsPanel->restartButton;
    ASSERT_NE(restart, nullptr);
    ASSERT_TRUE(restart->isEnabled());

    // Close while the run announces its progress; count what it announces afterwards.
    constexpr qint64 kBoundMs = 5000;
    QElapsedTimer sinceClose;
    int updatesBeforeClose = 0, updatesAfterClose = 0;
    QObject::connect(window->hub, &UI_Interface::analysisUpdatedSignal, window.get(),
                     [&](void* analysis) {
                         if (analysis != tsne)
                             return;
                         if (!sinceClose.isValid()) {
                             if (++updatesBeforeClose == 3) {
                                 sinceClose.start();
                                 window->close();
                             }
                             return;
                         }
                         ++updatesAfterClose;
                         // Without the stop the run would last for hours: end the test instead.
                         if (sinceClose.elapsed() > 6 * kBoundMs)
                             tsne->running = false;
                     });

    QTest::mousePress(restart, Qt::LeftButton);
    // The press returns once the run's loop has; the window then goes as the application would.
    ASSERT_TRUE(sinceClose.isValid()) << "the restart never announced its progress";
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(tsne->running);
    EXPECT_FALSE(tsne->isBusy());
    EXPECT_EQ(updatesAfterClose, 0);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 ended = sinceClose.elapsed();
    std::printf("from the close to the window's end: %lld ms\n", static_cast<long long>(ended));
    EXPECT_LT(ended, kBoundMs);
    EXPECT_TRUE(prompter.asked().empty());
}

} // namespace

TEST_F(MainWindowGLTest, ClosingWhileTheHierarchyComputesAMapStartsNoFurtherMap)
{
    ScriptedPrompter prompter;
    // Only the Overview has its map: A and B are computed one after the other at the start, for
    // far more iterations than the test could wait for: only the close can end a run.
    std::unique_ptr<MainWindow> window = showWindow({{"Overview", 12}}, 100000000);
    std::vector<void*> initialized;
    int updatesAfterClose = 0;
    bool closed = false;
    QObject::connect(window->hub, &UI_Interface::analysisInitializedSignal, window.get(),
                     [&](void* analysis) { initialized.push_back(analysis); });
    QObject::connect(window->hub, &UI_Interface::analysisUpdatedSignal, window.get(),
                     [&](void* analysis) {
                         if (closed) {
                             // Without the stop the run would last for hours.
                             if (++updatesAfterClose > 1000)
                                 static_cast<WQM_TsneAnalysis*>(analysis)->running = false;
                             return;
                         }
                         closed = true;
                         window->close();
                     });

    window->startDemoAnalysis();
    ASSERT_TRUE(closed) << "no map was computed";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(updatesAfterClose, 0);
    // The map being computed when the window closed, and no other.
    EXPECT_EQ(initialized.size(), 1u);
}
