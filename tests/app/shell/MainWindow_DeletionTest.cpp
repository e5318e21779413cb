// Deleting analyses: a running one goes when its loop has ended, and its settings page and docks
// go with it.
#include "app/shell/MainWindow.h"

#include "DemoHierarchyFixture.h"
#include "DerivedDataFixture.h"
#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "panels/settings/UI_TsneSettingsWidget.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

using DeletionTest = derivedfixture::DataManagerTest;

// An analysis with its dock and settings page, registered with the window as the creating
// commands do.
WQM_TsneAnalysis* addAnalysis(MainWindow& window, const char* name, UI_DockableWidget** dock,
                              UI_TsneSettingsWidget** page)
{
    auto* analysis = new WQM_TsneAnalysis(nullptr, 2);
    // The analysis, the dock's title and the tab share one name, and that name is what the tests
    // later pass to ask for the removal.
    analysis->initialize(UI_Interface::callback(window.hub), name);
    *dock = new UI_DockableWidget(&window);
    (*dock)->setWindowTitle(QString::fromLatin1(name));
    *page = new UI_TsneSettingsWidget(&window, analysis, UI_Interface::callback(window.hub));
    window.settingsDock->addTab(*page, QString::fromLatin1(name));
    // All three lists grow together, so an analysis, its dock and its page sit at the same
    // position, as the first pair does at index 0.
    window.analyses.push_back(analysis);
    window.viewDocks.push_back(*dock);
    window.settingsPanels.push_back(*page);
    return analysis;
}

TEST_F(DeletionTest, ASettingsPageGoesWithItsAnalysisAndTheDockHearsNothingMore)
{
    WQM_DataManager* manager = demofixture::loadDemoDataset();
    MainWindow window;
    window.dataManager = manager;
    UI_DockableWidget *keptDock, *goneDock;
    UI_TsneSettingsWidget *keptPage, *gonePage;
    addAnalysis(window, "kept", &keptDock, &keptPage);
    addAnalysis(window, "gone", &goneDock, &gonePage);
    // Taken before the removal, because the raw pointers can't be asked afterwards whether their
    // objects still exist.
    QPointer<QWidget> dock(goneDock), page(gonePage);
    int heard = 0;
    // The dock is the receiver of this connection, so the counter rises only while the dock is
    // still connected to the hub.
    QObject::connect(window.hub, &UI_Interface::dataRefreshedSignal, goneDock,
                     [&](void*) { ++heard; });

    const QStringList names{"gone"};
    window.removeAnalyses(&names);
    EXPECT_EQ(window.settingsPanels, std::vector<UI_SettingsWidget*>{keptPage});
    ASSERT_NE(window.settingsDock->tabWidget(), nullptr);
    EXPECT_EQ(window.settingsDock->tabWidget()->count(), 1);
    EXPECT_EQ(window.settingsDock->tabWidget()->tabText(0), "kept");
    UI_Interface::callback(window.hub)->dataRefreshed(manager);
    // Checked before the deferred deletions are forced below: the dock must be cut off from the
    // hub by the removal itself, even if the object still exists at this point.
    EXPECT_EQ(heard, 0);
    // No event loop runs in this test, so deletions requested with deleteLater() are carried out
    // only by this call. The null receiver covers all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dock.isNull());
    EXPECT_TRUE(page.isNull());
}

TEST_F(DeletionTest, ARunningAnalysisStopsAndGoesWhenItsLoopHasEnded)
{
    WQM_DataManager* manager = demofixture::loadDemoDataset();
    MainWindow window;
    window.dataManager = manager;
    manager->callback = UI_Interface::callback(window.hub);
    UI_DockableWidget* dock;
    UI_TsneSettingsWidget* page;
    WQM_TsneAnalysis* analysis = addAnalysis(window, "running", &dock, &page);
    QPointer<QWidget> watchedDock(dock);
    // The steps build on each other: markers and input points first, then the joint probabilities,
    // then the gradient descent, and only then embed().
    analysis->setActiveMarkers({0, 1, 2, 3});
    analysis->setInputSelection(manager->getDerivedDataPoints(QStringLiteral("Overview"), true));
    // Far more than the two updates the test lets through, so the loop ends because of the request
    // and not because it has run out of iterations.
    analysis->iterations = 1000;
    ASSERT_TRUE(analysis->computeJointProbabilities());
    ASSERT_TRUE(analysis->initializeGradientDescent());

    // The request arrives while the loop runs, as a user's would through the update slot.
    int updates = 0;
    // Passed on by pointer from inside the loop, so the list has to live until embed() has
    // returned.
    const QStringList names{"running"};
    QObject::connect(window.hub, &UI_Interface::analysisUpdatedSignal, &window, [&](void*) {
        // The first update passes and the second asks for the removal. Comparing with exactly 2
        // keeps a later update from asking again.
        if (++updates == 2)
            UI_Interface::callback(window.hub)->analysesRemoved(&names);
    });
    int finished = 0;
    QObject::connect(window.hub, &UI_Interface::analysisFinishedSignal, &window,
                     [&](void*) { ++finished; });
    analysis->embed();
    // A count of 3 or more would mean that the loop went on reporting after the request.
    EXPECT_EQ(updates, 2);
    // A removed analysis must end without announcing that it finished.
    EXPECT_EQ(finished, 0);
    // The test no longer uses its analysis pointer from here on, since the removal may already
    // have destroyed the object.
    EXPECT_TRUE(window.analyses.empty());
    EXPECT_TRUE(window.viewDocks.empty());
    EXPECT_TRUE(window.settingsPanels.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(watchedDock.isNull());
}

} // namespace
