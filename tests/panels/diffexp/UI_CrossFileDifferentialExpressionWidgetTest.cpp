/*
 * Drives the panel that compares the mean expression of each gene between files, one species per
 * file. A click on the compute button takes the per-file parts of the selection, fills the table
 * model and marks it up to date; a changed selection greys it out again. Tests read computed
 * values from the model and visible rows from the proxy, which applies the species filter. Dialogs
 * are answered by a scripted prompter and opened links are caught by a recorder; both must be
 * ready before the call that needs them, because the prompts and links come during that call.
 */
#include "panels/diffexp/UI_CrossFileDifferentialExpressionWidget.h"

#include "DerivedDataFixture.h"
#include "ScriptedPrompter.h"
#include "UrlRecorder.h"
#include "WriteFailureCases.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/progress/ProgressReporter.h"
#include "panels/models/QTableItemModel.h"
#include "panels/models/SelectedItemsSortFilterProxyModel.h"
#include "panels/selection/UI_SelectedItemsWidget.h"

#include "data/settings/UI_Settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Three species files of two cells each; gene values chosen so the per-file means are known.
class CrossFileTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        // Each inner list is a cell and each position in it a gene. Gene 0 therefore has the means
        // 1, 2.5 and 4 in the three files, and gene 1 has 5, 0.5 and 7.
        manager = derivedfixture::loadFiles({{"/data/Human-cortex.h5", {{1, 5, 2}, {1, 5, 2}}},
                                             {"/data/Mouse-cortex.h5", {{2, 0, 0}, {3, 1, 0}}},
                                             {"/data/marmoset.h5", {{4, 7, 6}, {4, 7, 6}}}});
        // A name has one part per file, in file order, and "-" marks a gene the species lacks. The
        // values stored for such a gene must be ignored.
        const QStringList names{"ABC/ABC/ABC", "DEF/-/DEF", "-/GHI/GHI"};
        for (int i = 0; i < 3; ++i) {
            manager->header()->longNames()[i] = names[i];
            manager->header()->dimensions()[size_t(i)].annotation = "chr1";
        }
        // Kind 2 is the one for which the context menu offers the genome browser.
        manager->datasetKind = 2;
        WQM_DerivedDataClusters* perFile = manager->getSelectionPerFile(0);
        perFile->members = {derivedfixture::pointsOfFile(0, 2), derivedfixture::pointsOfFile(1, 2),
                            derivedfixture::pointsOfFile(2, 2)};
        // The members were replaced directly, so the derived statistics have to be told that they
        // are stale.
        perFile->setOutOfDate();
        owner = std::make_unique<UI_SelectedItemsWidget>();
        // The panel is made last, because its column titles already show the species names before
        // anything is computed.
        panel = new UI_CrossFileDifferentialExpressionWidget(owner.get());
    }

    QString cell(const QString& gene, int column)
    {
        for (const auto& row : panel->tableModel->rows)
            if (row.cells[0].toString() == gene)
                return row.cells[size_t(column)].toString();
        return "<none>";
    }

    // Reads through the proxy and so sees what the filter lets through. Sorting the names makes
    // the result independent of the order in the table.
    QStringList shownGenes()
    {
        QStringList genes;
        for (int r = 0; r < panel->proxy->rowCount(); ++r)
            genes << panel->proxy->index(r, 0).data().toString();
        genes.sort();
        return genes;
    }

    WQM_DataManager* manager = nullptr;
    std::unique_ptr<UI_SelectedItemsWidget> owner;
    UI_CrossFileDifferentialExpressionWidget* panel = nullptr;
};

} // namespace

TEST_F(CrossFileTest, MeansAndDifferencesPerGeneWithMissingSpecies)
{
    EXPECT_EQ(panel->tableModel->columnTitles[3], "Mean Expr.\n(Human)");
    // Human-cortex.h5 yields a species name, marmoset.h5 yields none and leaves the parentheses
    // empty.
    EXPECT_EQ(panel->tableModel->columnTitles[5], "Mean Expr.\n()");
    panel->computeButton->click();
    ASSERT_EQ(panel->tableModel->rowCount(), 3);
    // ABC: means 1, 2.5, 4 -> differences 1.5, 3, 1.5.
    EXPECT_DOUBLE_EQ(cell("ABC/ABC/ABC", 1).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(cell("ABC/ABC/ABC", 2).toDouble(), 3.0);
    EXPECT_FLOAT_EQ(cell("ABC/ABC/ABC", 4).toFloat(), 2.5f);
    // DEF is missing in the second species: only files 0 and 2 compare.
    EXPECT_EQ(cell("DEF/-/DEF", 4), "N/A");
    // The means 5 and 7 differ by 2. The stored 0.5 of the second file would change this result if
    // it were counted.
    EXPECT_DOUBLE_EQ(cell("DEF/-/DEF", 1).toDouble(), 2.0);
    EXPECT_EQ(cell("-/GHI/GHI", 3), "N/A");

    // Present in all species: decided from the per-file values, "-/GHI/GHI" included.
    panel->allSpeciesBox->click();
    EXPECT_EQ(shownGenes(), QStringList{"ABC/ABC/ABC"});
    // The second click takes the filter off again, and the hidden rows return without a new
    // computation.
    panel->allSpeciesBox->click();
    EXPECT_EQ(shownGenes().size(), 3);
}

TEST_F(CrossFileTest, OnlyOneSpeciesSelectedGivesNoDifferences)
{
    WQM_DerivedDataClusters* perFile = manager->getSelectionPerFile(0);
    // With two files empty, one mean is left and there is no pair to subtract. The cells must say
    // N/A, since a 0 would read as equal expression.
    perFile->members[1].clear();
    perFile->members[2].clear();
    perFile->setOutOfDate();
    panel->updateStatistics();
    EXPECT_EQ(cell("ABC/ABC/ABC", 1), "N/A");
    EXPECT_EQ(cell("ABC/ABC/ABC", 2), "N/A");
    EXPECT_EQ(cell("ABC/ABC/ABC", 4), "N/A");
    EXPECT_FLOAT_EQ(cell("ABC/ABC/ABC", 3).toFloat(), 1.0f);

    // A selection change reported by a map marks the table out of date.
    owner->notifySelectionChanged(0);
    EXPECT_TRUE(panel->tableModel->greyedOut());
}

// With no cell in any file's part of the selection there is nothing to compare: the click says
// so instead of doing nothing.
TEST_F(CrossFileTest, AClickWithNoSelectedCellsSaysWhyNothingIsComputed)
{
    for (std::vector<PointRef>& cluster : manager->getSelectionPerFile(0)->members)
        cluster.clear();
    ScriptedPrompter prompter;
    // The answer is queued first, since click() does not return until the message has been
    // answered.
    prompter.answerButton(QMessageBox::Ok);
    panel->computeButton->click();
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::Information);
    EXPECT_EQ(prompter.asked()[0].title, "Cross-Species Differential Expression");
    EXPECT_EQ(panel->tableModel->rowCount(), 0);
    EXPECT_TRUE(panel->isEnabled());
    // The refused run must leave no progress bar attached to the shared reporter.
    EXPECT_TRUE(ProgressReporter::instance()->statusBar.isNull());
}

TEST_F(CrossFileTest, ExportsTheShownTableAndLinksToTheGenomeBrowser)
{
    panel->updateStatistics();
    // With the filter on, one of the three genes is shown, and the exported file must contain that
    // row alone.
    panel->allSpeciesBox->click();
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    // The answer has no suffix, yet the file is found as cross.csv, so the export adds it. Line
    // breaks in the column titles become underscores, which keeps the header on one line.
    prompter.answerText(dir.filePath("cross"));
    panel->exportCsv();
    QFile file(dir.filePath("cross.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              "Name,Mean_DE,Max_DE,Mean Expr._(Human),Mean Expr._(Mouse),Mean Expr._()\n"
              "ABC/ABC/ABC,2,3,1,2.5,4\n");

    UrlRecorder links;
    // The panel emits the link as a signal; this connection passes it to the owner, which opens
    // it.
    QObject::connect(panel, &UI_CrossFileDifferentialExpressionWidget::showUrl, owner.get(),
                     &UI_SelectedItemsWidget::HandleUrl);
    QSignalSpy selected(owner.get(), &UI_SelectedItemsWidget::markerSelected);
    // Called directly with a proxy index, as a view would after a click. This must come before the
    // genome button is used, as it tells the panel which gene is meant.
    panel->selectedMarkerChanged(panel->proxy->index(0, 0));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toByteArray(), "ABC/ABC/ABC");
    ASSERT_NE(panel->genomeButton, nullptr);
    EXPECT_TRUE(panel->genomeButton->isEnabled());
    panel->genomeButton->click();
    ASSERT_EQ(links.opened().size(), 1);
    EXPECT_EQ(links.opened()[0].scheme(), "https");
}

// The bar and the button share one place: the button until a computation, then the bar that
// showed its progress, and the red button again once the selections change.
TEST_F(CrossFileTest, TheProgressBarTakesTheButtonsPlaceWhileTheTableIsUpToDate)
{
    // isVisible() is true only if all parents are shown too, so the panel must be the current tab
    // of an exposed window before visibility means anything.
    owner->addTab(panel, "Cross-Species Differential Expression");
    owner->setCurrentWidget(panel);
    owner->resize(700, 500);
    owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    EXPECT_TRUE(panel->computeButton->isVisible());
    EXPECT_FALSE(panel->progressBar->isVisible());

    // The computation runs within the click, so the state after it can be checked without waiting.
    QTest::mouseClick(panel->computeButton, Qt::LeftButton);
    EXPECT_FALSE(panel->computeButton->isVisible());
    EXPECT_TRUE(panel->progressBar->isVisible());
    // The run was shown on this bar, to its end (a bar never used has no value).
    EXPECT_GT(panel->progressBar->maximum(), 0);
    EXPECT_EQ(panel->progressBar->value(), panel->progressBar->maximum());
    EXPECT_EQ(panel->progressBar->format(), "Selections Up-to-Date");

    owner->notifySelectionChanged(0);
    EXPECT_FALSE(panel->progressBar->isVisible());
    ASSERT_TRUE(panel->computeButton->isVisible());
    EXPECT_EQ(panel->computeButton->text(), "Out-of-Date - Calculate Differential Expression");
    EXPECT_EQ(panel->computeButton->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_TRUE(panel->tableModel->greyedOut());

    QTest::mouseClick(panel->computeButton, Qt::LeftButton);
    EXPECT_FALSE(panel->computeButton->isVisible());
    EXPECT_TRUE(panel->progressBar->isVisible());
    EXPECT_FALSE(panel->tableModel->greyedOut());
}

// Computed from inside another run's event processing: the table is filled, and that run keeps
// its bar and ends there when it ends.
TEST_F(CrossFileTest, AComputationInsideAnotherRunLeavesThatRunItsBar)
{
    ProgressReporter* progress = ProgressReporter::instance();
    QProgressBar outerBar;
    // The outer run gets its bar before it starts, and it is still open when the click starts a
    // computation inside it.
    progress->statusBar = &outerBar;
    ASSERT_TRUE(progress->start(2, QStringLiteral("Outer ")));
    panel->computeButton->click();
    EXPECT_EQ(panel->tableModel->rowCount(), 3);
    EXPECT_EQ(progress->statusBar, &outerBar);
    progress->finish();
    // Idle after a single finish() means that the inner computation left no run of its own open.
    EXPECT_TRUE(progress->isIdle());
    EXPECT_EQ(outerBar.value(), outerBar.maximum());
    // The reporter is shared by the whole process while outerBar is local, so it is detached
    // before it goes out of scope.
    progress->statusBar = nullptr;
}

// The comparison offers the genome browser for the gene; single-species data the INI's
// link-outs after a separator, each with the gene in its text.
TEST_F(CrossFileTest, TheContextMenuNamesTheGeneInEveryLinkOut)
{
    QTemporaryDir iniDir;
    {
        // The inner block closes the file, so the text is on disk before the settings are read.
        QFile ini(iniDir.filePath("Veltrano.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The gene replaces each run of five # signs. The address has two, to show that replacing
        // does not stop after the first.
        ini.write("[www]\nGeneCards=https://www.genecards.org/?gene=#####&alias=#####\n");
    }
    setIniSettingsDirectory(iniDir.path());
    manager->getSelection(0)->points = derivedfixture::pointsOfFile(1, 2);
    panel->updateStatistics();
    // The menu takes its gene from the current row, so one must be set before the menu is asked
    // for.
    panel->tableView->setCurrentIndex(panel->proxy->index(0, 0));
    const QString gene = panel->proxy->index(0, 0).data().toString();
    UrlRecorder links;
    QObject::connect(panel, &UI_CrossFileDifferentialExpressionWidget::showUrl, owner.get(),
                     &UI_SelectedItemsWidget::HandleUrl);

    ScriptedPrompter prompter;
    // The prompter picks the menu entry with exactly this text.
    prompter.answerText("Search " + gene + " in the UCSC Genome Browser");
    panel->customMenuRequested(QPoint(1, 1));
    // The INI's link-outs are for single-species data only.
    EXPECT_EQ(
        prompter.lastMenuLayout(),
        QStringList({"Copy table to clipboard", "Search " + gene + " in the UCSC Genome Browser"}));
    ASSERT_EQ(links.opened().size(), 1);
    EXPECT_EQ(links.opened()[0].scheme(), "https");

    manager->datasetKind = 1;
    prompter.answerText("Search " + gene + " in the GeneCards");
    panel->customMenuRequested(QPoint(1, 1));
    EXPECT_EQ(prompter.lastMenuLayout(), QStringList({"Copy table to clipboard", "---",
                                                      "Search " + gene + " in the GeneCards"}));
    ASSERT_EQ(links.opened().size(), 2);
    // Gene names here contain slashes, which must arrive as %2F and not as part of the address.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(gene));
    EXPECT_EQ(links.opened()[1].toString(QUrl::FullyEncoded),
              "https://www.genecards.org/?gene=" + encoded + "&alias=" + encoded);

    // Kind 3 has neither link, so just the copy entry is left, with no separator after it, and the
    // number of opened links stays at 2.
    manager->datasetKind = 3;
    prompter.answerCancel();
    panel->customMenuRequested(QPoint(1, 1));
    EXPECT_EQ(prompter.lastMenuLayout(), QStringList({"Copy table to clipboard"}));
    EXPECT_EQ(links.opened().size(), 2);
    setIniSettingsDirectory(QString());
}

namespace {

// Adds the failure condition as a parameter to the same fixture. The tests above are registered
// under CrossFileTest and are not repeated for each condition.
struct CrossFileSaveFailureTest : CrossFileTest, ::testing::WithParamInterface<writefailure::Case>
{
    void SetUp() override
    {
        // Some conditions cannot be set up on every machine. GTEST_SKIP() returns from SetUp(), so
        // the data is not loaded and the test body does not run.
        const std::string why = writefailure::unavailable(GetParam().condition);
        if (!why.empty())
            GTEST_SKIP() << why;
        CrossFileTest::SetUp();
    }
};

} // namespace

TEST_P(CrossFileSaveFailureTest, SaveSaysWhyAndLeavesTheFolderAsItWas)
{
    // Gene names long enough to take the table past the full disk's size limit.
    for (int i = 0; i < 3; ++i)
        manager->header()->longNames()[i] += QString(200, QLatin1Char('x'));
    // Comes after the names were lengthened, so that the table holds the long ones when it is
    // saved.
    panel->updateStatistics();
    QPushButton* save = nullptr;
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->text() == "Save")
            save = b;
    ASSERT_NE(save, nullptr);
    // The click is sent as a mouse event to the button, so the button is put on screen first.
    owner->show();
    panel->show();

    writefailure::Scene scene(GetParam(), QStringLiteral("cross.csv"));
    ScriptedPrompter prompter;
    prompter.answerText(scene.target());
    // The failure condition is applied around the click, which includes the question for the file
    // name and the attempt to write.
    scene.run([&] { QTest::mouseClick(save, Qt::LeftButton); });
    EXPECT_TRUE(scene.untouched());
    // The first prompt asked for the file name; the second is the warning, which must give the
    // path and the reason for this condition.
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[1].kind, ScriptedPrompter::Kind::Warning);
    EXPECT_EQ(prompter.asked()[1].title, "Cannot Save File");
    EXPECT_EQ(prompter.asked()[1].text, "Cannot write the file " +
                                            QDir::toNativeSeparators(scene.target()) + ":\n" +
                                            writefailure::expectedReason(GetParam().condition));
}

INSTANTIATE_TEST_SUITE_P(Failures, CrossFileSaveFailureTest,
                         ::testing::ValuesIn(writefailure::cases()), writefailure::caseName);
