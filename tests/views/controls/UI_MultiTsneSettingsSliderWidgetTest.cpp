/*
 * Checks a settings panel shared by several plots: the marker span it sends to them, the map
 * chooser that retargets or filters them, and how it fits into a dock. The fixture loads three
 * small files, registers layout categories and creates two plots without any map window. Tests
 * build panels on the spot and read the results from the plots, from signal spies, from the
 * recording interface and, for the chooser, from standard output. A panel reads the manager and
 * the list of plots while it is built, so both must be set up first.
 */
#include "views/controls/UI_MultiTsneSettingsSliderWidget.h"

#include "ControlLayoutCheck.h"
#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/model/MetaDataCategory.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using ::testing::ElementsAre;

// Returns what the action prints. The flush pushes text still held in the C buffer into the
// capture before it is read, as it could otherwise be missing from the result.
std::string captureStdout(const std::function<void()>& action)
{
    ::testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// Three files of four cells; numeric layout categories as the comparison files carry them.
class MultiPanelTest : public derivedfixture::DataManagerTest
{
protected:
    // The category names are chosen for the lookup tests: _gabaergic_x differs from its partner in
    // case only, and _Glutamatergic_X2 is a near miss. With the placeholder at 0 they get the
    // indices 1 to 6, which leaves 0 free to mean that no layout was found.
    void SetUp() override
    {
        const derivedfixture::Matrix values{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
        manager = derivedfixture::loadFiles(
            {{"human.h5", values}, {"marmoset.h5", values}, {"mouse.h5", values}});
        manager->dimensionNames = QStringList{"g0", "g1"};
        manager->metaData.resize(1);
        manager->metaData[0].name = QStringLiteral("<Select Meta-Data>");
        for (const char* name : {"_Overview_X", "_Overview_Y", "_gabaergic_x", "_GABAergic_Y",
                                 "_Glutamatergic_X2", "_Glutamatergic_Y"})
            addLayoutCategory(QString::fromLatin1(name));
        // Two plots are enough here. Tests create point sets for mouse_tsne only, so rat_tsne
        // shows what happens when a set does not exist.
        for (const char* name : {"mouse_tsne", "rat_tsne"}) {
            auto plot = std::make_unique<WQM_2DPlotAnalysis>(true);
            plot->initialize(&ui, name);
            plot->setUseMetaData(true); // as the comparison viewer sets it
            plots.push_back(std::move(plot));
        }
    }

    // Values 10 x file + row, so every cell sits somewhere else.
    void addLayoutCategory(const QString& name)
    {
        // The X and Y categories get the same values, so a cell's two coordinates are equal: row 3
        // of file 2 lies at (23, 23).
        MetaDataCategory category;
        category.name = name;
        category.numeric = 1;
        for (int f = 0; f < 3; ++f) {
            category.values.emplace_back();
            for (int r = 0; r < 4; ++r)
                category.values.back().push_back(
                    MetaDataValue{QString::number(10 * f + r), "#000000", 0});
        }
        manager->metaData.push_back(category);
    }

    // Gives the plots in creation order as plain pointers. The fixture keeps ownership, and panels
    // made inside a test are gone before the plots are.
    std::vector<WQM_Analysis*> list() const
    {
        std::vector<WQM_Analysis*> analyses;
        for (const auto& plot : plots)
            analyses.push_back(plot.get());
        return analyses;
    }

    // Finds the index by exact name, case included, unlike the panel's own search, so that a test
    // can name the one category it expects. Returns -1 if there is none.
    int category(const char* name) const
    {
        for (size_t i = 0; i < manager->metaData.size(); ++i)
            if (manager->metaData[i].name == QLatin1String(name))
                return int(i);
        return -1;
    }

    WQM_DataManager* manager = nullptr;
    RecordingUiInterface ui;
    std::vector<std::unique_ptr<WQM_2DPlotAnalysis>> plots;
    // Parent of the panels made in the tests. These are local objects, so they are destroyed
    // before it and are not deleted twice.
    QWidget dock;
};

TEST_F(MultiPanelTest, BuildsThePlotLayoutWithTheSubsetChooserAndNoHandle)
{
    UI_MultiTsneSettingsSliderWidget panel(list(), true, 30, &dock);
    EXPECT_EQ(panel.analysisKind(), UI_TsneSettingsSliderWidget::PlotKind);
    EXPECT_FALSE(panel.handleButton->isVisibleTo(&panel));
    EXPECT_FALSE(panel.handleButton->isEnabled());
    EXPECT_TRUE(panel.cameraButton->isVisibleTo(&panel));
    EXPECT_EQ(panel.currentMarker, -1);
    // The span starts out inverted, lower end at the largest float and upper end at the smallest,
    // so the first reported span replaces both ends when the union is formed.
    EXPECT_EQ(panel.spanLower, FLT_MAX);
    EXPECT_EQ(panel.spanUpper, -FLT_MAX);
    ASSERT_NE(panel.mapChooser, nullptr);
    QStringList items;
    for (int i = 0; i < panel.mapChooser->count(); ++i)
        items << panel.mapChooser->itemText(i);
    EXPECT_EQ(items, (QStringList{"Overview", "GABAergic", "Glutamatergic", "Non-Neuronal"}));
    EXPECT_EQ(panel.mapChooser->currentText(), "Overview");
    EXPECT_GE(panel.mapChooser->minimumWidth(), 200);
    const auto labels = panel.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == "Select tSNE map:"; }));

    // Without accumulation the span stays (0, 0).
    UI_MultiTsneSettingsSliderWidget plain(list(), false, 30, &dock);
    EXPECT_EQ(plain.spanLower, 0.0f);
    EXPECT_EQ(plain.spanUpper, 0.0f);
}

TEST_F(MultiPanelTest, AccumulatedSpansAreTheUnionOfTheMapsSpansForOneMarker)
{
    UI_MultiTsneSettingsSliderWidget panel(list(), true, 30, &dock);
    QSignalSpy spans(&panel, &UI_TsneSettingsSliderWidget::parentSetMarkerSpan);
    // Removes the newest emission as it reads it and gives its two arguments as a pair.
    auto last = [&] {
        const QList<QVariant> args = spans.takeLast();
        return std::make_pair(args.at(0).toFloat(), args.at(1).toFloat());
    };

    // The panel listens to its own signal to learn which marker is current, so emitting it stands
    // in for a choice in the combo box.
    emit panel.parentSetMarker(1);
    // Only the second pair, the span, enters the union; the range of -1 to 9 does not show up in
    // what is sent.
    panel.setMarkerRange({-1, 9}, {0, 2});
    EXPECT_EQ(last(), std::make_pair(0.0f, 2.0f));
    // The lower end is the smaller of 0 and 1 and the upper end the larger of 2 and 5, hence (0,
    // 5).
    panel.setMarkerRange({-1, 9}, {1, 5});
    EXPECT_EQ(last(), std::make_pair(0.0f, 5.0f));

    // The same marker again keeps the union; a narrower report cannot shrink it.
    emit panel.parentSetMarker(1);
    panel.setMarkerRange({-1, 9}, {2, 3});
    EXPECT_EQ(last(), std::make_pair(0.0f, 5.0f));

    // Another marker starts over from its first report.
    emit panel.parentSetMarker(0);
    // The change of marker drops the old union. Otherwise the report of (3, 4) would come out as
    // (0, 5).
    EXPECT_EQ(panel.currentMarker, 0);
    panel.setMarkerRange({-1, 9}, {3, 4});
    EXPECT_EQ(last(), std::make_pair(3.0f, 4.0f));

    UI_MultiTsneSettingsSliderWidget plain(list(), false, 30, &dock);
    QSignalSpy plainSpans(&plain, &UI_TsneSettingsSliderWidget::parentSetMarkerSpan);
    // Without accumulation the report (1, 5) is not merged, and the signal carries the panel's
    // unchanged (0, 0).
    emit plain.parentSetMarker(1);
    plain.setMarkerRange({-1, 9}, {1, 5});
    ASSERT_EQ(plainSpans.size(), 1);
    EXPECT_EQ(plainSpans[0].at(0).toFloat(), 0.0f);
    EXPECT_EQ(plainSpans[0].at(1).toFloat(), 0.0f);
}

// Follows the chooser from its text to two layout categories, then to a point set per plot and a
// new computation. The current selections are emptied only when both categories are found.
TEST_F(MultiPanelTest, SubsetsFindTheirLayoutIgnoringCaseAndRetargetEveryPlot)
{
    UI_MultiTsneSettingsSliderWidget panel(list(), true, 30, &dock);
    WQM_DerivedDataPoints* mouse = manager->getDerivedDataPoints("mouse_tsne", true);
    mouse->points = {{0, 0}, {1, 2}};
    WQM_DerivedDataPoints* gaba = manager->getDerivedDataPoints("mouse_tsne_GABAERGIC", true);
    // One cell, row 3 of file 2, so the recomputed plot can be recognised by the single position
    // (23, 23).
    gaba->points = {{2, 3}};
    // Both selections are filled so that their clearing can be seen. Only the first has a
    // callback, which shows that a selection without one is cleared as well.
    manager->getSelection(0)->points = {{0, 1}};
    manager->getSelection(0)->callback = &ui;
    manager->getSelection(1)->points = {{1, 1}};

    // The names are matched without regard to case, so _gabaergic_x and _GABAergic_Y are found at
    // indices 3 and 4 and printed in that order.
    const std::string printed = captureStdout([&] { panel.mapChooser->setCurrentIndex(1); });
    EXPECT_EQ(printed, "selected markers are " + std::to_string(category("_gabaergic_x")) + "\t" +
                           std::to_string(category("_GABAergic_Y")) +
                           "\nmouse_tsne_GABAERGIC selected\nrat_tsne_GABAERGIC selected\n");
    EXPECT_TRUE(manager->getSelection(0)->points.empty());
    EXPECT_TRUE(manager->getSelection(1)->points.empty());
    EXPECT_EQ(ui.count(UiOp::DataRefreshed), 1); // only selection 0 has a callback
    EXPECT_EQ(plots[0]->inputSelection, gaba);
    EXPECT_THAT(plots[0]->activeMarkers,
                ElementsAre(category("_gabaergic_x"), category("_GABAergic_Y")));
    ASSERT_EQ(plots[0]->pointCount, 1u);
    EXPECT_THAT(plots[0]->values, ElementsAre(23, 23));
    // A set that does not exist yet is made, empty: that plot shows nothing.
    EXPECT_EQ(plots[1]->inputSelection->name(), "rat_tsne_GABAERGIC");
    EXPECT_EQ(plots[1]->pointCount, 0u);

    // "_Glutamatergic_X2" is no match: nothing changes beyond the printout.
    ui.clear();
    // Filled again, because after the previous choice an empty selection would not reveal an
    // unwanted clearing.
    manager->getSelection(0)->points = {{0, 1}};
    // The X layout is not found and shows up as index 0, and one missing half is enough to leave
    // plots and selections as they were.
    EXPECT_EQ(captureStdout([&] { panel.mapChooser->setCurrentIndex(2); }),
              "selected markers are 0\t" + std::to_string(category("_Glutamatergic_Y")) + "\n");
    EXPECT_EQ(manager->getSelection(0)->points.size(), 1u);
    EXPECT_EQ(plots[0]->inputSelection, gaba);
    EXPECT_TRUE(ui.empty());

    // Back to "Overview": the per-file sets named after the plots.
    captureStdout([&] { panel.mapChooser->setCurrentIndex(0); });
    // For the overview the set's name is the plot's name without a suffix.
    EXPECT_EQ(plots[0]->inputSelection, mouse);
    // Cells (0, 0) and (1, 2) get the values 0 and 10 + 2 = 12, each once for x and once for y.
    EXPECT_THAT(plots[0]->values, ElementsAre(0, 0, 12, 12));
}

TEST_F(MultiPanelTest, FileChooserShowsTheTwoDocksOfTheChosenFile)
{
    // Set before the panel is built, since its constructor fills the chooser: here with file names
    // in place of the cell subsets.
    manager->datasetKind = 3;
    std::vector<std::unique_ptr<WQM_2DPlotAnalysis>> six;
    std::vector<WQM_Analysis*> analyses;
    for (const char* name : {"a", "b", "c", "a_tsne", "b_tsne", "c_tsne"}) {
        six.push_back(std::make_unique<WQM_2DPlotAnalysis>(true));
        six.back()->initialize(&ui, name);
        analyses.push_back(six.back().get());
    }
    // Six plots give three file entries, because "a" and "a_tsne" belong to the same file.
    UI_MultiTsneSettingsSliderWidget panel(analyses, false, 30, &dock);
    QStringList items;
    for (int i = 0; i < panel.mapChooser->count(); ++i)
        items << panel.mapChooser->itemText(i);
    EXPECT_EQ(items, (QStringList{"Overview", "a", "b", "c"}));

    QMainWindow window;
    QList<QDockWidget*> docks;
    for (const char* name : {"a", "b", "c", "a_tsne", "b_tsne", "c_tsne"}) {
        docks << new QDockWidget(QString::fromLatin1(name), &window);
        window.addDockWidget(Qt::LeftDockWidgetArea, docks.back());
    }
    // The panel needs the docks before a choice can hide or show them. Their titles are the same
    // names as those of the plots.
    panel.setViews(docks);
    panel.mapChooser->setCurrentText("b");
    std::vector<bool> hidden;
    for (QDockWidget* d : docks)
        hidden.push_back(d->isHidden());
    // For "b" the docks at positions 1 and 4, "b" and "b_tsne", stay. The window itself is not
    // shown, so each dock's own hidden flag is read instead of its visibility.
    EXPECT_THAT(hidden, ElementsAre(true, false, true, true, false, true));
    panel.mapChooser->setCurrentText("Overview");
    for (QDockWidget* d : docks)
        EXPECT_FALSE(d->isHidden()) << d->windowTitle().toStdString();
}

TEST_F(MultiPanelTest, TakesItsDocksSizeWithoutMovingOrHoldingTheDockWide)
{
    dock.resize(480, 300);
    UI_MultiTsneSettingsSliderWidget panel(list(), true, 30, &dock);
    panel.move(3, 4);
    // The size passed in is ignored, and the panel takes 480 x 300 from its parent and keeps its
    // position.
    panel.fitToParent(QSize(10, 10));
    EXPECT_EQ(panel.parentSize(), QSize(480, 300));
    EXPECT_EQ(panel.pos(), QPoint(3, 4));
    // A dock once wide can be made narrow again: the panel asks only for what its controls need.
    dock.resize(1400, 300);
    panel.resize(1400, panel.height());
    panel.fitToParent(QSize());
    // A minimum width left over from the 1400 px would stop the dock from being narrowed again.
    EXPECT_EQ(panel.minimumWidth(), 0);
    EXPECT_LT(panel.minimumSizeHint().width(), 600);
}

TEST_F(MultiPanelTest, ItsControlsWrapInANarrowDock)
{
    QVBoxLayout column(&dock);
    // Without margins the panel gets the full width of the dock, which the width check in the loop
    // relies on.
    column.setContentsMargins(0, 0, 0, 0);
    UI_MultiTsneSettingsSliderWidget panel(list(), true, 30, &dock);
    column.addWidget(&panel);
    dock.show();
    // The last width is the narrowest the panel asks for.
    for (int width : {1400, 900, 600, 0}) {
        // Zero stands for the panel's own minimum, which is asked for only when its turn comes,
        // after the wider layouts have been applied.
        if (width == 0)
            width = panel.minimumSizeHint().width();
        SCOPED_TRACE("width " + std::to_string(width));
        dock.resize(width, 400);
        // A change of width can make the controls wrap and so request another layout, so events
        // are processed several times before anything is measured.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(panel.width(), width);
        const std::vector<QWidget*> controls = layoutcheck::controlsOf(&panel);
        EXPECT_GE(controls.size(), 10u);
        const QStringList problems = layoutcheck::problems(&panel, controls, panel.rect());
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
        // With room the choices stand beside the map chooser, as laid down; short of it, below.
        const int chooserBottom =
            panel.mapChooser->mapTo(&panel, QPoint()).y() + panel.mapChooser->height();
        // The marker combo box counts as beside the chooser if its top lies above the chooser's
        // bottom edge. That holds at 1400 and 900 px but not at 600 px or the minimum.
        const bool beside = panel.markerCombo->mapTo(&panel, QPoint()).y() < chooserBottom;
        EXPECT_EQ(beside, width >= 900);
    }
    // Taken out of the layout first, because the panel is destroyed before the layout at the end
    // of the test.
    column.removeWidget(&panel);
}

} // namespace
