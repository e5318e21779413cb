// The plot dock on a real map under Xvfb: two markers chosen in its controls place the cells, a
// rectangle drawn on the plot becomes the global selection, and global selections made
// elsewhere come back as the plot's selection.
#include "views/plot/UI_2DMarkerPlotWidget.h"

#include "DerivedDataFixture.h"
#include "PlotDockFixture.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "views/map/UI_ScatterplotWidget.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <omp.h>

#include <memory>
#include <set>

namespace {

using plotfixture::drag;
using plotfixture::mapPosition;
using ::testing::ElementsAre;

// Cell i of group k = i / 20 lies at g1 = 4 (k % 2) + u, g2 = 4 (k / 2) + u with u = (i % 20) / 20:
// groups 0 to 3 sit at the lower left, lower right, upper left and upper right of the plot.
derivedfixture::Matrix groupedCells(int groups)
{
    derivedfixture::Matrix values;
    for (int i = 0; i < 20 * groups; ++i) {
        const int k = i / 20;
        const float u = float(i % 20) / 20.0f;
        values.push_back({float(k), float(k % 2) * 4 + u, float(k / 2) * 4 + u});
    }
    return values;
}

std::set<PointRef> rowsOfGroup(int16_t file, int group)
{
    std::set<PointRef> rows;
    for (uint64_t r = uint64_t(20 * group); r < uint64_t(20 * group + 20); ++r)
        rows.insert(PointRef{file, r});
    return rows;
}

class PlotDockGLTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        manager = derivedfixture::loadFiles({{"cells.fcs", groupedCells(4)}});
        manager->callback = &hub;
        manager->createPointDataSets();
        analysis.initialize(&hub, "2D Scatterplot View");
        dock = std::make_unique<UI_2DMarkerPlotWidget>(nullptr, &analysis, nullptr, 0, nullptr);
        hub.docks = {dock.get()};
        dock->resize(560, 480);
        dock->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dock.get()));
        map = dock->scatterplot;
        ASSERT_NE(map, nullptr);
        map->grabFramebuffer();
        ASSERT_NE(map->_renderer, nullptr);
    }

    void TearDown() override
    {
        hub.docks.clear();
        dock.reset();
        derivedfixture::DataManagerTest::TearDown();
    }

    // Types the text into an axis chooser and presses Return, as a user picks an axis.
    static void choose(QComboBox* box, const QString& text)
    {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }

    std::set<PointRef> globalSelection(int index) const
    {
        const auto& points = manager->getSelection(index)->points;
        return std::set<PointRef>(points.begin(), points.end());
    }

    std::set<int32_t> mapSelection(int index) const
    {
        const PointSelection& s = map->_renderer->_selections[size_t(index)];
        return std::set<int32_t>(s.begin(), s.end());
    }

    WQM_DataManager* manager = nullptr;
    plotfixture::PlotHub hub;
    WQM_2DPlotAnalysis analysis{false};
    std::unique_ptr<UI_2DMarkerPlotWidget> dock;
    UI_ScatterplotWidget* map = nullptr;
};

TEST_F(PlotDockGLTest, TwoMarkersPlaceTheCellsAndARectangleSelectsThemGlobally)
{
    ASSERT_NE(dock->dataSetBox, nullptr);
    EXPECT_EQ(dock->dataSetBox->currentText(), "All Points");
    for (int i = 0; i < dock->dataSetBox->count(); ++i)
        EXPECT_FALSE(dock->dataSetBox->itemText(i).isEmpty());

    choose(dock->xAxisBox, "G1"); // another letter case names the marker too
    choose(dock->yAxisBox, "g2");
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(1, 2));
    ASSERT_EQ(analysis.pointCount, 80u);
    map->grabFramebuffer();
    WQM_PointRenderer* renderer = map->_renderer.get();
    ASSERT_EQ(renderer->_positions.size(), 160u);
    for (size_t i = 0; i < 80; ++i) {
        EXPECT_EQ(renderer->_positions[2 * i], derivedfixture::storedValue(analysis.points[i], 1));
        EXPECT_EQ(renderer->_positions[2 * i + 1],
                  derivedfixture::storedValue(analysis.points[i], 2));
    }

    // On screen: group 1's cell u = 0.5, at (4.5, 0.5) of the range 0 to 4.95, is drawn; the
    // empty middle of the plot is not.
    const QImage frame = map->grabFramebuffer();
    const QPoint cell = mapPosition(map, 4.5 / 4.95 * 0.8 + 0.1, 0.5 / 4.95 * 0.8 + 0.1);
    const QPoint middle = mapPosition(map, 0.5, 0.5);
    const QRgb background = frame.pixel(middle);
    EXPECT_NE(frame.pixel(cell), background);
    EXPECT_EQ(qRed(background), 252);

    // A rectangle over the lower right corner selects group 1 (with the axes swapped it would
    // be group 2).
    hub.clear();
    drag(map, mapPosition(map, 0.6, 0.4), mapPosition(map, 0.98, 0.02));
    EXPECT_EQ(globalSelection(0), rowsOfGroup(0, 1));
    EXPECT_EQ(manager->getSelection(0)->origin, dock.get());
    EXPECT_EQ(hub.objectsOf(UiOp::SelectionRefreshFinished),
              std::vector<const void*>{manager->getSelection(0)});
    std::vector<int16_t> expected(80, 0);
    for (size_t i = 0; i < 80; ++i)
        if (analysis.points[i].row / 20 == 1)
            expected[i] = 32767;
    EXPECT_EQ(dock->selectionFlags[0], expected);
    EXPECT_EQ(dock->selectionRefs[0].size(), 20u);
}

TEST_F(PlotDockGLTest, GlobalSelectionsMadeElsewhereBecomeThePlotsSelection)
{
    choose(dock->xAxisBox, "g1");
    choose(dock->yAxisBox, "g2");
    map->grabFramebuffer();
    ASSERT_EQ(analysis.pointCount, 80u);

    // Several threads set bits of rows that share 64-bit words: none may be lost.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(4);
    WQM_DerivedDataPoints* global = manager->getSelection(1);
    std::vector<PointRef> list;
    for (uint64_t r = 0; r < 80; ++r)
        if (r % 3 != 0)
            list.push_back(PointRef{0, 79 - r});
    list.push_back(PointRef{0, 900}); // beyond the file: ignored
    list.push_back(PointRef{3, 1});   // no such file: ignored
    global->points = list;
    global->origin = nullptr;
    hub.dataRefreshed(global);
    omp_set_num_threads(threads);
    std::set<int32_t> expected;
    for (size_t i = 0; i < 80; ++i)
        if ((79 - analysis.points[i].row) % 3 != 0)
            expected.insert(int32_t(i));
    EXPECT_EQ(mapSelection(1), expected);
    EXPECT_TRUE(mapSelection(0).empty());

    // Emptying it clears every flag of the map; an empty selection never applied before leaves
    // the flags as they are.
    global->points.clear();
    hub.dataRefreshed(global);
    EXPECT_EQ(dock->selectionFlags[1], std::vector<int16_t>(80, 0));
    EXPECT_TRUE(mapSelection(1).empty());
    EXPECT_TRUE(dock->selectionFlags[0].empty());
    hub.dataRefreshed(manager->getSelection(0));
    EXPECT_TRUE(dock->selectionFlags[0].empty());
}

TEST_F(PlotDockGLTest, MarkersHighlightedElsewhereColourOnlyAShownPlot)
{
    // Chosen from the lists: typing shows the completer's popup, and a popup shown before the
    // window hides and shows again upsets the offscreen platform's window activation later on.
    dock->xAxisBox->setCurrentIndex(1);
    dock->yAxisBox->setCurrentIndex(2);
    map->grabFramebuffer();
    ASSERT_EQ(map->_currentMarker, UI_ScatterplotWidget::NoMarker);
    dock->hide();
    dock->highlightMarker("g0");
    EXPECT_EQ(map->_currentMarker, UI_ScatterplotWidget::NoMarker);
    dock->show();
    dock->highlightMarker("G0"); // the map's names match exactly
    EXPECT_EQ(map->_currentMarker, UI_ScatterplotWidget::NoMarker);
    dock->highlightMarker("g0");
    EXPECT_EQ(map->_currentMarker, 0);
}

TEST_F(PlotDockGLTest, InAComparisonASelectionInOneSpeciesEmptiesTheOtherSpeciesSelection)
{
    hub.docks.clear();
    dock.reset();
    manager =
        derivedfixture::loadFiles({{"human.h5", groupedCells(2)}, {"mouse.h5", groupedCells(2)}});
    manager->datasetKind = 2;
    manager->callback = &hub;
    manager->createPointDataSets();
    WQM_2DPlotAnalysis mouse(true);
    mouse.initialize(&hub, "mouse");
    mouse.setInputSelection(manager->getDerivedDataPoints("mouse.h5", true));
    mouse.setActiveMarkers({1, 2});
    dock = std::make_unique<UI_2DMarkerPlotWidget>(nullptr, &mouse, nullptr, 1, nullptr);
    EXPECT_EQ(dock->xAxisBox, nullptr);
    hub.docks = {dock.get()};
    // Computed before the map has a GL context, as the comparison viewer does: the map is bound
    // once its renderer exists.
    mouse.compute();
    ASSERT_EQ(mouse.pointCount, 40u);
    dock->resize(400, 400);
    dock->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock.get()));
    map = dock->scatterplot;
    map->grabFramebuffer();
    ASSERT_NE(map->_renderer, nullptr);
    ASSERT_EQ(map->_renderer->_numPoints, 40);

    // The secondary selection holds human cells; a rectangle over mouse cells replaces it.
    WQM_DerivedDataPoints* secondary = manager->getSelection(1);
    secondary->points = {{0, 3}, {0, 4}};
    hub.dataRefreshed(secondary);
    drag(map, mapPosition(map, 0.6, 0.4), mapPosition(map, 0.98, 0.02));
    EXPECT_EQ(globalSelection(0), rowsOfGroup(1, 1));
    EXPECT_TRUE(secondary->points.empty());
    EXPECT_EQ(secondary->origin, dock.get());
    EXPECT_TRUE(mapSelection(1).empty());

    // Mouse cells in the secondary selection stay when the primary one is drawn on mouse too.
    secondary->points = {{1, 3}};
    secondary->origin = nullptr;
    hub.dataRefreshed(secondary);
    drag(map, mapPosition(map, 0.02, 0.4), mapPosition(map, 0.4, 0.02));
    EXPECT_EQ(globalSelection(0), rowsOfGroup(1, 0));
    EXPECT_EQ(secondary->points, (std::vector<PointRef>{{1, 3}}));
    hub.docks.clear();
    dock.reset();
}

} // namespace
