/*
 * Compares how a selection is spread over the loaded files with how a map's points are spread over
 * them. The fixture loads files of given sizes, gathers their cells as the map's points and writes
 * the selection straight into the manager. The panel needs its point set assigned before
 * updateStatistics() fills the percentage columns. The tests then read cells by file, not by row,
 * because the table may be sorted.
 */
#include "panels/samples/UI_SampleStatisticsWidget.h"

#include "DerivedDataFixture.h"
#include "ScriptedPrompter.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/settings/UI_Settings.h"

#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using derivedfixture::FileSpec;
using derivedfixture::pointsOfFile;

namespace {

class SampleStatisticsTest : public derivedfixture::DataManagerTest
{
protected:
    // The map's points start out as the cells of the loaded files, so percentages are relative to
    // whole files unless a test replaces them.
    void load(std::vector<size_t> rows)
    {
        std::vector<FileSpec> specs;
        for (size_t f = 0; f < rows.size(); ++f)
            specs.push_back({QStringLiteral("/data/sample%1.h5").arg(f),
                             derivedfixture::Matrix(rows[f], std::vector<float>{1.f})});
        manager = derivedfixture::loadFiles(specs);
        for (size_t f = 0; f < rows.size(); ++f) {
            const auto file = pointsOfFile(int16_t(f), rows[f]);
            points.points.insert(points.points.end(), file.begin(), file.end());
        }
    }

    // Takes the first perFile[f] cells of file f, so {10, 30} selects rows 0 to 9 of file 0 and
    // rows 0 to 29 of file 1. An empty list clears the selection.
    void select(const std::vector<size_t>& perFile)
    {
        std::vector<PointRef>& selected = manager->getSelection(0)->points;
        selected.clear();
        for (size_t f = 0; f < perFile.size(); ++f)
            for (uint64_t r = 0; r < perFile[f]; ++r)
                selected.push_back({int16_t(f), r});
    }

    // Cell text of file f's row (found by its index column, whatever the sort order).
    QString cell(int f, int column)
    {
        for (int r = 0; r < panel->table->rowCount(); ++r)
            if (panel->table->item(r, 0)->data(Qt::DisplayRole).toInt() == f + 1)
                return panel->table->item(r, column)->data(Qt::DisplayRole).toString();
        return QStringLiteral("<missing>");
    }

    float number(int f, int column) { return cell(f, column).toFloat(); }

    WQM_DataManager* manager = nullptr;
    WQM_DerivedDataPoints points;
    std::unique_ptr<UI_SampleStatisticsWidget> panel;
};

} // namespace

TEST_F(SampleStatisticsTest, CountsAndPercentagesFollowTheSelection)
{
    struct Case
    {
        std::vector<size_t> selected;
        float inSelection[2];
        float ofSelection[2];
        float normalized[2];
    };
    // In the second case 30 of 100 and 10 of 300 cells are selected, so 30% and 3.33% of the
    // files. Of the 40 selected cells that is 75% and 25%. Normalizing divides the file
    // percentages by their sum, 30 / 33.33 = 90%, which removes the effect of unequal file sizes.
    const Case cases[] = {{{10, 30}, {10, 10}, {25, 75}, {50, 50}},
                          {{30, 10}, {30, 10.f / 3.f}, {75, 25}, {90, 10}}};
    load({100, 300});
    panel = std::make_unique<UI_SampleStatisticsWidget>();
    panel->pointSet = &points;
    // Name and total are readable before the first updateStatistics() call.
    EXPECT_EQ(cell(1, 1), "sample1.h5");
    EXPECT_EQ(cell(1, 2), "300");
    for (const Case& c : cases) {
        select(c.selected);
        // Sorting by a percentage column must not mix up the rows that the refresh writes.
        panel->table->sortByColumn(4, Qt::DescendingOrder);
        panel->updateStatistics();
        for (int f = 0; f < 2; ++f) {
            EXPECT_EQ(cell(f, 2).toInt(), f == 0 ? 100 : 300);
            EXPECT_EQ(cell(f, 3).toInt(), int(c.selected[size_t(f)]));
            EXPECT_NEAR(number(f, 4), c.inSelection[f], 1e-4);
            EXPECT_NEAR(number(f, 5), c.ofSelection[f], 1e-4);
            EXPECT_NEAR(number(f, 6), c.normalized[f], 1e-4);
        }
    }
}

TEST_F(SampleStatisticsTest, SelectionBeyondTheMapsPointsAndEmptyDivisors)
{
    load({20, 5});
    points.points = pointsOfFile(0, 10); // the map shows 10 cells of file 0, none of file 1
    panel = std::make_unique<UI_SampleStatisticsWidget>();
    panel->pointSet = &points;
    select({20, 0});
    panel->updateStatistics();
    // The divisor is the map's share of the file, not the file itself: 20 selected cells over 10
    // map points give 200%.
    EXPECT_FLOAT_EQ(number(0, 4), 200.f);
    EXPECT_EQ(cell(1, 4), QString()); // no map points: undefined, left empty
    // File 1 has no defined percentage and adds nothing to the sum, so file 0 makes up the whole.
    EXPECT_FLOAT_EQ(number(0, 6), 100.f);

    select({});
    panel->updateStatistics();
    // An empty selection leaves both shares of the selection without a divisor, so they are blank,
    // whereas 0 of 10 map points is a real zero.
    EXPECT_EQ(cell(0, 5), QString());
    EXPECT_EQ(cell(0, 6), QString());
    EXPECT_EQ(cell(0, 4), "0");
}

TEST_F(SampleStatisticsTest, SavesTheTableAsCsv)
{
    load({4});
    panel = std::make_unique<UI_SampleStatisticsWidget>();
    panel->pointSet = &points;
    select({1});
    panel->updateStatistics();

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    prompter.answerText(dir.filePath("stats"));
    panel->saveClicked();
    QFile file(dir.filePath("stats.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One of four cells is selected: 1 / 4 = 25% of the file and 1 / 1 = 100% of the selection.
    // The answer "stats" gained the suffix .csv.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              "Idx, Filename, Total events, in selection, % in selection, % of selection, % of "
              "selection normalized\n1, sample0.h5, 4, 1, 25, 100, 100");
    EXPECT_EQ(settingsInstance()->value("exportDefaultFilePath").toString(), dir.path());

    prompter.answerCancel();
    panel->saveClicked(); // nothing written, nothing asked beyond the dialog
    EXPECT_EQ(prompter.pendingAnswers(), 0u);
}
