// Further map docks of existing t-SNE analyses, the t-SNE start from the post-load dialog, and
// a new load taking the maps of the old data down.
#include "app/shell/MainWindow.h"

#include "DataFilesFixture.h"
#include "DemoHierarchyFixture.h"
#include "DerivedDataFixture.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "app/dialogs/UI_AnalysisSelectionDialog.h"
#include "app/shell/UI_Interface.h"
#include "engine/analyses/WQM_TemplateAnalysis.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/map/UI_TsneWidget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Drives a MainWindow through its t-SNE commands and checks which map docks exist afterwards,
// which analysis each one shows and which hub signals reach it. SetUp gives the window the demo
// dataset and points the manager's callback at the window's hub, so the window has to exist first.
// The tests create analyses with userMap, find their docks with docksOf and queue dialog replies
// on the shared prompter. A reply must be queued before the command that opens its dialog, because
// the dialog is answered while the command runs.
class MainWindowViewsGLTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        manager = demofixture::loadDemoDataset(QString(), 10);
        window = std::make_unique<MainWindow>();
        window->dataManager = manager;
        manager->callback = UI_Interface::callback(window->hub);
        window->show();
    }
    void TearDown() override
    {
        // The window goes before the base fixture's teardown. No event loop runs here, so objects
        // released with deleteLater would linger; sending the DeferredDelete events by hand
        // destroys them now.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        derivedfixture::DataManagerTest::TearDown();
    }

    // A user's map of every cell with all four genes.
    WQM_TsneAnalysis* userMap(const char* name)
    {
        // The name is queued first because the command asks for it while it runs. The new analysis
        // is then the last entry of the window's list, which the name check confirms.
        prompter.answerText(QString::fromLatin1(name));
        window->newTsneAnalysisTriggered();
        auto* made = static_cast<WQM_TsneAnalysis*>(window->analyses.back());
        EXPECT_EQ(made->name(), name);
        made->setActiveMarkers({0, 1, 2, 3});
        made->setInputSelection(manager->getDerivedDataPoints(QStringLiteral("Overview"), true));
        return made;
    }
    // Keeps the order of viewDocks, so index 0 is the dock that came with the analysis and higher
    // indices are the further docks opened later.
    std::vector<UI_TsneWidget*> docksOf(const WQM_Analysis* analysis) const
    {
        std::vector<UI_TsneWidget*> docks;
        for (UI_DockableWidget* dock : window->viewDocks)
            if (auto* map = qobject_cast<UI_TsneWidget*>(dock); map && map->analysis() == analysis)
                docks.push_back(map);
        return docks;
    }
    // Answers "Select Analysis" with the row (-1 clears the selection), after checking its names.
    void answerSelection(int row, const QStringList& expectedNames)
    {
        // The row and names are captured by value, as the lambda runs only when the dialog opens,
        // after this method has returned.
        prompter.answerDialog([row, expectedNames](QDialog& dialog) {
            auto* selection = qobject_cast<UI_AnalysisSelectionDialog*>(&dialog);
            EXPECT_NE(selection, nullptr);
            // EXPECT_NE does not stop the lambda, so a wrong dialog type is rejected here before
            // the pointer is used.
            if (!selection)
                return int(QDialog::Rejected);
            QListView* list = selection->listView();
            QStringList names;
            for (int r = 0; r < list->model()->rowCount(); ++r)
                names << list->model()->index(r, 0).data().toString();
            EXPECT_EQ(names, expectedNames);
            // The dialog is accepted even with the selection cleared, which makes "OK with nothing
            // chosen" a different case from a cancelled dialog.
            if (row < 0)
                list->clearSelection();
            else
                list->setCurrentIndex(list->model()->index(row, 0));
            return int(QDialog::Accepted);
        });
    }

    WQM_DataManager* manager = nullptr;
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowViewsGLTest, AFurtherMapDockAttachesToTheChosenTsneAnalysis)
{
    // No t-SNE analysis: nothing happens and nothing is asked.
    window->scatterPlotViewTriggered();
    EXPECT_TRUE(window->viewDocks.empty());

    // A template analysis listed before the maps is not offered.
    auto* classification = new WQM_TemplateAnalysis();
    classification->initialize(UI_Interface::callback(window->hub), "Types", {});
    // Added to the list directly, not by a window command, so no settings page is made for it: the
    // end of the test finds four analyses but three settings panels.
    window->analyses.push_back(classification);
    WQM_TsneAnalysis* a = userMap("A");
    WQM_TsneAnalysis* b = userMap("B");
    userMap("C");
    // Both counts are taken after the maps are made, since naming them has already used the
    // prompter.
    const size_t asked = prompter.asked().size();
    const size_t docks = window->viewDocks.size();

    // Two ways of choosing nothing, a cancelled dialog and an accepted one without a selection,
    // must both leave the docks as they were.
    prompter.answerCancel();
    window->scatterPlotViewTriggered();
    answerSelection(-1, {"A", "B", "C"});
    window->scatterPlotViewTriggered();
    EXPECT_EQ(window->viewDocks.size(), docks);

    QSignalSpy added(window.get(), &MainWindow::scatterplotAdded);
    // Row 1 counts only the maps offered. The window's list is Types, A, B, C, so using the row as
    // an index into it would give A; the dock counts below tell the two apart.
    answerSelection(1, {"A", "B", "C"});
    window->scatterPlotViewTriggered();
    // One prompt each for the cancelled, the empty and the successful choice.
    ASSERT_EQ(prompter.asked().size(), asked + 3);
    EXPECT_EQ(prompter.asked().back().title, "Select Analysis");
    ASSERT_EQ(window->viewDocks.size(), docks + 1);
    ASSERT_EQ(docksOf(b).size(), 2u);
    EXPECT_EQ(docksOf(a).size(), 1u);
    UI_TsneWidget* further = docksOf(b)[1];
    EXPECT_EQ(further->windowTitle(), "B");
    EXPECT_TRUE(further->visibilityRequested());
    EXPECT_TRUE(further->isVisible());
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].value<void*>(), static_cast<void*>(further));
    // Neither the analysis nor a settings page is added again.
    EXPECT_EQ(window->analyses.size(), 4u);
    EXPECT_EQ(window->settingsPanels.size(), 3u);

    UI_Interface* hub = window->hub;
    // disconnect returns true only if the connection existed, so it serves as a probe. It also
    // removes the connection, which is why these checks come last.
    EXPECT_TRUE(QObject::disconnect(hub, &UI_Interface::analysisFinishedSignal, further,
                                    &UI_TsneWidget::computationFinished));
    EXPECT_TRUE(QObject::disconnect(hub, &UI_Interface::metaDataUpdatedSignal, further,
                                    &UI_DockableWidget::metaDataUpdated));
    // False means that a further dock is not connected to this signal, nor to the milestone signal
    // below.
    EXPECT_FALSE(QObject::disconnect(hub, &UI_Interface::highlightMarkerSignal, further,
                                     &UI_TsneWidget::highlightMarker));
    EXPECT_FALSE(QObject::disconnect(hub, &UI_Interface::analysisMilestoneSignal, further,
                                     &UI_TsneWidget::computationMilestoneReached));
}

TEST_F(MainWindowViewsGLTest, WithOneMapNoDialogIsShownAndAComputedMapShowsAtOnce)
{
    WQM_TsneAnalysis* map = userMap("Cells");
    const size_t asked = prompter.asked().size();

    window->scatterPlotViewTriggered();
    EXPECT_EQ(prompter.asked().size(), asked);
    ASSERT_EQ(docksOf(map).size(), 2u);
    // A fresh analysis: the dock waits for its initialisation.
    UI_ScatterplotWidget* waiting = docksOf(map)[1]->scatterplot();
    ASSERT_NE(waiting, nullptr);
    // The marker names show whether the view has been initialised: none before the computation,
    // then four, one for each marker userMap made active.
    EXPECT_TRUE(waiting->_markerNames.isEmpty());
    ASSERT_TRUE(map->computeJointProbabilities());
    EXPECT_EQ(waiting->_markerNames.size(), 4);

    // A dock opened after the computation has its names at once, with no further call on the
    // analysis.
    window->scatterPlotViewTriggered();
    ASSERT_EQ(docksOf(map).size(), 3u);
    EXPECT_EQ(docksOf(map)[2]->scatterplot()->_markerNames.size(), 4);
}

TEST_F(MainWindowViewsGLTest, StartTsneFollowsTheLoadOptionsAndTheOldMapsGoFirst)
{
    WQM_TsneAnalysis* old = userMap("Old");
    window->scatterPlotViewTriggered();
    // QPointer turns null when its object is destroyed, so the docks can be checked after the load
    // without touching freed memory.
    const QPointer<UI_TsneWidget> oldDock = docksOf(old)[0];
    const QPointer<UI_TsneWidget> oldFurther = docksOf(old)[1];

    QTemporaryDir dir;
    const QString path = testsupport::writeFixtureFile(dir, QStringLiteral("data.csv"),
                                                       "gene_id\\sample_id,s1,s2,s3\n"
                                                       "g1,1,2,3\n"
                                                       "g2,4,5,6\n");
    // Three replies are queued for one command: the file, the post-load dialog with its check box
    // clicked, and the name of the new analysis.
    datafiles::chooseFiles(prompter, {path});
    datafiles::answerPostLoad(prompter, QStringLiteral("Start t-SNE"), [](QDialog& dialog) {
        datafiles::checkBoxWithText(dialog, QStringLiteral("Add Unique Sample Tag as Channel."))
            ->click();
    });
    prompter.answerText(QStringLiteral("Cells"));
    window->openFileCSV();
    EXPECT_EQ(prompter.asked().back().title, "Analysis Name");

    // The old maps went before their data did; the new one sees the sample-tag channel.
    ASSERT_EQ(window->analyses.size(), 1u);
    EXPECT_EQ(window->analyses[0]->name(), "Cells");
    EXPECT_EQ(window->analyses[0]->markerBits.size(), 4u);
    ASSERT_EQ(window->viewDocks.size(), 1u);
    EXPECT_EQ(window->viewDocks[0]->windowTitle(), "Cells");
    EXPECT_EQ(window->postLoadDialog, nullptr);
    // The old docks have already left viewDocks, but their deletion may still be pending, so it is
    // carried out before the pointers are tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldDock.isNull());
    EXPECT_TRUE(oldFurther.isNull());
    // The load can bring in another data manager, so the fixture takes its pointer from the window
    // again.
    manager = window->dataManager;
}

} // namespace
