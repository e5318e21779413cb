// The four selection panels that no window creates, each driven through its main path.
#include "panels/selection/UI_ClusterComparisonWidget.h"
#include "panels/selection/UI_InputSelectionListWidget.h"
#include "panels/selection/UI_SelectionQueryWidget.h"
#include "panels/selection/UI_SelectionStatisticsWidget.h"

#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "panels/models/QTableItemModel.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using derivedfixture::pointsOfFile;

namespace {

// One file of 8 cells and 2 markers: marker 0 counts 0, 0.5, 1, 1.5, ...; marker 1 is zero in
// every other cell of the second half.
class SelectionPanelsTest : public derivedfixture::DataManagerTest
{
protected:
    // Marker 0 runs from 0 to 3.5 in steps of 0.5, so expected means and ranges can be worked out
    // by hand. Marker 1 is 2 in cells 0 to 3, 5 and 7, and 0 in cells 4 and 6.
    void SetUp() override
    {
        derivedfixture::Matrix values;
        for (int i = 0; i < 8; ++i)
            values.push_back({0.5f * float(i), i < 4 || i % 2 ? 2.0f : 0.0f});
        manager = derivedfixture::loadFiles({{"cells.h5", values}});
        manager->createPointDataSets();
        manager->callback = &ui;
    }
    WQM_DataManager* manager = nullptr;
    RecordingUiInterface ui;
};

} // namespace

TEST_F(SelectionPanelsTest, ClusterComparisonComparesMeansAndNonZeroShares)
{
    auto* clusters = manager->getDerivedDataClusters("groups", true);
    // The clusters split the file in the middle: rows 0 to 3 against rows 4 to 7.
    clusters->setClusters({pointsOfFile(0, 4), {{0, 4}, {0, 5}, {0, 6}, {0, 7}}},
                          manager->getDerivedDataPoints("All Points", true), {}, nullptr);
    UI_ClusterComparisonWidget panel;
    panel.dataRefreshed(clusters);
    panel.dataRefreshed(clusters); // listed once
    ASSERT_EQ(panel.dataCombo->count(), 1);
    // A and B both on the first cluster: no differences.
    QTableItemModel* model = panel.tableModel;
    ASSERT_EQ(model->rowCount(), 2);
    // Cell 3 of a row holds the difference of the means and cell 4 that of the non-zero shares;
    // there is one row per marker.
    EXPECT_DOUBLE_EQ(model->rows[0].cells[3].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(model->rows[1].cells[4].toDouble(), 0.0);
    panel.clusterB->setCurrentIndex(1);
    EXPECT_EQ(model->columnTitles[2], QString::fromStdString(clusters->clusterName(1)) + "\nMean");
    EXPECT_DOUBLE_EQ(model->rows[0].cells[1].toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(model->rows[0].cells[2].toDouble(), 2.75);
    // Marker 0 averages (0 + 0.5 + 1 + 1.5) / 4 = 0.75 in A and 2.75 in B. This difference and the
    // one below are both positive, although B is higher here and lower there, so the columns hold
    // magnitudes.
    EXPECT_DOUBLE_EQ(model->rows[0].cells[3].toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(model->rows[1].cells[4].toDouble(), 0.5); // all non-zero against half
}

TEST_F(SelectionPanelsTest, InputListMakesANewSelectionFromTheCheckedPoints)
{
    WQM_DerivedDataPoints* all = manager->getDerivedDataPoints("All Points", true);
    // Both names that would come first for a filtered copy are taken, which forces the counter on
    // to (2).
    for (const char* taken : {"All Points- filtered", "All Points- filtered(1)"}) {
        auto* points = new WQM_DerivedDataPoints();
        points->setName(taken);
        manager->addDerivedData(WQM_DerivedData::Points, taken, points);
    }
    UI_InputSelectionListWidget panel;
    panel.setSelection(all);
    EXPECT_EQ(panel.countLabel->text(), "8 available, 8 visible 0 selected");
    panel.model->item(2)->setCheckState(Qt::Checked);
    panel.searchFieldChanged("*1*"); // items are named by row: "1" only
    // Inverting touches the visible items alone: item 1 becomes checked, while item 2 is hidden by
    // the search and keeps its check. That makes 2 selected with 1 visible.
    panel.inverseClicked();
    EXPECT_EQ(panel.countLabel->text(), "8 available, 1 visible 2 selected");
    panel.createNewSelection();
    WQM_DerivedDataPoints* made = manager->listDerivedDataPoints().back();
    EXPECT_EQ(made->name(), "All Points- filtered(2)");
    // The hidden but checked item counts as well, and the points come in list order, not in the
    // order they were checked.
    EXPECT_EQ(made->points, (std::vector<PointRef>{{0, 1}, {0, 2}}));
}

TEST_F(SelectionPanelsTest, SelectionStatisticsFillAndSave)
{
    manager->getSelection(0)->points = pointsOfFile(0, 4);
    // The points were written directly, so the selection has to be told that its statistics no
    // longer match them.
    manager->getSelection(0)->setOutOfDate();
    UI_SelectionStatisticsWidget panel;
    panel.updateStatistics(false); // auto refresh off: nothing
    EXPECT_EQ(panel.table->item(1, 1), nullptr);
    // The button refreshes even while auto refresh is off. Row 1 is marker 0, with the mean 0.75
    // of cells 0 to 3.
    panel.refreshClicked();
    EXPECT_EQ(panel.table->item(1, 1)->text(), "0.75");
    EXPECT_EQ(panel.table->item(2, 2)->text(), "0.00");

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    prompter.answerText(dir.filePath("stats"));
    panel.saveClicked();
    QFile file(dir.filePath("stats.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Two line breaks mean three lines: one ahead of the two marker lines, and none after the
    // last.
    EXPECT_EQ(text.count('\n'), 2);
    EXPECT_TRUE(text.endsWith("2.00, 2.00, 0.00")) << text.toStdString();
}

TEST_F(SelectionPanelsTest, QuerySelectsThePointsThatMeetEveryCondition)
{
    UI_SelectionQueryWidget panel;
    // The combo box has to be filled first, since setCurrentText() on a non-editable one ignores a
    // text it does not list.
    panel.refreshDataSelectionComboBox();
    panel.dataCombo->setCurrentText("All Points");
    panel.AddCondition();
    panel.AddCondition();
    EXPECT_EQ(panel.statusLabel->text(), "out of date");
    // The marker column is left at its initial choice, marker 0. Together the two conditions ask
    // for 1 <= value < 2, which the values 1 and 1.5 in rows 2 and 3 meet.
    qobject_cast<QComboBox*>(panel.conditions->cellWidget(0, 1))->setCurrentIndex(4); // >=
    qobject_cast<QLineEdit*>(panel.conditions->cellWidget(0, 2))->setText("1");
    qobject_cast<QComboBox*>(panel.conditions->cellWidget(1, 1))->setCurrentIndex(0); // <
    qobject_cast<QLineEdit*>(panel.conditions->cellWidget(1, 2))->setText("2");
    manager->getSelection(0)->callback = &ui;
    // Clearing here leaves just the calls made by ApplyConditions(), whose order matters: the data
    // refresh comes before the finished message.
    ui.calls.clear();
    panel.ApplyConditions();
    EXPECT_EQ(manager->getSelection(0)->points, (std::vector<PointRef>{{0, 2}, {0, 3}}));
    EXPECT_EQ(panel.statusLabel->text(), "2 selected");
    EXPECT_THAT(ui.operations(),
                ::testing::ElementsAre(UiOp::DataRefreshed, UiOp::SelectionRefreshFinished));

    auto* empty = manager->getDerivedDataPoints("nothing", true);
    (void)empty;
    panel.refreshDataSelectionComboBox();
    panel.dataCombo->setCurrentText("nothing");
    // The conditions are still in place, but the chosen set has no points; the earlier two
    // selected cells must be replaced by none, not kept.
    panel.ApplyConditions();
    EXPECT_TRUE(manager->getSelection(0)->points.empty());
    EXPECT_EQ(panel.statusLabel->text(), "0 selected");
}
