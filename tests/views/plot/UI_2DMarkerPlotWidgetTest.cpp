// The plot dock's controls: which axes a typed text names, the data-set list, and the lists of
// names the axis choosers offer.
#include "views/plot/UI_2DMarkerPlotWidget.h"

#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/model/MetaDataCategory.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"

#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using ::testing::ElementsAre;

// Each test starts from one file of two rows and three markers, g0 to g2, plus a placeholder and
// four meta-data categories. Most tests type or pick something in a dock and read the effect back
// from the shared analysis.
class PlotControlsTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        // Rows (1, 2, 3) and (4, 5, 6) have six distinct values, so an expected list shows both
        // the marker and the row each value came from.
        manager = derivedfixture::loadFiles({{"cells.fcs", {{1, 2, 3}, {4, 5, 6}}}});
        manager->callback = &ui;
        manager->createPointDataSets();
        // The placeholder holds index 0, so depth is category 1, donor 2, Depth2 3 and age 4. The
        // expected meta-data axes are these indices.
        manager->metaData.resize(1);
        manager->metaData[0].name = "<Select Meta-Data>";
        addCategory("depth", true, {"10", "20"});
        addCategory("donor", false, {"a", "b"});
        addCategory("Depth2", true, {"1", "2"});
        addCategory("age", true, {"30", "40"});
        analysis.initialize(&ui, "Plot");
    }

    // The labels go into a single inner list, one label per row of the only file, so their number
    // has to match the two rows.
    void addCategory(const QString& name, bool numeric, const std::vector<QString>& labels)
    {
        MetaDataCategory category;
        category.name = name;
        category.numeric = numeric;
        category.values.emplace_back();
        for (const QString& label : labels)
            category.values.back().push_back(MetaDataValue{label, "#000000", 0});
        manager->metaData.push_back(category);
    }

    std::unique_ptr<UI_2DMarkerPlotWidget> makeDock(WQM_Analysis* plot, int hideControls = 0)
    {
        return std::make_unique<UI_2DMarkerPlotWidget>(nullptr, plot, nullptr, hideControls,
                                                       nullptr);
    }

    // The axes the dock sets after these texts.
    std::vector<int32_t> axesFor(UI_2DMarkerPlotWidget& dock, const QString& x, const QString& y)
    {
        // Setting the edit text stands in for typing without Return, so the dock's handler is
        // called by hand once both texts are in place. The result is read from the fixture's
        // analysis, so the dock must have been built on that one.
        dock.xAxisBox->setEditText(x);
        dock.yAxisBox->setEditText(y);
        dock.markerOrDatasetChanged();
        return analysis.activeMarkers;
    }

    WQM_DataManager* manager = nullptr;
    // Declared before the analysis that is given its address, so it is destroyed after it.
    RecordingUiInterface ui;
    WQM_2DPlotAnalysis analysis{false};
};

TEST_F(PlotControlsTest, BuildsTheControlRowAboveTheMap)
{
    auto dock = makeDock(&analysis);
    ASSERT_NE(dock->scatterplot, nullptr);
    QStringList texts;
    for (QLabel* label : dock->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(" Plot:"));
    EXPECT_TRUE(texts.contains(" for DataSet:"));
    EXPECT_EQ(dock->plotTypeBox->itemText(0), "Marker");
    EXPECT_EQ(dock->plotTypeBox->itemText(1), "MetaData");
    EXPECT_TRUE(dock->xAxisBox->isEditable());
    EXPECT_EQ(dock->xAxisBox->count(), 3);
    EXPECT_EQ(dock->xAxisBox->completer()->filterMode(), Qt::MatchContains);
    EXPECT_EQ(dock->xAxisBox->completer()->caseSensitivity(), Qt::CaseInsensitive);
    // The names keep the order of the categories and their letter case. The placeholder and donor,
    // which is not numeric, are left out.
    EXPECT_EQ(dock->metaDataNameModel.stringList(), (QStringList{"depth", "Depth2", "age"}));

    // Without controls only the map is built; without an analysis not even that.
    auto bare = makeDock(&analysis, 1);
    EXPECT_EQ(bare->xAxisBox, nullptr);
    EXPECT_EQ(bare->dataSetBox, nullptr);
    EXPECT_NE(bare->scatterplot, nullptr);
    auto empty = makeDock(nullptr);
    EXPECT_EQ(empty->scatterplot, nullptr);
    EXPECT_EQ(empty->plotTypeBox, nullptr);
}

TEST_F(PlotControlsTest, TypedMarkerNamesMatchWholeNamesInAnyLetterCase)
{
    auto dock = makeDock(&analysis);
    dock->refreshDataSelectionComboBox();
    ASSERT_EQ(dock->dataSetBox->currentText(), "All Points");
    struct Case
    {
        const char* x;
        const char* y;
        // One text that names no marker empties both axes, even if the other is valid. "g" is part
        // of all three names, so the completer's contains filter accepts it, yet it names no axis.
        std::vector<int32_t> axes;
    } cases[] = {{"G2", "g0", {2, 0}}, {"g1", "nothing", {}}, {"g", "g1", {}}, {"", "g1", {}}};
    for (const Case& c : cases) {
        EXPECT_EQ(axesFor(*dock, c.x, c.y), c.axes) << c.x << " " << c.y;
        EXPECT_FALSE(analysis.useMetaDataValues);
        // The first case plots both rows, so the zero expected next also shows that the earlier
        // points are dropped.
        EXPECT_EQ(analysis.pointCount, c.axes.empty() ? 0u : 2u);
    }
    axesFor(*dock, "g2", "G1");
    // Values are stored point by point, x before y: row 0 gives g2 = 3 and g1 = 2, row 1 gives 6
    // and 5.
    EXPECT_THAT(analysis.values, ElementsAre(3, 2, 6, 5));
}

TEST_F(PlotControlsTest, TypedMetaDataNamesMayCarryMoreTextAfterTheCategory)
{
    auto dock = makeDock(&analysis);
    dock->plotTypeBox->setCurrentIndex(1);
    EXPECT_EQ(dock->xAxisBox->model(), &dock->metaDataNameModel);
    // The completer needs the new model as well, or it would go on suggesting marker names.
    EXPECT_EQ(dock->xAxisBox->completer()->model(), &dock->metaDataNameModel);
    struct Case
    {
        const char* x;
        const char* y;
        // The typed text has to begin with a whole category name, not the other way round, so
        // "dep" finds nothing.
        std::vector<int32_t> axes;
    } cases[] = {{"DEPTH", "age", {1, 4}},
                 // "depth" is the first category that "Depth2" and "depth (um)" begin with.
                 {"depth2", "AGE", {1, 4}},
                 {"depth (um)", "age", {1, 4}},
                 {"dep", "age", {}},
                 {"age", "unknown", {}}};
    for (const Case& c : cases) {
        EXPECT_EQ(axesFor(*dock, c.x, c.y), c.axes) << c.x << " " << c.y;
        EXPECT_TRUE(analysis.useMetaDataValues);
    }
    axesFor(*dock, "depth", "age");
    EXPECT_THAT(analysis.values, ElementsAre(10, 30, 20, 40));

    dock->plotTypeBox->setCurrentIndex(0);
    EXPECT_EQ(dock->yAxisBox->model(), &dock->markerNameModel);
    EXPECT_FALSE(analysis.useMetaDataValues);

    // New categories reach the list of names.
    addCategory("weight", true, {"5", "6"});
    // The category was pushed straight into the manager's list, which notifies nobody, so the dock
    // has to be told.
    dock->metaDataUpdated();
    EXPECT_EQ(dock->metaDataNameModel.stringList(),
              (QStringList{"depth", "Depth2", "age", "weight"}));
}

TEST_F(PlotControlsTest, DataSetListNamesEveryPointSetButUnnamedOnesAndKeepsTheChoice)
{
    auto dock = makeDock(&analysis);
    manager->getDerivedDataPoints("", true); // made by a cleared list, never offered
    WQM_DerivedDataPoints* firstRow = manager->getDerivedDataPoints("first row", true);
    firstRow->points = {{0, 0}};
    dock->refreshDataSelectionComboBox();
    QStringList names;
    for (int i = 0; i < dock->dataSetBox->count(); ++i)
        names << dock->dataSetBox->itemText(i);
    EXPECT_FALSE(names.contains(""));
    EXPECT_TRUE(names.contains("first row"));
    EXPECT_EQ(dock->dataSetBox->currentIndex(), 0);

    dock->dataSetBox->setCurrentText("first row");
    EXPECT_EQ(analysis.inputSelection, firstRow);
    axesFor(*dock, "g0", "g1");
    // The chosen set holds only row 0, so one point instead of two proves that the choice limits
    // the plot.
    EXPECT_EQ(analysis.pointCount, 1u);
    manager->getDerivedDataPoints("later", true);
    // Refilling the list with one more name must neither move the choice nor change the analysis's
    // input.
    dock->refreshDataSelectionComboBox();
    EXPECT_EQ(dock->dataSetBox->currentText(), "first row");
    EXPECT_EQ(analysis.inputSelection, firstRow);
}

} // namespace
