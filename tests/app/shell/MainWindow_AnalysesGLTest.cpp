// Maps the user creates: a named analysis with its map dock and settings page, a map of one
// cluster of a user's map, a map on the current selection.
#include "app/shell/MainWindow.h"

#include "DemoHierarchyFixture.h"
#include "DerivedDataFixture.h"
#include "ScriptedPrompter.h"
#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/tsne/TsneEmbedding.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "panels/markers/UI_MarkerSelectionListWidget.h"
#include "panels/settings/UI_TsneSettingsWidget.h"
#include "views/map/UI_TsneWidget.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Wires a window to a small demo dataset and answers its prompts from a script. The tests queue an
// answer first and then call the command, because the prompt is asked and answered inside that
// call.
class AnalysesGLTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        // The window, the manager and the hub are connected by hand, in place of a file-open
        // command. The callback is what carries the manager's announcements to the hub.
        manager = demofixture::loadDemoDataset(QString(), 10);
        window.dataManager = manager;
        manager->callback = UI_Interface::callback(window.hub);
        // The maps of this small dataset embed on the CPU: the GPU descents have tests of their
        // own, and on the software rasteriser they take minutes for a few dozen points.
        QObject::connect(&window, &MainWindow::scatterplotAdded, &window, [](void* dock) {
            // A cast from void* checks nothing, so this holds only as long as the signal carries
            // UI_TsneWidget pointers.
            static_cast<WQM_TsneAnalysis*>(static_cast<UI_TsneWidget*>(dock)->analysis())
                ->backendType = 2;
        });
        // The window is really shown, so that isVisible() can be true for its docks.
        window.show();
    }

    // Returns the first dock with the title. The result is null when no dock bears it and also
    // when the dock is not a t-SNE map.
    UI_TsneWidget* dock(const QString& title) const
    {
        for (UI_DockableWidget* candidate : window.viewDocks)
            if (candidate->windowTitle() == title)
                return qobject_cast<UI_TsneWidget*>(candidate);
        return nullptr;
    }

    // The cast is unchecked and relies on a UI_TsneWidget holding a t-SNE analysis.
    WQM_TsneAnalysis* analysis(const QString& title) const
    {
        UI_TsneWidget* found = dock(title);
        return found ? static_cast<WQM_TsneAnalysis*>(found->analysis()) : nullptr;
    }

    // A user's map of every cell with the given genes.
    WQM_TsneAnalysis* userMap(const char* name, std::vector<int32_t> genes)
    {
        prompter.answerText(QString::fromLatin1(name));
        window.newTsneAnalysisTriggered();
        // The lookup uses the name as given, so it must be unused: a duplicate would be stored as
        // "name(2)" and this would find the earlier map instead.
        WQM_TsneAnalysis* made = analysis(QString::fromLatin1(name));
        made->setActiveMarkers(std::move(genes));
        made->setInputSelection(manager->getDerivedDataPoints(QStringLiteral("Overview"), true));
        return made;
    }

    WQM_DataManager* manager = nullptr;
    MainWindow window;
    // Members are built before SetUp() runs, so the prompter is in place for the first prompt.
    // Being declared last, it is destroyed before the window.
    ScriptedPrompter prompter;
};

TEST_F(AnalysesGLTest, ANewAnalysisGetsAUniqueNameADockAndASettingsPage)
{
    prompter.answerText("tSNE Analysis");
    window.newTsneAnalysisTriggered();
    prompter.answerText("tSNE Analysis");
    window.newTsneAnalysisTriggered();
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[0].title, "Analysis Name");
    EXPECT_EQ(prompter.asked()[0].text, "Please name the new tSNE Analysis.\n Please use unique "
                                        "names to identify your analysis in the system.");

    ASSERT_EQ(window.analyses.size(), 2u);
    EXPECT_EQ(window.analyses[1]->name(), "tSNE Analysis(2)");
    ASSERT_NE(dock("tSNE Analysis(2)"), nullptr);
    EXPECT_TRUE(dock("tSNE Analysis(2)")->isVisible());
    EXPECT_EQ(window.dockWidgetArea(dock("tSNE Analysis")), Qt::RightDockWidgetArea);
    ASSERT_EQ(window.settingsPanels.size(), 2u);
    // Analyses, settings panels and tabs are filled in the same order, so index 1 means the second
    // map in all three.
    EXPECT_EQ(window.settingsPanels[1]->analysis(), window.analyses[1]);
    QTabWidget* tabs = window.settingsDock->tabWidget();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(1), "tSNE Analysis(2)");
    // The page with the map's compute command is where the user can reach it.
    EXPECT_TRUE(window.settingsDock->isVisible());
    // Nothing computes before the page asks.
    EXPECT_TRUE(static_cast<WQM_TsneAnalysis*>(window.analyses[0])->points.empty());
    // Each page follows the hub's announcement of a new exclusion list.
    manager->exclusionList = {QStringLiteral("GeneA")};
    UI_Interface::callback(window.hub)->exclusionListUpdated();
    for (UI_SettingsWidget* page : window.settingsPanels)
        EXPECT_EQ(static_cast<UI_TsneSettingsWidget*>(page)->markerChooser()->proxy.excludedNames,
                  QSet<QByteArray>{"GeneA"});

    // A cancelled name must leave no half-made map: the analyses, docks and tabs all stay at two.
    prompter.answerCancel();
    window.newTsneAnalysisTriggered();
    EXPECT_EQ(window.analyses.size(), 2u);
    EXPECT_EQ(window.viewDocks.size(), 2u);
    EXPECT_EQ(tabs->count(), 2);
}

TEST_F(AnalysesGLTest, AMapOfAUsersClusterIsNamedByTheUserAndComputesAtOnce)
{
    // This map is only configured, not computed. The child below takes over its four genes.
    WQM_TsneAnalysis* parent = userMap("Cells", {0, 1, 2, 3});
    // Creates the "Overview clusters" set that the command below refers to by name.
    window.CreateDemoClusters("Overview");
    // Created after the parent and the clusters, so its single entry can only come from the child.
    QSignalSpy finished(window.hub, &UI_Interface::analysisFinishedSignal);

    prompter.answerText("Cluster A");
    window.newAnalysisTriggeredFromCluster(nullptr, "A", "Overview clusters", 0, "Cells", 2);
    EXPECT_EQ(prompter.asked().back().title, "Selection Name");
    WQM_TsneAnalysis* child = analysis("Cluster A");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->level, -1);
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(child->activeMarkers, parent->activeMarkers);
    EXPECT_EQ(child->inputSelection->name(), "Cluster A");
    // The points are there as soon as the command returns, without any request from a settings
    // page.
    EXPECT_EQ(child->points.size(), 60u);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].value<void*>(), child);
    EXPECT_TRUE(window.tabifiedDockWidgets(dock("Cells")).contains(dock("Cluster A")));
    // A cluster map has no settings page.
    EXPECT_EQ(window.settingsPanels.size(), 1u);
}

TEST_F(AnalysesGLTest, AClusterOfAMapWithoutMarkersIsRefusedWithAWarning)
{
    userMap("No genes", {});
    window.CreateDemoClusters("Overview");
    QSignalSpy initialised(window.hub, &UI_Interface::analysisInitializedSignal);
    prompter.answerText("Empty");
    window.newTsneTriggeredFromCluster(nullptr, "A", "Overview clusters", 0, "No genes", -1);
    EXPECT_EQ(prompter.asked().back().title, "No markers selected");
    EXPECT_EQ(prompter.asked().back().text,
              "No markers selected.\nSelect at least one marker to compute the tSNE.");
    // Naming and docking come before the marker check, so the refused map still has its dock; only
    // the computation is held back, as the empty spy shows.
    ASSERT_NE(dock("Empty"), nullptr);
    EXPECT_EQ(initialised.count(), 0);

    // Cancelling the name, or naming a parent that is not there, makes nothing.
    const size_t before = window.analyses.size();
    prompter.answerCancel();
    window.newTsneTriggeredFromCluster(nullptr, "B", "Overview clusters", 1, "No genes", -1);
    window.newTsneTriggeredFromCluster(nullptr, "B", "Overview clusters", 1, "Nobody", -1);
    EXPECT_EQ(window.analyses.size(), before);
}

TEST_F(AnalysesGLTest, AMapOnTheSelectionTakesTheSelectionJustRegistered)
{
    WQM_TsneAnalysis* parent = userMap("Cells", {0, 1});
    // Set on the parent only, to show further down that the new map inherits it.
    parent->applyExclusionList = true;
    // What the map registers before it asks.
    WQM_DerivedDataPoints* copy =
        manager->getDerivedDataPoints(QStringLiteral("Selection copy"), false);
    copy->setPoints(copy->name(), manager->presets[1].cells);

    // This first argument makes no map and needs no name, so no answer is queued and only the
    // parent remains in the list.
    window.newAnalysisOnSelection(3, "Selection copy", parent, 0);
    EXPECT_EQ(window.analyses.size(), 1u);
    prompter.answerText("On selection");
    window.newAnalysisOnSelection(1, "Selection copy", parent, 0);
    WQM_TsneAnalysis* made = analysis("On selection");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->applyExclusionList);
    // Compares pointers: the new map works on the registered set itself, not on a copy of it.
    EXPECT_EQ(made->inputSelection, copy);
    // The parent's page has index 0, so the new map's page was brought to the front.
    EXPECT_EQ(window.settingsDock->tabWidget()->currentIndex(), 1);
}

TEST_F(AnalysesGLTest, AHierarchyBuilderRootIsAnEmptyMapWithoutASettingsPage)
{
    // A cancelled name gives a null result, so callers have to check it before using the root.
    prompter.answerCancel();
    EXPECT_EQ(window.newHierarchyBuilderTsneAnalysis(), nullptr);
    prompter.answerText("Overview");
    WQM_TsneAnalysis* root = window.newHierarchyBuilderTsneAnalysis();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(prompter.asked().back().title, "Analysis Name");
    EXPECT_EQ(root->name(), "Overview");
    ASSERT_NE(dock("Overview"), nullptr);
    EXPECT_EQ(dock("Overview")->analysis(), root);
    EXPECT_TRUE(window.settingsPanels.empty());
    EXPECT_TRUE(root->points.empty());

    // Without a data manager both commands give up. No answer is queued for either, and the list
    // keeps its one root.
    window.dataManager = nullptr;
    EXPECT_EQ(window.newHierarchyBuilderTsneAnalysis(), nullptr);
    window.newTsneAnalysisTriggered();
    EXPECT_EQ(window.analyses.size(), 1u);
}

} // namespace
