// The comparison viewer in the window under Xvfb: on the multi-species stand-ins the build
// writes (three plots, a tree that selects cells of every species, the cross-species table), on
// small in-memory comparisons (class groups, a file without its layouts), and the user's own
// two-dimensional scatterplot.
#include "app/shell/MainWindow.h"

#include "ControlLayoutCheck.h"
#include "DerivedDataFixture.h"
#include "ScriptedPrompter.h"
#include "StandInFixture.h"
#include "app/datasets/BuiltInDatasets.h"
#include "app/shell/UI_Interface.h"
#include "app/shell/ViewerStartup.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/model/MetaDataCategory.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "panels/diffexp/UI_CrossFileDifferentialExpressionWidget.h"
#include "panels/metadata/UI_MetaDataTreeSelectionWidget.h"
#include "panels/models/QTableItemModel.h"
#include "panels/selection/UI_SelectedItemsWidget.h"
#include "views/controls/UI_MultiTsneSettingsSliderWidget.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/plot/UI_2DMarkerPlotWidget.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The name under which comparisonFiles() looks up the files of the data set; it has to match an
// entry there exactly.
const char* const kSubset = "Comparison between Human, Marmoset and Mouse Subset";

// Keeps the order of viewDocks and skips docks of other kinds, so the indexes used in the tests
// follow the order in which the plots were added.
std::vector<UI_2DMarkerPlotWidget*> plotsOf(const MainWindow& window)
{
    std::vector<UI_2DMarkerPlotWidget*> plots;
    for (UI_DockableWidget* dock : window.viewDocks)
        if (auto* plot = qobject_cast<UI_2DMarkerPlotWidget*>(dock))
            plots.push_back(plot);
    return plots;
}

QStringList titlesOf(const std::vector<UI_2DMarkerPlotWidget*>& docks)
{
    QStringList titles;
    for (UI_2DMarkerPlotWidget* dock : docks)
        titles << dock->windowTitle();
    return titles;
}

// findChildren() searches the whole object tree, so nested and hidden docks are found as well. The
// first match wins, and null means that no dock has the title.
QDockWidget* dockTitled(const MainWindow& window, const QString& title)
{
    for (QDockWidget* dock : window.findChildren<QDockWidget*>())
        if (dock->windowTitle() == title)
            return dock;
    return nullptr;
}

// The page is found by the text of its tab, which ties this helper to the wording. It returns null
// when the tab is absent or holds a widget of another type.
UI_CrossFileDifferentialExpressionWidget* crossSpeciesPage(const MainWindow& window)
{
    for (int t = 0; t < window.selectedItemsPanel->count(); ++t)
        if (window.selectedItemsPanel->tabText(t) == "Cross-Species Differential Expression")
            return qobject_cast<UI_CrossFileDifferentialExpressionWidget*>(
                window.selectedItemsPanel->widget(t));
    return nullptr;
}

class ComparisonGLTest : public derivedfixture::DataManagerTest
{
protected:
    // Marks the question about old data files as already asked, so that it does not turn up among
    // the prompts the tests count.
    void SetUp() override { settingsInstance()->setValue("askedToDeleteOldDataFiles", true); }

    // The species files opened as the start-up opens them, with a fallback nobody answers.
    static bool openSpecies(MainWindow& window, const QStringList& files)
    {
        // The kind has to be on the manager before runComparisonViewer() is called, because the
        // viewer builds its plots, pages and tree title according to it.
        WQM_DataManager::instance()->datasetKind = MultiSpecies;
        return openMultipleHDF5Files(&window, files, QStringLiteral("https://127.0.0.1:9/"));
    }

    // The comparison viewer of the subset stand-ins in a shown window.
    static bool openSubsetViewer(MainWindow& window)
    {
        const QStringList files = comparisonFiles(kSubset);
        if (!standins::placeBesideExecutable(files) || !openSpecies(window, files))
            return false;
        window.runComparisonViewer();
        // Lets the pending layout and show events run, so that the tests can click and measure
        // widgets straight away.
        QCoreApplication::processEvents();
        return true;
    }
};

TEST_F(ComparisonGLTest, TheSpeciesStandInsOpenAsThreePlotsWithTreeAndCrossSpeciesTable)
{
    const QStringList files = comparisonFiles(kSubset);
    for (const QString& name : files)
        ASSERT_TRUE(QFile::exists(standins::folder() + "/" + name))
            << "the build writes the stand-ins";
    ASSERT_TRUE(standins::placeBesideExecutable(files));
    ScriptedPrompter prompter;
    MainWindow window;
    // Shown before the files are opened, since the checks below ask for real visibility and for
    // drawn plots.
    window.show();
    ASSERT_TRUE(openSpecies(window, files));
    window.runComparisonViewer();

    const std::vector<UI_2DMarkerPlotWidget*> plots = plotsOf(window);
    // The plots follow the order of the file list, so a plot's index is also its file number in
    // the selection checks below.
    ASSERT_EQ(titlesOf(plots), (QStringList{"Human-Subset", "Marmoset-Subset", "Mouse-Subset"}));
    for (UI_2DMarkerPlotWidget* plot : plots) {
        // The axes of a comparison plot are fixed by the viewer, so it has no axis chooser, unlike
        // a scatterplot the user creates.
        EXPECT_EQ(plot->xAxisBox, nullptr);
        EXPECT_GT(static_cast<WQM_2DPlotAnalysis*>(plot->analysis)->pointCount, 0u);
        // Forces the OpenGL widget to initialise and paint once. The renderer exists only after
        // that, whether or not the window system has asked for a repaint yet.
        plot->scatterplot->grabFramebuffer();
        ASSERT_NE(plot->scatterplot->_renderer, nullptr);
    }
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_TRUE(window.isMaximized());
    // The class groups of the subset chooser exist for every file.
    EXPECT_FALSE(
        window.dataManager->getDerivedDataPoints("Mouse-Subset_GABAERGIC", true)->points.empty());

    // Selecting a class in the tree selects cells of all three species, in every plot.
    QDockWidget* treeDock = dockTitled(window, "Cross-Species Selection");
    ASSERT_NE(treeDock, nullptr);
    auto* tree = qobject_cast<UI_MetaDataTreeSelectionWidget*>(treeDock->widget());
    ASSERT_NE(tree, nullptr);
    ASSERT_GT(tree->tree->topLevelItemCount(), 0);
    // Changing the selection state makes the tree emit its selection signal, which is enough here;
    // the next test uses a real click.
    tree->tree->topLevelItem(0)->setSelected(true);
    // Each selected cell names its file, so collecting the numbers in a set shows which species
    // are represented: 0, 1 and 2.
    std::set<int> selectedFiles;
    for (const PointRef& point : window.dataManager->getSelection(0)->points)
        selectedFiles.insert(point.file);
    EXPECT_EQ(selectedFiles, (std::set<int>{0, 1, 2}));
    // The shared selection alone would not prove that the plots were told, so each renderer's own
    // selection is examined too.
    for (UI_2DMarkerPlotWidget* plot : plots)
        EXPECT_FALSE(plot->scatterplot->_renderer->_selections[0].empty())
            << plot->windowTitle().toStdString();

    // The cross-species page compares the species' selected cells gene by gene.
    UI_CrossFileDifferentialExpressionWidget* crossSpecies = crossSpeciesPage(window);
    ASSERT_NE(crossSpecies, nullptr);
    // Called directly, without the page's button, whose behaviour the next test covers.
    crossSpecies->updateStatistics();
    EXPECT_GT(crossSpecies->tableModel->rowCount(), 0);
    EXPECT_EQ(prompter.pendingAnswers(), 0u);
}

// The cross-species page's compute button after the user has selected cells in one species' plot.
TEST_F(ComparisonGLTest, TheCrossSpeciesButtonAfterAShiftDragInOnePlotSaysWhyItCannotRecompute)
{
    ScriptedPrompter prompter;
    MainWindow window;
    window.show();
    ASSERT_TRUE(openSubsetViewer(window));

    QDockWidget* treeDock = dockTitled(window, "Cross-Species Selection");
    ASSERT_NE(treeDock, nullptr);
    auto* tree = qobject_cast<UI_MetaDataTreeSelectionWidget*>(treeDock->widget());
    ASSERT_NE(tree, nullptr);
    const QList<QTreeWidgetItem*> gabaergic =
        tree->tree->findItems("GABAergic", Qt::MatchExactly, 0);
    // Fatal, because the lambda below takes the first match.
    ASSERT_EQ(gabaergic.size(), 1);
    // A real mouse click, so the tree's own event handling takes part. The item has to be scrolled
    // into view first, otherwise the centre of its rectangle may lie outside the viewport and the
    // click would miss.
    const auto clickInTree = [&] {
        tree->tree->scrollToItem(gabaergic[0]);
        QTest::mouseClick(tree->tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->tree->visualItemRect(gabaergic[0]).center());
        ASSERT_TRUE(gabaergic[0]->isSelected());
    };
    clickInTree();

    UI_CrossFileDifferentialExpressionWidget* crossSpecies = crossSpeciesPage(window);
    ASSERT_NE(crossSpecies, nullptr);
    // The page must be in front before the button can be clicked.
    ASSERT_EQ(window.selectedItemsPanel->currentWidget(), crossSpecies)
        << "a tree selection shows the cross-species page";
    QPushButton* button = crossSpecies->computeButton;
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    // The table is filled by the time the click returns, so no waiting is needed. The button then
    // hides and the bar reports that the result is current.
    ASSERT_GT(crossSpecies->tableModel->rowCount(), 0);
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(crossSpecies->progressBar->format(), "Selections Up-to-Date");
    // A snapshot of the first result, compared later to show that a refused click leaves the table
    // alone and that the same labels give the same numbers.
    const QString computed = crossSpecies->csvText();

    // Shift-drag over the whole Human plot.
    const std::vector<UI_2DMarkerPlotWidget*> plots = plotsOf(window);
    ASSERT_EQ(plots.size(), 3u);
    ASSERT_EQ(plots[0]->windowTitle(), "Human-Subset");
    UI_ScatterplotWidget* human = plots[0]->scatterplot;
    // Makes sure that the plot has been drawn and has its renderer before the drag starts.
    human->grabFramebuffer();
    ASSERT_NE(human->_renderer, nullptr);
    // Stays two pixels inside each edge: in a plot 300 pixels wide the drag runs from 2 to 297,
    // with 299 as the last pixel.
    const QPoint from(2, 2), to(human->width() - 3, human->height() - 3);
    QTest::mousePress(human, Qt::LeftButton, Qt::ShiftModifier, from);
    // QTest::mouseMove() takes neither buttons nor modifiers, so the event is built by hand with
    // the left button and Shift held down. Without them it would be a plain hover and not part of
    // the drag.
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(human, &move);
    QTest::mouseRelease(human, Qt::LeftButton, Qt::ShiftModifier, to);
    QCoreApplication::processEvents();

    // The plot's selection holds Human cells only and has replaced the tree's.
    const std::vector<PointRef>& selected = window.dataManager->getSelection(0)->points;
    ASSERT_FALSE(selected.empty());
    for (const PointRef& point : selected)
        ASSERT_EQ(point.file, 0);
    // The tree drops its highlight, since its label no longer describes what is selected.
    EXPECT_TRUE(tree->tree->selectedItems().isEmpty());
    // The page notices that its result no longer fits the selection and offers the button again.
    ASSERT_TRUE(button->isVisible());
    ASSERT_EQ(button->text(), "Out-of-Date - Calculate Differential Expression");

    // The click cannot compare species and says so.
    prompter.answerButton(QMessageBox::Ok);
    QTest::mouseClick(button, Qt::LeftButton);
    // The prompter has been there since the start, so a count of one also means that no earlier
    // step asked anything.
    ASSERT_EQ(prompter.asked().size(), 1u) << "the click neither recomputed nor said why";
    const ScriptedPrompter::Prompt& told = prompter.asked()[0];
    EXPECT_EQ(told.kind, ScriptedPrompter::Kind::Information);
    EXPECT_EQ(told.title, "Cross-Species Differential Expression");
    EXPECT_THAT(told.text.toStdString(), HasSubstr("\"Cross-Species Selection\" tree"));
    // The last result stays, greyed, with the button asking for a new one.
    EXPECT_EQ(crossSpecies->csvText(), computed);
    EXPECT_TRUE(crossSpecies->isEnabled());
    EXPECT_TRUE(button->isVisible());

    // Labels chosen in the tree again make the same button compute.
    clickInTree();
    QTest::mouseClick(button, Qt::LeftButton);
    // Still one prompt: this time the click computed without a message. The same label selects the
    // same cells, so the table equals the first result.
    EXPECT_EQ(prompter.asked().size(), 1u);
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(crossSpecies->csvText(), computed);
}

TEST_F(ComparisonGLTest, AComparisonFileMissingBesideTheProgramIsReportedAndNothingLoads)
{
    QStringList files = comparisonFiles(kSubset);
    // The missing file is the middle one, so the first is present and could already have been
    // loaded when the failure is noticed; it must not stay behind.
    files[1] = QStringLiteral("Marmoset-Missing.h5");
    ASSERT_TRUE(standins::placeBesideExecutable({files[0], files[2]}));
    ScriptedPrompter prompter;
    prompter.answerButton(QMessageBox::Ok);
    MainWindow window;
    EXPECT_FALSE(openSpecies(window, files));
    ASSERT_FALSE(prompter.asked().empty());
    // The last prompt is examined, so others may come before it.
    const ScriptedPrompter::Prompt& warning = prompter.asked().back();
    EXPECT_EQ(warning.title, "Data Not Available");
    EXPECT_THAT(warning.text.toStdString(), HasSubstr("Marmoset-Missing.h5"));
    // Both outcomes count as nothing loaded: no manager at all, or a manager without files.
    EXPECT_TRUE(!window.dataManager || window.dataManager->files.empty());
}

TEST_F(ComparisonGLTest, AComparisonFileTheLoaderRefusesIsReportedAndNothingLoads)
{
    QStringList files = comparisonFiles(kSubset);
    files[1] = QStringLiteral("Marmoset-NotHdf5.h5");
    ASSERT_TRUE(standins::placeBesideExecutable({files[0], files[2]}));
    // A name of this test's own: no other test reads it meanwhile.
    const QString notHdf5 = applicationDir().filePath(files[1]);
    {
        // The inner block closes the file, and so writes it out, before the loader tries to read
        // it.
        QFile file(notHdf5);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an HDF5 file");
    }
    ScriptedPrompter prompter;
    prompter.answerButton(QMessageBox::Ok);
    MainWindow window;
    // The result is stored first so that the file can be removed before an assertion has a chance
    // to leave the test.
    const bool loaded = openSpecies(window, files);
    QFile::remove(notHdf5);
    EXPECT_FALSE(loaded);
    ASSERT_FALSE(prompter.asked().empty());
    // The title differs from that of a missing file, so the user can tell an unreadable file from
    // an absent one.
    EXPECT_EQ(prompter.asked().back().title, "Error loading data");
    EXPECT_TRUE(!window.dataManager || window.dataManager->files.empty());
}

// Two species files of six cells with every variable of a comparison file: class labels cycle
// through the three classes, the overview layout places cell r at (r, f).
class SmallComparisonGLTest : public ComparisonGLTest
{
protected:
    void SetUp() override
    {
        ComparisonGLTest::SetUp();
        // The matrices only provide two files of six cells; the plots take their positions from
        // the meta-data built below.
        manager =
            derivedfixture::loadFiles({{"human.h5", derivedfixture::Matrix(6, {1.0f, 2.0f})},
                                       {"mouse.h5", derivedfixture::Matrix(6, {3.0f, 4.0f})}});
        manager->datasetKind = MultiSpecies;
        // Entry 0 is the placeholder of the choosers, so the real categories start at index 1.
        // Tests that name a category by number depend on this and on the order of the list below.
        manager->metaData.resize(1);
        manager->metaData[0].name = "<Select Meta-Data>";
        const char* classes[3] = {"Glutamatergic", "GABAergic", "Non-Neuronal"};
        for (const char* name :
             {"class", "subclass", "RNA_cluster", "DNAm_cluster", "ATAC_cluster",
              "cross_species_cluster", "donor_id", "donor_sex", "total_UMIs", "genes_detected",
              "_overview_x", "_Overview_Y", "_Glutamatergic_X", "_Glutamatergic_Y", "_GABAergic_X",
              "_GABAergic_Y", "_Non-Neuronal_X", "_Non-Neuronal_Y"}) {
            MetaDataCategory category;
            category.name = name;
            // Only "class" holds names; every other category is marked numeric and has digits as
            // labels.
            const bool isClass = category.name == "class";
            category.numeric = !isClass;
            for (int f = 0; f < 2; ++f) {
                category.values.emplace_back();
                for (int r = 0; r < 6; ++r) {
                    // Names ending in "_Y" get the file number and all others the row. Cell 4 of
                    // the second file therefore lies at (4, 1) in every layout and has the class
                    // "GABAergic", as 4 % 3 is 1.
                    const QString label = isClass ? QString(classes[r % 3])
                                          : category.name.endsWith("_Y", Qt::CaseInsensitive)
                                              ? QString::number(f)
                                              : QString::number(r);
                    const QString color =
                        isClass ? QStringLiteral("#00000%1").arg(r % 3) : QStringLiteral("#000000");
                    // A label is identified by its text together with its colour. The map is
                    // shared by both files, so a label seen in the first one keeps its index in
                    // the second.
                    const auto key = std::make_pair(label, color);
                    if (!category.labelIndexMap.count(key)) {
                        // Taken before the new entry goes in, so the indexes run 0, 1, 2 without
                        // gaps. They stay in step with labelColors, which grows by three numbers
                        // per label: the three classes end with nine.
                        const uint64_t next = category.labelIndexMap.size();
                        category.labelIndexMap[key] = next;
                        category.labelColors.insert(category.labelColors.end(), {0, 0, 0});
                    }
                    category.values.back().push_back(
                        MetaDataValue{label, color, category.labelIndexMap[key]});
                }
            }
            manager->metaData.push_back(category);
        }
        // The viewer expects a point set for each file under the file's name without its ending.
        // Here each holds all six cells of its file.
        for (int16_t f = 0; f < 2; ++f)
            manager->getDerivedDataPoints(f == 0 ? "human" : "mouse", true)->points =
                derivedfixture::pointsOfFile(f, 6);
    }

    // Kept apart from SetUp() so that a test can first change the kind or the meta-data, which the
    // viewer reads when it starts.
    void open(MainWindow& window)
    {
        window.dataManager = manager;
        manager->callback = UI_Interface::callback(window.hub);
        window.runComparisonViewer();
    }

    WQM_DataManager* manager = nullptr;
};

TEST_F(SmallComparisonGLTest, EveryFileGetsAPlotOfItsOverviewAndGroupsPerClass)
{
    ScriptedPrompter prompter;
    MainWindow window;
    // The creation of the groups is reported only on standard output, so the text is captured
    // while the viewer starts and returned for the checks below.
    const std::string printed = [&] {
        ::testing::internal::CaptureStdout();
        open(window);
        return ::testing::internal::GetCapturedStdout();
    }();
    const std::vector<UI_2DMarkerPlotWidget*> plots = plotsOf(window);
    ASSERT_EQ(titlesOf(plots), (QStringList{"human", "mouse"}));
    // "_overview_x" in lower case still serves as the x axis.
    auto* mouse = static_cast<WQM_2DPlotAnalysis*>(plots[1]->analysis);
    // Counted from the placeholder at 0, "class" is 1, "_overview_x" is 11 and "_Overview_Y" is
    // 12.
    EXPECT_THAT(mouse->activeMarkers, ElementsAre(11, 12));
    ASSERT_EQ(mouse->pointCount, 6u);
    // Coordinates are stored in pairs, x before y. Mouse is file 1, so its cell r contributes r
    // and 1, starting with 0, 1 and 1, 1.
    EXPECT_THAT(mouse->values, ElementsAre(0, 1, 1, 1, 2, 1, 3, 1, 4, 1, 5, 1));

    // Groups carry the label in upper case and the cells of their file.
    EXPECT_THAT(printed, HasSubstr("mouse_NON-NEURONAL Derived Data Points created\n"));
    // "Non-Neuronal" is the class of the rows with r % 3 equal to 2, which are 2 and 5;
    // "GABAergic" below has rows 1 and 4.
    EXPECT_EQ(manager->getDerivedDataPoints("mouse_NON-NEURONAL", true)->points,
              (std::vector<PointRef>{{1, 2}, {1, 5}}));
    EXPECT_EQ(manager->getDerivedDataPoints("human_GABAERGIC", true)->points,
              (std::vector<PointRef>{{0, 1}, {0, 4}}));
    EXPECT_NE(dockTitled(window, "Cross-Species Selection"), nullptr);

    // The shared panel's chooser moves every plot to a class.
    auto* panel = window.findChild<UI_MultiTsneSettingsSliderWidget*>();
    ASSERT_NE(panel, nullptr);
    ::testing::internal::CaptureStdout();
    // Setting the text acts like a choice by the user: the plots change within this call. The
    // capture only keeps their messages out of the test log.
    panel->mapChooser->setCurrentText("GABAergic");
    ::testing::internal::GetCapturedStdout();
    // The plot now takes its cells from the group built at the start, and that group has two cells
    // in each file.
    EXPECT_EQ(mouse->inputSelection->name(), "mouse_GABAERGIC");
    EXPECT_EQ(mouse->pointCount, 2u);
    EXPECT_EQ(prompter.pendingAnswers(), 0u);
}

TEST_F(SmallComparisonGLTest, ACrossModalityDatasetGetsASecondPlotBelowEachFilesFirst)
{
    // Replaces the kind set by the fixture. It has to happen before open(), since the viewer
    // decides by it whether to add the second row of plots.
    manager->datasetKind = CrossModality;
    // The second layout: copies of the first under the names the second set reads.
    const std::pair<const char*, const char*> copies[] = {
        {"_overview_x", "_tsne_X"}, {"_Overview_Y", "_tsne_Y"}, {"class", "broad_class"}};
    for (const auto& [from, to] : copies)
        for (size_t i = 1; i < manager->metaData.size(); ++i)
            if (manager->metaData[i].name == from) {
                // Copied by value before it is appended, because push_back() may move the vector's
                // elements and a reference into it would then be invalid.
                MetaDataCategory copy = manager->metaData[i];
                copy.name = to;
                manager->metaData.push_back(copy);
                // Ends the search once the copy is made, so the loop does not run on over the
                // vector it has just lengthened.
                break;
            }
    ScriptedPrompter prompter;
    MainWindow window;
    ::testing::internal::CaptureStdout();
    open(window);
    ::testing::internal::GetCapturedStdout();

    const std::vector<UI_2DMarkerPlotWidget*> plots = plotsOf(window);
    ASSERT_EQ(titlesOf(plots), (QStringList{"human", "mouse", "human_tsne", "mouse_tsne"}));
    EXPECT_NE(dockTitled(window, "Cross-Modality Selection"), nullptr);
    // The dock positions compared below are final only after the pending layout events have run.
    QCoreApplication::processEvents();
    // The first plots of both files come before the second ones, so file i owns plots[i] and
    // plots[2 + i].
    for (size_t i = 0; i < 2; ++i) {
        UI_2DMarkerPlotWidget* first = plots[i];
        UI_2DMarkerPlotWidget* second = plots[2 + i];
        EXPECT_EQ(window.dockWidgetArea(second), window.dockWidgetArea(first));
        EXPECT_EQ(second->x(), first->x());
        EXPECT_GT(second->y(), first->y());
        // The second plot of a file starts with its legends hidden, while the first one keeps
        // them.
        EXPECT_TRUE(second->scatterplot->_legendsHidden);
        EXPECT_FALSE(first->scatterplot->_legendsHidden);
        EXPECT_EQ(static_cast<WQM_2DPlotAnalysis*>(second->analysis)->pointCount, 6u);
    }
    // No cross-species page for modalities.
    for (int t = 0; t < window.selectedItemsPanel->count(); ++t)
        EXPECT_NE(window.selectedItemsPanel->tabText(t), "Cross-Species Differential Expression");

    // The chooser names the files and shows the two plots of the one chosen.
    auto* panel = window.findChild<UI_MultiTsneSettingsSliderWidget*>();
    ASSERT_NE(panel, nullptr);
    // Three entries: "Overview" and one for each of the two files.
    ASSERT_EQ(panel->mapChooser->count(), 3);
    EXPECT_EQ(panel->mapChooser->itemText(2), "mouse");
    panel->mapChooser->setCurrentText("mouse");
    // isHidden() reports whether the dock itself was hidden, independent of whether the window is
    // on screen. Plots 0 and 2 belong to human, 1 and 3 to mouse.
    EXPECT_TRUE(plots[0]->isHidden());
    EXPECT_TRUE(plots[2]->isHidden());
    EXPECT_FALSE(plots[1]->isHidden());
    EXPECT_FALSE(plots[3]->isHidden());
    panel->mapChooser->setCurrentText("Overview");
    for (UI_2DMarkerPlotWidget* plot : plots)
        EXPECT_FALSE(plot->isHidden());
}

TEST_F(SmallComparisonGLTest, AFirstFileWithoutTheComparisonVariablesIsReported)
{
    // The first file lacks the overview layout and the classes.
    for (MetaDataCategory& category : manager->metaData)
        if (category.name == "_overview_x" || category.name == "class")
            category.values[0].clear();
    ScriptedPrompter prompter;
    prompter.answerButton(QMessageBox::Ok);
    MainWindow window;
    open(window);
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].title, "Missing Meta-Data");
    // The message uses the viewer's own spelling, "_Overview_X", although the category here is
    // written in lower case.
    EXPECT_THAT(prompter.asked()[0].text.toStdString(), HasSubstr("class, _Overview_X"));
    // The check comes before anything is built, so no plot or analysis is left for either file.
    EXPECT_TRUE(window.analyses.empty());
    EXPECT_TRUE(window.viewDocks.empty());
}

TEST_F(SmallComparisonGLTest, TheUsersScatterplotIsNamedAndHasItsOwnControls)
{
    ScriptedPrompter prompter;
    MainWindow window;
    // The comparison viewer is not started here; the window needs only the data and the callback
    // for its own scatterplot command.
    window.dataManager = manager;
    manager->callback = UI_Interface::callback(window.hub);
    prompter.answerCancel();
    window.scatterplot2DTriggered();
    EXPECT_TRUE(window.viewDocks.empty());
    EXPECT_TRUE(window.analyses.empty());

    prompter.answerText("Genes");
    window.scatterplot2DTriggered();
    prompter.answerText("Genes");
    window.scatterplot2DTriggered();
    // Prompt 0 is the cancelled one, so the two named scatterplots are at 1 and 2.
    EXPECT_EQ(prompter.asked()[1].text, "Please name the new scatterplot.\n Please use unique "
                                        "names to identify your 2D scaterplot in the system.");
    EXPECT_EQ(prompter.asked()[2].title, "Scatterplot Name");
    const std::vector<UI_2DMarkerPlotWidget*> plots = plotsOf(window);
    ASSERT_EQ(titlesOf(plots), (QStringList{"Genes", "Genes(2)"}));
    // A scatterplot of the user's own has an axis chooser and starts without points, whereas a
    // comparison plot is filled from the beginning.
    EXPECT_NE(plots[0]->xAxisBox, nullptr);
    EXPECT_EQ(static_cast<WQM_2DPlotAnalysis*>(plots[0]->analysis)->pointCount, 0u);
}

} // namespace

TEST_F(ComparisonGLTest, TheThreePlotsAndTheSharedPanelFitTheScreen)
{
    ScriptedPrompter prompter;
    MainWindow window;
    window.show();
    ASSERT_TRUE(openSubsetViewer(window));

    // The window's minimum width, which the window manager reads, lies below the screen's.
    ASSERT_NE(window.screen(), nullptr);
    // The available geometry leaves out the space the desktop reserves for its own bars.
    const int screen = window.screen()->availableGeometry().width();
    // The first value is the minimum set on the window and the second the one its layout asks for.
    // Either of them could push the window beyond the screen, so both are compared.
    EXPECT_LT(window.minimumSize().width(), screen);
    EXPECT_LT(window.minimumSizeHint().width(), screen);

    auto* panel = window.findChild<UI_MultiTsneSettingsSliderWidget*>();
    ASSERT_NE(panel, nullptr);
    for (const QSize size : {QSize(screen, 700), QSize(1366, 768), QSize(1600, 1000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        window.resize(size);
        // One layout pass can post further layout requests to nested docks, so several rounds are
        // run before anything is measured.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Every plot shows whole, side by side, at least as wide as it asks to be.
        const std::vector<UI_2DMarkerPlotWidget*> plots = plotsOf(window);
        ASSERT_EQ(plots.size(), 3u);
        for (UI_2DMarkerPlotWidget* plot : plots) {
            // A plot's own position is relative to its parent, so its corner is first mapped into
            // the window's coordinates.
            const QRect rect(plot->mapTo(&window, QPoint()), plot->size());
            EXPECT_TRUE(window.rect().contains(rect)) << plot->windowTitle().toStdString();
            EXPECT_GE(plot->width(), plot->minimumWidth());
        }
        // Strictly increasing positions rule out plots that are stacked or tabbed on top of one
        // another.
        EXPECT_LT(plots[0]->x(), plots[1]->x());
        EXPECT_LT(plots[1]->x(), plots[2]->x());
        // So does the shared panel, its controls wrapped to its width.
        const QRect shown(panel->mapTo(&window, QPoint()), panel->size());
        EXPECT_TRUE(window.rect().contains(shown));
        // The controls are checked against the panel's own rectangle, and whatever is found is
        // printed with the failure, next to the window size from the trace.
        const QStringList problems =
            layoutcheck::problems(panel, layoutcheck::controlsOf(panel), panel->rect());
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    }
}
