/*
 * Drives the marker list through its own controls and checks that the table, the analysis and the
 * default marker states stay in step. The fixture loads one small file, names and annotates its
 * genes, connects an analysis and then builds the list. The tests click rows, type searches, move
 * the threshold slider and load or save marker files, and read the outcome from the rows the proxy
 * shows, the analysis's activeMarkers and the labels. A choice also reaches the default marker
 * states, which outlive a test, so the fixture resets them afterwards.
 */
#include "panels/markers/UI_MarkerSelectionListWidget.h"

#include "DerivedDataFixture.h"
#include "ScriptedPrompter.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/settings/DefaultMarkerStates.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/markers/UI_MarkerSelectionFilteringWidget.h"
#include "panels/models/QTableItemModel.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// Four genes over 4 cells: GeneA and GeneB vary, Other1 is constant, cd4 varies little.
class MarkerListTest : public derivedfixture::DataManagerTest
{
protected:
    // The rebuild comes last, once names, annotations, points and the analysis with its input are
    // in place for the list to show.
    void SetUp() override
    {
        // Each inner list is a cell and each position a gene, so GeneA reads 1, 3, 5, 7, GeneB 2,
        // 6, 10, 14, Other1 5, 5, 5, 5 and cd4 1, 1, 2, 2.
        manager = derivedfixture::loadFiles(
            {{"a.h5", {{1, 2, 5, 1}, {3, 6, 5, 1}, {5, 10, 5, 2}, {7, 14, 5, 2}}}});
        const QStringList names{"GeneA", "GeneB", "Other1", "cd4"};
        for (int i = 0; i < 4; ++i) {
            manager->header()->dimensions()[size_t(i)].annotation = i < 2 ? "kinase" : "receptor";
            manager->header()->longNames()[i] = names[i];
            manager->header()->shortNames()[i] = names[i];
        }
        manager->dimensionNames = names;
        manager->createPointDataSets();
        // All four cells are the input, which makes the local statistics equal to the global ones
        // in the statistics test.
        input.points = derivedfixture::pointsOfFile(0, 4);
        analysis.initialize(nullptr, "Map");
        analysis.inputSelection = &input;
        list.analysis = &analysis;
        list.rebuild(false);
    }
    // Assigning a fresh object drops the choice that clicks left in the defaults, so that one
    // test's markers cannot become the starting choice of the next.
    void TearDown() override
    {
        *defaultMarkerStates() = DefaultMarkerStates();
        derivedfixture::DataManagerTest::TearDown();
    }

    // A click on the check box of the row showing `name`, as the view makes it.
    void clickMarker(const QString& name)
    {
        // A name that no visible row shows changes nothing, so the marker must pass the current
        // filters to be clicked.
        for (int r = 0; r < list.proxy.rowCount(); ++r) {
            const QModelIndex index = list.proxy.index(r, 0);
            if (index.data().toString() != name)
                continue;
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // The new state goes in before the signal, because clicked carries only the index and
            // its receiver has to find the state in the model.
            list.proxy.setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            emit list.tableView->clicked(index);
        }
    }

    QStringList visibleNames()
    {
        QStringList names;
        for (int r = 0; r < list.proxy.rowCount(); ++r)
            names << list.proxy.index(r, 0).data().toString();
        // Sorting makes the result independent of the table's sort order. It goes by character
        // code, so "GeneB" comes before "cd4".
        names.sort();
        return names;
    }

    WQM_DataManager* manager = nullptr;
    WQM_DerivedDataPoints input;
    WQM_TsneAnalysis analysis{nullptr, 2};
    UI_MarkerSelectionListWidget list{nullptr, 2};
};

} // namespace

TEST_F(MarkerListTest, ClicksReachTheAnalysisTheDefaultsAndTheCountLine)
{
    EXPECT_EQ(list.countLabel->text(), "4 available, 4 visible 0 selected. exclusion list: 0");
    EXPECT_TRUE(list.tableView->isColumnHidden(1)); // statistics off: only names
    EXPECT_FALSE(list.tableView->isColumnHidden(0));
    clickMarker("GeneB");
    clickMarker("cd4");
    // The analysis keeps the indices of the chosen markers, the defaults one flag per marker:
    // GeneB and cd4 are 1 and 3, hence false, true, false, true.
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(1, 3));
    EXPECT_THAT(defaultMarkerStates()->markerStates, ElementsAre(false, true, false, true));
    EXPECT_EQ(list.countLabel->text(), "4 available, 4 visible 2 selected. exclusion list: 0");
    // click() emits clicked as a user's click does, while setChecked() would emit only the toggle
    // signals.
    list.onlyChosenBox->click();
    EXPECT_EQ(visibleNames(), QStringList({"GeneB", "cd4"}));
}

TEST_F(MarkerListTest, SearchesAndChoosingVisibleOrHiddenMarkers)
{
    // The pattern is a wildcard that ignores case, so "gene*" finds GeneA and GeneB.
    list.nameSearchField->setText("gene*");
    EXPECT_EQ(visibleNames(), QStringList({"GeneA", "GeneB"}));
    list.nonVisibleButton->click(); // every hidden marker chosen, the shown ones not
    EXPECT_THAT(list.getSelectionBits(), ElementsAre(false, false, true, true));
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(2, 3));
    // This replaces the choice instead of adding to it: markers 2 and 3, chosen a moment ago, are
    // dropped for the visible 0 and 1.
    list.selectOnlyVisibleMarkers();
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(0, 1));
    // The name search has to go first because the conditions add up: GeneA and GeneB are kinases,
    // so "gene*" and "rec*" together would leave no row.
    list.nameSearchField->clear();
    list.annotationFieldChanged("rec*");
    EXPECT_EQ(visibleNames(), QStringList({"Other1", "cd4"}));
}

TEST_F(MarkerListTest, ExclusionListFilterFollowsTheAnalysisFlag)
{
    manager->exclusionList = {"GeneA"};
    // Handing over the names alone hides nothing; the box decides whether they are applied.
    list.setExclusionList({"GeneA"});
    EXPECT_EQ(list.proxy.rowCount(), 4); // the filter is off
    list.exclusionBox->click();
    EXPECT_TRUE(analysis.applyExclusionList);
    EXPECT_EQ(visibleNames(), QStringList({"GeneB", "Other1", "cd4"}));
    EXPECT_THAT(list.countLabel->text().toStdString(), ::testing::EndsWith("exclusion list: 1"));
    // Now the other direction: the flag changes on the analysis, and the rebuild has to bring the
    // box in line with it.
    analysis.applyExclusionList = false;
    list.rebuild(false);
    EXPECT_FALSE(list.exclusionBox->isChecked());
}

TEST_F(MarkerListTest, StatisticsColumnsAndTheThresholdSlider)
{
    list.zeroBox->setChecked(false);
    list.statisticsBox->click();
    EXPECT_FALSE(list.tableView->isColumnHidden(5));
    // Rows are read from the model and not through the proxy, so row 0 is GeneA whatever the
    // sorting or filter.
    QTableItemModel* model = list.tableModel;
    // GeneA: values 1,3,5,7 -> mean 4, population sd sqrt(5) = 2.24; local = global.
    EXPECT_FLOAT_EQ(model->rows[0].cells[1].toFloat(), 4.0f);
    // The squared distances 9, 1, 1, 9 add up to 20, over 4 cells that is 5, and the root 2.236 is
    // stored rounded to two decimals.
    EXPECT_FLOAT_EQ(model->rows[0].cells[4].toDouble(), 2.24f);
    EXPECT_EQ(model->rows[0].cells[4].userType(), QMetaType::Double);
    EXPECT_EQ(model->rows[0].cells[1].userType(), QMetaType::Float);
    EXPECT_FLOAT_EQ(model->rows[0].cells[6].toFloat(), 1.0f);
    // Other1 is constant: the integer 0 in "L/G Stdev".
    EXPECT_EQ(model->rows[2].cells[6], QVariant(0));
    // Distinct local deviations 0, 0.5, 2.24, 4.47: the slider spans 0..4.
    ASSERT_EQ(list.thresholdSteps.size(), 4u);
    EXPECT_EQ(list.thresholdSlider->maximum(), 4);
    list.thresholdSlider->setValue(2);
    EXPECT_EQ(list.filteringWidget->boundField(5)->text(), "0.5");
    // The bound is strict: cd4 deviates by exactly 0.5 and is hidden along with Other1.
    EXPECT_EQ(visibleNames(), QStringList({"GeneA", "GeneB"}));
    // At position 0 even Other1 returns, although its deviation 0 would fail a strict bound of 0.
    list.thresholdSlider->setValue(0);
    EXPECT_EQ(list.proxy.rowCount(), 4);

    list.statisticsBox->click();
    EXPECT_TRUE(list.tableView->isColumnHidden(1));
    // Switching the names must not bring the statistics columns back while statistics are off.
    list.switchMarkerNamesClicked();
    EXPECT_TRUE(list.tableView->isColumnHidden(1));
}

TEST_F(MarkerListTest, MarkerSelectionFilesRoundTripAndReportUnknownMarkers)
{
    clickMarker("GeneA");
    clickMarker("cd4");
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    // Answers are queued before the click, since the question for the path is asked while the
    // click is handled.
    prompter.answerText(dir.filePath("markers.txt"));
    list.saveButton->click();
    QFile file(dir.filePath("markers.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "GeneA\ncd4\n");
    file.close();

    QFile other(dir.filePath("other.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // Lower or upper case and Windows line ends must not prevent a match; only the third name is
    // unknown.
    other.write("geneb\r\nCD4\r\nNoSuchGene\r\n");
    other.close();
    prompter.answerText(other.fileName());
    list.loadButton->click();
    // Loading replaces the choice, so GeneA is no longer selected.
    EXPECT_THAT(list.getSelectionBits(), ElementsAre(false, true, false, true));
    EXPECT_THAT(analysis.activeMarkers, ElementsAre(1, 3));
    // The three questions are the path to save, the path to load and the warning. The assertion
    // guards the access to entry 2.
    ASSERT_EQ(prompter.asked().size(), 3u);
    EXPECT_EQ(prompter.asked()[2].kind, ScriptedPrompter::Kind::Warning);
    EXPECT_THAT(prompter.asked()[2].text.toStdString(), ::testing::HasSubstr("NoSuchGene"));

    // The directory does not exist, so the file cannot be opened.
    prompter.answerText(dir.filePath("missing/none.txt"));
    list.loadButton->click(); // unreadable: said, choice kept
    EXPECT_EQ(prompter.asked().back().kind, ScriptedPrompter::Kind::Warning);
    EXPECT_THAT(list.getSelectionBits(), ElementsAre(false, true, false, true));
}
