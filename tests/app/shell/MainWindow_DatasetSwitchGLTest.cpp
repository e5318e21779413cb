// Switching datasets while the viewer runs, on the stand-ins the build writes: from one
// single-species dataset to another and on to the species comparison. Every view of the dataset
// shown before is gone, and the window's title names the dataset shown.
#include "app/shell/MainWindow.h"

#include "DemoHierarchyFixture.h"
#include "ScriptedPrompter.h"
#include "StandInFixture.h"
#include "app/datasets/BuiltInDatasets.h"
#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_Analysis.h"
#include "panels/docks/UI_DockableWidget.h"
#include "panels/selection/UI_SelectedItemsWidget.h"
#include "views/plot/UI_2DMarkerPlotWidget.h"

#include <QFile>
#include <QInputDialog>
#include <QPointer>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The three names are compared as whole strings, both with the chooser's entries and with the
// window title after "Veltrano Viewer: ", so a changed entry has to be changed here as well.
const char* const kMtg = "Human Middle Temporal Gyrus (MTG)";
const char* const kVisp = "Mouse Primary Visual Cortex (VISp) & Anterior Lateral Motor Area (ALM)";
const char* const kSubset = "Comparison between Human, Marmoset and Mouse Subset";

class DatasetSwitchGLTest : public ::testing::Test
{
protected:
    // A failed ASSERT in here skips the test body, while TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(QResource::registerResource(standins::folder() + "/VeltranoDatasets.rcc"));
        // One file for each single-species dataset and three for the comparison, which is why the
        // tests expect files.size() to be 1 after kVisp and 3 after kSubset.
        const QStringList names = {"HumanMTG.h5", "MouseVISpALM.h5", "Human-Subset.h5",
                                   "Marmoset-Subset.h5", "Mouse-Subset.h5"};
        for (const QString& name : names)
            ASSERT_TRUE(QFile::exists(standins::folder() + "/" + name))
                << "the build writes " << name.toStdString();
        ASSERT_TRUE(standins::placeBesideExecutable(names));
        settingsInstance()->setValue("askedToDeleteOldDataFiles", true);
    }

    void TearDown() override
    {
        QResource::unregisterResource(standins::folder() + "/VeltranoDatasets.rcc");
        // The windows are locals of the test bodies, so they are destroyed before the manager is
        // deleted here.
        delete WQM_DataManager::instance();
    }

    // Chooses `name` in the switch's dialog, checking the dialog on the way.
    void choose(MainWindow& window, const QString& name)
    {
        // The answer is queued before startViewer() opens the dialog. The lambda takes its own
        // copy of the name, so it does not depend on the caller's string when it runs later.
        prompter.answerDialog([name](QDialog& dialog) {
            // The cast is unchecked: the next dialog to appear after this call must be the
            // QInputDialog of the dataset chooser.
            auto& input = static_cast<QInputDialog&>(dialog);
            EXPECT_EQ(input.windowTitle(), "Veltrano Viewer");
            EXPECT_EQ(input.labelText(), "Please select a dataset:");
            EXPECT_TRUE(input.testOption(QInputDialog::UseListViewForComboBoxItems));
            EXPECT_EQ(input.comboBoxItems().size(), 6);
            EXPECT_TRUE(input.comboBoxItems().contains(name));
            input.setTextValue(name);
            return int(QDialog::Accepted);
        });
        window.startViewer();
    }

    // Snapshots the docks and the selection panel. A QPointer turns null when its object is
    // destroyed, so the list can be asked after a switch without touching freed memory.
    static std::vector<QPointer<QObject>> viewsOf(const MainWindow& window)
    {
        std::vector<QPointer<QObject>> views;
        for (UI_DockableWidget* dock : window.viewDocks)
            views.emplace_back(dock);
        views.emplace_back(window.selectedItemsPanel);
        return views;
    }

    // Each view that still exists adds 1. For the comparison, three docks and the panel make four
    // entries: 4 while it is shown, 0 once another dataset has replaced it.
    static int alive(const std::vector<QPointer<QObject>>& views)
    {
        int count = 0;
        for (const QPointer<QObject>& view : views)
            count += !view.isNull();
        return count;
    }

    // As a fixture member it outlives the window of each test, which may ask it for an answer at
    // any time.
    ScriptedPrompter prompter;
};

TEST_F(DatasetSwitchGLTest, EachSwitchTakesTheShownDatasetDownAndTitlesTheWindow)
{
    MainWindow window;
    window.show();

    choose(window, kMtg);
    EXPECT_EQ(window.windowTitle(), QString("Veltrano Viewer: ") + kMtg);
    ASSERT_FALSE(window.viewDocks.empty());
    ASSERT_NE(window.dataManager, nullptr);
    EXPECT_EQ(window.dataManager->resourcePrefix, ":/DemoData/");
    const std::vector<QPointer<QObject>> mtgViews = viewsOf(window);
    // Kept for the end of the test, where returning to this dataset must give the same number of
    // analyses, with none left over from the datasets between.
    const size_t mtgAnalyses = window.analyses.size();
    ASSERT_GT(mtgAnalyses, 0u);

    choose(window, kVisp);
    EXPECT_EQ(window.windowTitle(), QString("Veltrano Viewer: ") + kVisp);
    // The test processes no events of its own between choose() and this check, so the old views
    // have to be gone by the time startViewer() returns.
    EXPECT_EQ(alive(mtgViews), 0);
    ASSERT_FALSE(window.viewDocks.empty());
    ASSERT_NE(window.dataManager, nullptr);
    EXPECT_EQ(window.dataManager->resourcePrefix, ":/MouseData/");
    EXPECT_EQ(window.dataManager->files.size(), 1u);
    const std::vector<QPointer<QObject>> vispViews = viewsOf(window);

    choose(window, kSubset);
    EXPECT_EQ(window.windowTitle(), QString("Veltrano Viewer: ") + kSubset);
    EXPECT_EQ(alive(vispViews), 0);
    ASSERT_NE(window.dataManager, nullptr);
    EXPECT_EQ(window.dataManager->datasetType(), 2);
    EXPECT_EQ(window.dataManager->files.size(), 3u);
    ASSERT_EQ(window.viewDocks.size(), 3u);
    // The cast gives null for a dock of another class, so this proves that all three docks are
    // marker plots.
    for (UI_DockableWidget* dock : window.viewDocks)
        EXPECT_NE(qobject_cast<UI_2DMarkerPlotWidget*>(dock), nullptr);
    EXPECT_EQ(window.analyses.size(), 3u);

    // Closing the chooser changes nothing.
    const std::vector<QPointer<QObject>> comparisonViews = viewsOf(window);
    // With the dialog cancelled, the same four view objects must survive, not merely equal
    // replacements, which the QPointers can tell apart.
    prompter.answerCancel();
    window.startViewer();
    EXPECT_EQ(alive(comparisonViews), int(comparisonViews.size()));
    EXPECT_EQ(window.windowTitle(), QString("Veltrano Viewer: ") + kSubset);

    // And back to a single species: the comparison's own docks go too.
    choose(window, kMtg);
    EXPECT_EQ(alive(comparisonViews), 0);
    ASSERT_NE(window.dataManager, nullptr);
    EXPECT_EQ(window.dataManager->datasetType(), 1);
    // Searches the whole child tree of the window, so it also finds a plot that has left viewDocks
    // but is still parented to the window.
    EXPECT_EQ(window.findChildren<UI_2DMarkerPlotWidget*>().size(), 0);
    EXPECT_EQ(window.analyses.size(), mtgAnalyses);
    // An answer still queued would mean that one of the five startViewer() calls never opened its
    // dialog.
    EXPECT_EQ(prompter.pendingAnswers(), 0u);
}

TEST_F(DatasetSwitchGLTest, ASwitchAskedForWhileAMapComputesWaitsUntilItsLoopHasReturned)
{
    // Without ".map" files every map of the small built-in dataset computes at once.
    QTemporaryDir noMaps;
    // The folder is empty and is declared before the window, so it exists until the window is
    // gone. The slash is added because QTemporaryDir::path() ends without one.
    WQM_DataManager* manager = demofixture::loadDemoDataset(noMaps.path() + "/", 10);
    MainWindow window;
    window.show();
    window.dataManager = manager;
    // The manager is created before the window here, so it is tied to the window's hub by hand.
    manager->callback = UI_Interface::callback(window.hub);
    manager->getDerivedDataExploration(QStringLiteral("Demo"), true)
        ->addNode("Overview", {}, std::string(), true);

    bool asked = false;
    std::vector<QPointer<QObject>> demoViews;
    QObject::connect(window.hub, &UI_Interface::analysisUpdatedSignal, &window, [&](void*) {
        // Updates can repeat, but only the first may ask for the switch. The flag is set before
        // choose(), so an update arriving while the dialog is open returns at once.
        if (asked)
            return;
        asked = true;
        demoViews = viewsOf(window);
        const int before = alive(demoViews);
        // A failed ASSERT leaves only this lambda, not the test.
        ASSERT_GT(before, 0);
        choose(window, kSubset);
        // The running map and its dock stay until its loop has returned.
        EXPECT_EQ(alive(demoViews), before);
    });
    window.startDemoAnalysis();
    // Proves that an update arrived before startDemoAnalysis() returned, so the request really
    // came during the computation.
    ASSERT_TRUE(asked);
    // Runs the event loop until the title changes, for at most 120000 ms (two minutes). The title
    // serves as the sign that the postponed switch has happened, and the checks below depend on
    // it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.windowTitle() == QString("Veltrano Viewer: ") + kSubset; }, 120000));
    EXPECT_EQ(alive(demoViews), 0);
    EXPECT_EQ(window.viewDocks.size(), 3u);
    ASSERT_NE(window.dataManager, nullptr);
    EXPECT_EQ(window.dataManager->files.size(), 3u);
}

} // namespace
