/*
 * Checks which selected cells a 2-D plot turns into points, in what order, and which interface
 * calls a compute sends. The fixture loads two small files and a five-cell selection and hands
 * them to the plot; a test sets the active markers and then calls compute, which brings points,
 * pointFiles and values up to date together. The interface is told to initialise again when the
 * number of points changes, so the tests depend on the count left by the preceding compute and
 * clear the recorded calls between steps.
 */
#include "engine/analyses/WQM_2DPlotAnalysis.h"

#include "AnalysisFixture.h"
#include "RecordingUiInterface.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/model/MetaDataCategory.h"
#include "engine/analyses/WQM_Static2DPlotAnalysis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Two files of three dimensions; the selection takes rows of both.
class PlotAnalysisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Values are row by row, one column per marker. The single NaN sits in file 0, row 1,
        // marker 1, so a plot loses that cell only if it uses marker 1.
        data.addFile("a.fcs", 3, 3, {1, 2, 3, /**/ 4, kNaN, 6, /**/ 7, 8, 9});
        data.addFile("b.fcs", 2, 3, {10, 11, 12, /**/ 13, 14, 15});
        // Pairs are file, then row. The files are interleaved on purpose: the plotted points must
        // keep this order and not be sorted by file.
        selection.points = {{1, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 0}};
        // The files have to be loaded by now, because initialising an analysis without a data set
        // leaves it unset.
        plot.initialize(&ui, "Plot");
        plot.setInputSelection(&selection);
    }

    // A numeric category whose labels are given per file and row.
    void addCategory(const QString& name, const std::vector<std::vector<QString>>& labels)
    {
        MetaDataCategory category;
        category.name = name;
        category.numeric = 1;
        for (const auto& file : labels) {
            // One list per file, in loading order. A list shorter than its file leaves the
            // remaining rows without a value.
            category.values.emplace_back();
            for (const QString& label : file)
                category.values.back().push_back(MetaDataValue{label, "#000000", 0});
        }
        data.manager()->metaData.push_back(category);
    }

    // Members are destroyed in reverse order, so the plot goes before the selection, interface and
    // data it was given.
    analysistest::LoadedDataSet data;
    RecordingUiInterface ui;
    WQM_DerivedDataPoints selection;
    WQM_2DPlotAnalysis plot{false};
};

TEST_F(PlotAnalysisTest, PositionsAreTheMarkerValuesAndCellsWithoutOneAreLeftOut)
{
    plot.setActiveMarkers({2, 1});
    plot.compute();
    // (0, 1) has NaN at marker 1 and is not plotted.
    EXPECT_THAT(plot.points,
                ElementsAre(PointRef{1, 1}, PointRef{0, 0}, PointRef{0, 2}, PointRef{1, 0}));
    EXPECT_EQ(plot.pointCount, 4u);
    EXPECT_THAT(plot.pointFiles, ElementsAre(1, 0, 0, 1));
    // x and y follow the order of the active markers: cell (1, 1) holds 13, 14, 15, so markers 2
    // and 1 give 15, 14.
    EXPECT_THAT(plot.values, ElementsAre(15, 14, 3, 2, 9, 8, 12, 11));
    EXPECT_EQ(plot.virtualContainer.points, plot.points);
    // The container covers all three columns, not just the two plotted. Point 2 is cell (0, 2)
    // with 7, 8, 9, so its column 0 reads 7 although marker 0 is not active.
    EXPECT_EQ(plot.virtualContainer.count, 3u);
    EXPECT_EQ(plot.virtualContainer.get(2, 0), 7.0f);
    EXPECT_THAT(ui.operations(), ElementsAre(UiOp::AnalysisInitialized, UiOp::AnalysisFinished));
    EXPECT_EQ(ui.calls[0].object, &plot);

    // Other markers, the same number of points: no new initialisation, new values.
    ui.clear();
    plot.setActiveMarkers({0, 2});
    plot.compute();
    // Markers 0 and 2 avoid the NaN, so the count rises from 4 to 5 and a new initialisation is
    // due.
    EXPECT_EQ(plot.pointCount, 5u);
    EXPECT_THAT(ui.operations(), ElementsAre(UiOp::AnalysisInitialized, UiOp::AnalysisFinished));
    ui.clear();
    plot.setActiveMarkers({2, 0});
    plot.compute();
    EXPECT_THAT(plot.values, ElementsAre(15, 13, 3, 1, 6, 4, 9, 7, 12, 10));
    // Swapping the axes changes the values but leaves 5 points, so the finish is reported alone.
    EXPECT_THAT(ui.operations(), ElementsAre(UiOp::AnalysisFinished));
}

TEST_F(PlotAnalysisTest, NothingToPlotEmptiesThePlot)
{
    plot.setActiveMarkers({0, 2});
    plot.compute();
    ui.clear();

    plot.setActiveMarkers({});
    plot.compute();
    EXPECT_THAT(plot.values, IsEmpty());
    EXPECT_THAT(plot.pointFiles, IsEmpty());
    EXPECT_EQ(plot.pointCount, 0u);
    // Going from 5 points to 0 is a change of count too, so the emptied plot is initialised once
    // more.
    EXPECT_THAT(ui.operations(), ElementsAre(UiOp::AnalysisInitialized, UiOp::AnalysisFinished));

    ui.clear();
    plot.compute(); // was empty already
    EXPECT_THAT(ui.operations(), ElementsAre(UiOp::AnalysisFinished));

    // A marker the files do not have plots nothing rather than reading past the rows.
    ui.clear();
    plot.setActiveMarkers({0, 7});
    ::testing::internal::CaptureStdout();
    plot.compute();
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::HasSubstr("no column 7"));
    EXPECT_EQ(plot.pointCount, 0u);
    EXPECT_THAT(ui.operations(), ElementsAre(UiOp::AnalysisFinished));

    WQM_2DPlotAnalysis noInput(false);
    noInput.initialize(&ui, "No input");
    noInput.setActiveMarkers({0, 1});
    ui.clear();
    // Without an input selection compute still reports its finish. The count was 0 from the start,
    // so no initialisation comes before it.
    noInput.compute();
    EXPECT_EQ(noInput.pointCount, 0u);
    EXPECT_THAT(ui.operations(), ElementsAre(UiOp::AnalysisFinished));
}

TEST_F(PlotAnalysisTest, PositionsFromNumericMetaData)
{
    // Labels are read as numbers, blanks around them and exponents included: " 3 " becomes 3 and
    // "-1e2" becomes -100.
    addCategory("x", {{"12.5", "abc", " 3 "}, {"-1e2", ""}});
    addCategory("y", {{"1", "2", "3"}, {"4"}}); // b's row 1 has no value
    plot.setUseMetaData(true);
    // With metadata in use these are category indices, and the two added above follow the
    // placeholder at 0.
    plot.setActiveMarkers({1, 2});
    plot.compute();
    // (1, 1): empty x and no y; (0, 1): x "abc".
    EXPECT_THAT(plot.points, ElementsAre(PointRef{0, 0}, PointRef{0, 2}, PointRef{1, 0}));
    EXPECT_THAT(plot.values, ElementsAre(12.5f, 1, 3, 3, -100, 4));

    // Category 0 is the placeholder without values; an index past the categories plots nothing.
    plot.setActiveMarkers({0, 1});
    plot.compute();
    EXPECT_EQ(plot.pointCount, 0u);
    plot.setActiveMarkers({1, 9});
    ::testing::internal::CaptureStdout();
    plot.compute();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(plot.pointCount, 0u);
}

TEST_F(PlotAnalysisTest, ClustersOfPlottedPoints)
{
    plot.setActiveMarkers({0, 1});
    plot.compute(); // points (1,1), (0,0), (0,2), (1,0)
    // The numbers are positions in plot.points, not rows: 0 and 2 stand for cells (1, 1) and (0,
    // 2). Position 99 lies past the four points and is dropped, leaving 3 alone in the second
    // cluster.
    WQM_DerivedDataClusters* clusters = plot.createClusters({{0, 2}, {3, 99}}, "density");
    ASSERT_NE(clusters, nullptr);
    EXPECT_EQ(clusters->name(), "Plot - density");
    ASSERT_EQ(clusters->clusterCount(), 2);
    EXPECT_THAT(clusters->members[0], ElementsAre(PointRef{1, 1}, PointRef{0, 2}));
    EXPECT_THAT(clusters->members[1], ElementsAre(PointRef{1, 0}));
    // The position in the plot is kept beside the cell it resolves to.
    EXPECT_THAT(clusters->memberIndices[1], ElementsAre(3));
    EXPECT_THAT(clusters->markerList, ElementsAre(0, 1));
    EXPECT_EQ(clusters->source, &selection);
    EXPECT_EQ(plot.createClusters({{1}}, "density"), clusters); // reused
}

TEST_F(PlotAnalysisTest, StaticPlotKeepsItsFirstInputAndMarkers)
{
    WQM_Static2DPlotAnalysis fixed(true);
    fixed.initialize(&ui, "Fixed");
    EXPECT_EQ(fixed.type, WQM_Analysis::Plot2D);
    EXPECT_TRUE(fixed.comparisonView);
    WQM_DerivedDataPoints other;
    other.points = {{0, 0}};
    fixed.setInputSelection(&selection);
    fixed.setInputSelection(&other);
    EXPECT_EQ(fixed.inputSelection, &selection);
    // An empty list does not count as the first choice, so {0, 2} is still accepted and {1, 2} is
    // then ignored.
    fixed.setActiveMarkers({});
    fixed.setActiveMarkers({0, 2});
    fixed.setActiveMarkers({1, 2});
    EXPECT_THAT(fixed.activeMarkers, ElementsAre(0, 2));
    fixed.compute();
    // Five points confirm that markers 0 and 2 were used; marker 1 would have lost the NaN cell
    // and left four.
    EXPECT_EQ(fixed.pointCount, 5u);
}

} // namespace
