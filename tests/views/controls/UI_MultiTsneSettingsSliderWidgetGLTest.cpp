// One shared panel driving three plot docks on real maps under Xvfb: a marker choice colours all
// of them with the union of their spans, a span change recolours all three, and the subset
// chooser switches every plot to its subset's cells and layout.
#include "views/controls/UI_MultiTsneSettingsSliderWidget.h"

#include "DerivedDataFixture.h"
#include "PlotDockFixture.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/model/MetaDataCategory.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "views/map/UI_ScatterplotWidget.h"
#include "views/plot/UI_2DMarkerPlotWidget.h"

#include <QComboBox>
#include <QDockWidget>
#include <QImage>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using plotfixture::mapPosition;

// The index into this list is also the file index in each PointRef, and the names serve for the
// files, the point sets, the plots and the dock titles alike.
const char* const kFiles[3] = {"human", "marmoset", "mouse"};

// Builds the whole chain for each test: loaded files, layout categories, one plot per file, the
// shared panel, then one dock per plot. The order matters because the panel takes the finished
// list of plots and each dock takes the panel. Tests act on the panel alone and read the effect
// from the plots and from the renderers behind the docks.
class SharedPanelGLTest : public derivedfixture::DataManagerTest
{
protected:
    // 40 cells per file; every cell has the value 2.5 of marker g0. The overview layout places
    // cell r of file f at (r % 10, r / 10 + f); the GABAergic layout only knows rows 0 to 19.
    void SetUp() override
    {
        std::vector<derivedfixture::FileSpec> files;
        for (const char* name : kFiles)
            files.push_back({QString::fromLatin1(name) + ".h5",
                             derivedfixture::Matrix(40, std::vector<float>{2.5f, 1.0f})});
        manager = derivedfixture::loadFiles(files);
        manager->datasetKind = 2;
        manager->callback = &hub;
        // Entry 0 is a placeholder, so the four layout categories added below get the indices 1 to
        // 4.
        manager->metaData.resize(1);
        manager->metaData[0].name = "<Select Meta-Data>";
        addLayout("_Overview_X", [](int, int r) { return QString::number(r % 10); });
        addLayout("_Overview_Y", [](int f, int r) { return QString::number(r / 10 + f); });
        // Rows 20 to 39 have no number in this layout. They are also left out of the GABAergic
        // point sets below, so the subset plots do not ask for them.
        addLayout("_GABAergic_X", [](int, int r) { return r < 20 ? QString::number(r) : "NA"; });
        addLayout("_GABAergic_Y", [](int, int r) { return r < 20 ? QString::number(r) : "NA"; });

        std::vector<WQM_Analysis*> analyses;
        for (int f = 0; f < 3; ++f) {
            WQM_DerivedDataPoints* all = manager->getDerivedDataPoints(kFiles[f], true);
            // The set's name is the plot's name plus the subset in capitals, which is the name the
            // chooser test expects to find selected.
            WQM_DerivedDataPoints* gaba =
                manager->getDerivedDataPoints(QString(kFiles[f]) + "_GABAERGIC", true);
            for (uint64_t r = 0; r < 40; ++r) {
                all->points.push_back(PointRef{int16_t(f), r});
                if (r < 20)
                    gaba->points.push_back(PointRef{int16_t(f), r});
            }
            auto plot = std::make_unique<WQM_2DPlotAnalysis>(true);
            plot->initialize(&hub, kFiles[f]);
            plot->setInputSelection(all);
            // With metadata in use, the active markers 1 and 2 mean the categories _Overview_X and
            // _Overview_Y, not columns of the expression matrix.
            plot->setUseMetaData(true);
            plot->setActiveMarkers({1, 2});
            // The panel and the docks get plain pointers, while the plots vector keeps ownership.
            analyses.push_back(plot.get());
            plots.push_back(std::move(plot));
        }

        auto* panelDock = new QDockWidget(&window);
        panelDock->setMinimumWidth(450);
        // Made before the plot docks, whose constructors take the panel they are to follow.
        panel = new UI_MultiTsneSettingsSliderWidget(analyses, true, 30, panelDock);
        panelDock->setWidget(panel);
        window.addDockWidget(Qt::RightDockWidgetArea, panelDock);
        for (int f = 0; f < 3; ++f) {
            auto* dock =
                new UI_2DMarkerPlotWidget(&window, plots[size_t(f)].get(), nullptr, 1, panel);
            dock->setWindowTitle(kFiles[f]);
            dock->setMinimumWidth(200);
            window.addDockWidget(Qt::LeftDockWidgetArea, dock, Qt::Horizontal);
            docks.push_back(dock);
        }
        hub.docks = docks;
        window.resize(1100, 600);
        window.show();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
        // exposed window and on renderers that exist.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (size_t f = 0; f < 3; ++f) {
            plots[f]->compute();
            // Grabbing a frame draws the map right away instead of waiting for the event loop. The
            // renderer the tests reach into is checked straight after.
            docks[f]->scatterplot->grabFramebuffer();
            ASSERT_NE(docks[f]->scatterplot->_renderer, nullptr);
            ASSERT_EQ(plots[f]->pointCount, 40u);
        }
    }

    void TearDown() override
    {
        // The hub's list is emptied first so that it holds no pointers to deleted docks. The docks
        // then go while the plots they show and the loaded data still exist.
        hub.docks.clear();
        for (UI_2DMarkerPlotWidget* dock : docks)
            delete dock;
        derivedfixture::DataManagerTest::TearDown();
    }

    // Adds one category holding a list of 40 values per file, with label(f, r) giving the text for
    // row r of file f. The order of the calls fixes the index by which a plot refers to the
    // category.
    template <class Label> void addLayout(const char* name, Label label)
    {
        MetaDataCategory category;
        category.name = name;
        category.numeric = 1;
        for (int f = 0; f < 3; ++f) {
            category.values.emplace_back();
            for (int r = 0; r < 40; ++r)
                category.values.back().push_back(MetaDataValue{label(f, r), "#000000", 0});
        }
        manager->metaData.push_back(category);
    }

    // The colour drawn nearest to the plot's cell 5, at (5, f) of the overview layout.
    QRgb cellColour(size_t f)
    {
        UI_ScatterplotWidget* map = docks[f]->scatterplot;
        const QImage frame = map->grabFramebuffer();
        // Both axes share the range 0 to 9, the larger one.
        auto unit = [](float v) { return v / 9.0 * 0.8 + 0.1; };
        // The data range fills the middle 80 percent of the map. Cell 5 lies at 5 / 9 * 0.8 + 0.1
        // = 0.544 across, and for file 2 its height is 2 / 9 * 0.8 + 0.1 = 0.278.
        const QPoint centre = mapPosition(map, unit(5), unit(float(f)));
        // The largest value, 9, maps to 0.9, so no cell is centred as high as 0.97 and the pixel
        // there shows the plain background.
        const QRgb background = frame.pixel(mapPosition(map, unit(5), 0.97));
        // Searches squares of growing size, from the centre pixel up to 7 x 7, so a small rounding
        // error in the position does not miss the cell and pixels close to the centre win.
        for (int radius = 0; radius < 4; ++radius)
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const QPoint p = centre + QPoint(dx, dy);
                    if (frame.valid(p) && frame.pixel(p) != background)
                        return frame.pixel(p);
                }
        // Records the failure without leaving the test, since a function that returns a value
        // cannot use the fatal assertions.
        ADD_FAILURE() << "no cell drawn near " << centre.x() << ", " << centre.y();
        return background;
    }

    WQM_DataManager* manager = nullptr;
    plotfixture::PlotHub hub;
    std::vector<std::unique_ptr<WQM_2DPlotAnalysis>> plots;
    // Declared after the plots and therefore destroyed before them, so the panel inside the window
    // does not outlive the analyses it points to.
    QMainWindow window;
    UI_MultiTsneSettingsSliderWidget* panel = nullptr;
    std::vector<UI_2DMarkerPlotWidget*> docks;
};

TEST_F(SharedPanelGLTest, OneMarkerChoiceAndOneSpanChangeRecolourEveryPlot)
{
    // Spans the maps keep for g0 (as after an earlier edit of each): their union is (0, 5).
    const std::pair<float, float> own[3] = {{0, 2}, {1, 5}, {0.5f, 1}};
    for (size_t f = 0; f < 3; ++f)
        docks[f]->scatterplot->_renderer->_markerSpans[0] = own[f];
    ASSERT_EQ(panel->markerCombo->itemText(1), "g0");
    // Entry 0 of the combo box is not a marker, so index 1 selects marker 0, as the checks below
    // show.
    panel->markerCombo->setCurrentIndex(1);
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(docks[f]->scatterplot->_currentMarker, 0);
        EXPECT_EQ(docks[f]->scatterplot->_renderer->_markerSpans[0], std::make_pair(0.0f, 5.0f))
            << kFiles[f];
    }
    // Kept per plot, since each new colour is compared with the same plot's earlier one.
    QRgb before[3];
    for (size_t f = 0; f < 3; ++f)
        before[f] = cellColour(f);

    // 2.5 lies in the middle of (0, 5) and below (4, 5).
    panel->setMarkerSpan(4, 5);
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(docks[f]->scatterplot->_renderer->_markerSpans[0], std::make_pair(4.0f, 5.0f));
        EXPECT_NE(cellColour(f), before[f]) << kFiles[f];
    }
}

TEST_F(SharedPanelGLTest, TheChooserSwitchesEveryPlotToTheNamedSubset)
{
    // Choosing the entry by its text changes the current index, and the plots are switched and
    // recomputed before the call returns.
    panel->mapChooser->setCurrentText("GABAergic");
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(plots[f]->inputSelection->name(), std::string(kFiles[f]) + "_GABAERGIC");
        ASSERT_EQ(plots[f]->pointCount, 20u);
        // The subset's layout: cell r at (r, r).
        const std::vector<float>& positions = docks[f]->scatterplot->_renderer->_positions;
        // Positions are stored as x, y pairs: 20 cells give 40 numbers, and cell 7 has its x at
        // index 14 and its y at index 15.
        ASSERT_EQ(positions.size(), 40u);
        EXPECT_EQ(positions[2 * 7], 7.0f);
        EXPECT_EQ(positions[2 * 7 + 1], 7.0f);
    }
    // Going back must restore the full sets, 40 cells with two coordinates each.
    panel->mapChooser->setCurrentText("Overview");
    for (size_t f = 0; f < 3; ++f)
        EXPECT_EQ(docks[f]->scatterplot->_renderer->_positions.size(), 80u);
}

} // namespace
