/*
 * Checks where the marker grid puts its check boxes and how a choice passes between the boxes, the
 * analysis, the shared default states and files. Each test loads data with a given number of
 * markers and calls rebuild, whose argument says whether the sample box is shown. Loading again
 * and rebuilding the same grid shows what carries over when the number of markers changes. The
 * shared defaults are reset after each test.
 */
#include "panels/markers/UI_MarkerSelectionWidget.h"

#include "DerivedDataFixture.h"
#include "ScriptedPrompter.h"

#include "data/settings/DefaultMarkerStates.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_TsneAnalysis.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QPushButton>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

class MarkerGridTest : public derivedfixture::DataManagerTest
{
protected:
    // Three cells with the value 1 in each marker; only the number of markers matters here.
    void load(size_t markers)
    {
        derivedfixture::loadFiles(
            {{"a.fcs", derivedfixture::Matrix(3, std::vector<float>(markers, 1.f))}});
    }
    void TearDown() override
    {
        *defaultMarkerStates() = DefaultMarkerStates();
        derivedfixture::DataManagerTest::TearDown();
    }

    // Grid position (row, column) of a widget.
    static std::pair<int, int> cellOf(QGridLayout* grid, QWidget* widget)
    {
        // The starting values remain for a widget that is not in the grid, so it reads as (-1, -1)
        // and matches no expected position.
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
        return {row, column};
    }
};

} // namespace

TEST_F(MarkerGridTest, LaysOutColumnMajorWithTheSampleBoxLast)
{
    load(5);
    UI_MarkerSelectionWidget grid;
    grid.rebuild(true);
    ASSERT_EQ(grid.checkBoxes.size(), 5u);
    EXPECT_EQ(grid.checkBoxes[0]->text(), "g0");
    // Two rows are filled column by column: box k sits at row k % 2, column k / 2, so box 3 is at
    // (1, 1) and box 4 opens column 2.
    const std::pair<int, int> expected[5] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(cellOf(grid.layout, grid.checkBoxes[size_t(k)]), expected[k]) << k;
    EXPECT_EQ(cellOf(grid.layout, grid.sampleBox), std::make_pair(0, 3));

    load(2);
    grid.rebuild(true);
    // Two markers fit in a single row, so the second moves from (1, 0) to (0, 1).
    EXPECT_EQ(cellOf(grid.layout, grid.checkBoxes[1]), std::make_pair(0, 1));
    EXPECT_EQ(cellOf(grid.layout, grid.sampleBox), std::make_pair(0, 2));
}

TEST_F(MarkerGridTest, ChoiceGrowsInvertsAndReachesTheAnalysis)
{
    load(3);
    WQM_TsneAnalysis analysis(nullptr, 2);
    analysis.initialize(nullptr, "Map");
    UI_MarkerSelectionWidget grid;
    grid.analysis = &analysis;
    grid.rebuild(false);
    EXPECT_THAT(grid.getSelectionBits(), ElementsAre(true, true, true)); // empty: all chosen
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(0, 1, 2));

    // The click unticks marker 1, which leaves 0 and 2; inverting then leaves just 1.
    grid.checkBoxes[1]->click();
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(0, 2));
    grid.inverseClicked();
    EXPECT_THAT(grid.getSelection(), ElementsAre(1));
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(1));
    EXPECT_TRUE(grid.sampleTicked); // no sample box: untouched
    grid.sampleTicked = true;
    EXPECT_THAT(grid.getSelection(), ElementsAre(1)); // no -1 without the sample box

    load(5);
    grid.analysis = nullptr;
    grid.rebuild(true);
    // The three earlier states are kept and the two added markers start unchosen. Only a wholly
    // empty state means that all are chosen.
    EXPECT_THAT(grid.getSelectionBits(), ElementsAre(false, true, false, false, false));
    // The sample box is shown and ticked now, and it is reported as -1 ahead of the marker
    // indices.
    EXPECT_THAT(grid.getSelection(), ElementsAre(-1, 1));
}

TEST_F(MarkerGridTest, LoadsAMarkerStateFileAndStoresTheDefault)
{
    load(4);
    UI_MarkerSelectionWidget grid;
    grid.rebuild(false);
    QTemporaryDir dir;
    QFile file(dir.filePath("states.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two flags for four markers: the boxes without a flag become unticked, while the defaults
    // keep just the two values read.
    file.write("0 1");
    file.close();

    ScriptedPrompter prompter;
    prompter.answerText(file.fileName());
    grid.loadButton->click();
    EXPECT_THAT(grid.getSelectionBits(), ElementsAre(false, true, false, false));
    EXPECT_THAT(defaultMarkerStates()->markerStates, ElementsAre(false, true));
    EXPECT_FALSE(grid.checkBoxes[3]->isChecked());

    // Points the default file at the temporary directory. The key is removed at the end because
    // settings outlast the test.
    settingsInstance()->setValue("dataDefaultFilePath", dir.path());
    grid.defaultButton->click();
    std::vector<bool> stored;
    ASSERT_TRUE(readMarkerStates(dir.filePath("VLTRN_DefaultMarkers.txt").toStdString(), stored));
    // Storing writes the state of all four boxes, not the two flags that were loaded.
    EXPECT_THAT(stored, ElementsAre(false, true, false, false));
    settingsInstance()->remove("dataDefaultFilePath");
}
