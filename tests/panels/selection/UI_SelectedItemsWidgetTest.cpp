/*
 * Runs the selected-items panel as a user would, with real clicks on a shown window, scripted
 * dialogs and recorded links. Tests write the manager's two selections directly and then call
 * notifySelectionChanged(), which refreshes the cell list and marks computed results out of date.
 * A click on the compute button compares both selections and fills the table model, which the view
 * shows through a sorting and filtering proxy. Settings, progress reporter and data manager are
 * shared beyond one panel, so the fixture resets them around each test.
 */
#include "panels/selection/UI_SelectedItemsWidget.h"

#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "UrlRecorder.h"
#include "WriteFailureCases.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/progress/ProgressReporter.h"
#include "data/settings/UI_Settings.h"
#include "panels/diffexp/RankSumTest.h"
#include "panels/linkouts/UCSCGenomeBrowserManager.h"
#include "panels/models/QTableItemModel.h"
#include "panels/models/SelectedItemsSortFilterProxyModel.h"

#include <QClipboard>
#include <QComboBox>
#include <QGraphicsColorizeEffect>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>

namespace {

using derivedfixture::Matrix;
using R = DifferentialExpressionResult;

// One loaded file of `values` (cells x genes) named by `genes`, cells named "cell<i>", the given
// dataset kind, and a panel built on it.
struct PanelFixture : derivedfixture::DataManagerTest
{
    RecordingUiInterface ui;
    WQM_DataManager* manager = nullptr;
    std::unique_ptr<UI_SelectedItemsWidget> panel;
    // An own settings folder for each test: defaults such as the export folder start unset, and
    // what a test stores goes away with the directory.
    QTemporaryDir iniDir;

    // The folder is set before load() builds the panel, so that settings read during construction
    // come from it.
    void SetUp() override { setIniSettingsDirectory(iniDir.path()); }
    void TearDown() override
    {
        // The panel goes first, while the data manager it was built on still exists. The cancel
        // flag is reset because the reporter is shared by the whole process and a flag left set
        // would reach the next test.
        panel.reset();
        setIniSettingsDirectory(QString());
        ProgressReporter::instance()->setCanceling(false);
        derivedfixture::DataManagerTest::TearDown();
    }

    // There must be no more names in `genes` than columns in `values`, since they are written by
    // index. Names and dataset kind are set before the panel is constructed, because the kind
    // decides which pages it creates.
    void load(const Matrix& values, const QStringList& genes, int kind = 1)
    {
        manager = derivedfixture::loadFiles({{"cells.h5", values}});
        manager->datasetKind = kind;
        manager->callback = &ui;
        for (int i = 0; i < genes.size(); ++i)
            manager->mergedHeader->longNames()[i] = genes[i];
        QStringList& names = manager->files[0].header()->itemNames();
        for (int i = 0; i < names.size(); ++i)
            names[i] = QStringLiteral("cell%1").arg(i);
        panel = std::make_unique<UI_SelectedItemsWidget>();
        panel->resize(600, 500);
        // The window has to be really shown: isVisible() is false for children of a hidden window,
        // and clicks at item positions need a finished layout.
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    // The range is half open: select(0, 2, 5) picks rows 2, 3 and 4 of file 0. The panel learns of
    // it only through a later notifySelectionChanged().
    void select(int which, uint64_t begin, uint64_t end)
    {
        WQM_DerivedDataPoints* selection = manager->getSelection(which);
        selection->points.clear();
        for (uint64_t r = begin; r < end; ++r)
            selection->points.push_back(PointRef{0, r});
        selection->setOutOfDate();
        // A null origin makes the change count as coming from elsewhere; the panel skips a refresh
        // whose origin is itself.
        selection->origin = nullptr;
    }

    // The comparison has run to its end, or to its cancellation, when the click returns, so
    // callers read the table straight afterwards.
    void compute() { QTest::mouseClick(panel->computeButton(), Qt::LeftButton); }

    // The gene names in the order the table shows them.
    QStringList shownGenes() const
    {
        // Reads through the proxy, so the sort order and the filter are included; rows of the
        // table model itself keep the gene order of the file.
        QStringList names;
        for (int r = 0; r < panel->proxy()->rowCount(); ++r)
            names << panel->proxy()->index(r, 0).data().toString();
        return names;
    }

    QString readFile(const QString& path) const
    {
        QFile file(path);
        // A function that returns a value cannot use ASSERT_TRUE, so a failed open is reported
        // here and the caller goes on with an empty text.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(file.readAll());
    }
};

// 60 cells, 30 genes: gene g is higher in the first 30 cells by g / 10, with ties and zeros.
Matrix shiftedMatrix(int genes = 30)
{
    // Gene 1 is (0 + 1) % 5 + 0.1 = 1.1 in cell 0 and (210 + 1) % 5 = 1 in cell 30. Cell 0 of gene
    // 0 is zero by the modulo 4 rule. The remainder modulo 5 can be zero too, as in cell 30 of
    // gene 5, so zeros have two sources.
    Matrix m(60, std::vector<float>(size_t(genes)));
    for (int c = 0; c < 60; ++c)
        for (int g = 0; g < genes; ++g)
            m[size_t(c)][size_t(g)] =
                (c + g) % 4 == 0 ? 0.0f : float((c * 7 + g) % 5) + (c < 30 ? float(g) / 10 : 0.0f);
    return m;
}

QStringList geneNames(int genes)
{
    // The number in the name is the gene's column, which lets tests tell a model row from its
    // place in the sorted view.
    QStringList names;
    for (int g = 0; g < genes; ++g)
        names << QStringLiteral("G%1").arg(g);
    return names;
}

} // namespace

TEST_F(PanelFixture, FirstRefreshListsTheCellsOfTheFirstSelection)
{
    load(shiftedMatrix(3), geneNames(3));
    EXPECT_EQ(panel->count(), 2);
    EXPECT_EQ(panel->tabText(0), "Selection Statistics");
    EXPECT_EQ(panel->tabText(1), "Selected Cells");
    // No selection is shown until the first notification arrives.
    EXPECT_EQ(panel->shownSelection(), -1);

    select(0, 2, 5);
    select(1, 10, 12);
    // One notification is enough to list both selections, even though it names just the first.
    panel->notifySelectionChanged(0);
    QComboBox* chooser = panel->selectionChooser();
    ASSERT_EQ(chooser->count(), 2);
    EXPECT_EQ(chooser->itemText(0), "Selection");
    EXPECT_EQ(chooser->itemText(1), "Selection 2");
    EXPECT_EQ(chooser->currentIndex(), 0);
    QTableItemModel* cells = panel->cellListModel();
    ASSERT_EQ(cells->rowCount(), 3);
    EXPECT_EQ(cells->data(cells->index(0, 0)).toString(), "cell2");
    // The second column holds the cell's position as a point of file and row: the third listed
    // cell is row 4 of file 0.
    EXPECT_EQ(cells->data(cells->index(2, 1)).toPoint(), QPoint(0, 4));

    chooser->setCurrentIndex(1);
    EXPECT_EQ(panel->shownSelection(), 1);
    ASSERT_EQ(cells->rowCount(), 2);
    EXPECT_EQ(cells->data(cells->index(1, 0)).toString(), "cell11");

    // Out-of-date marking of an empty table changes neither button nor bar.
    EXPECT_EQ(panel->computeButton()->text(), "Calculate Differential Expression");
    EXPECT_TRUE(panel->computeButton()->isVisible());
    EXPECT_FALSE(panel->progressBar()->isVisible());
}

// Follows the whole cycle of the results: computed, out of date after a selection change, computed
// again.
TEST_F(PanelFixture, RecalculateFillsTheTableAndASelectionChangeMarksItOutOfDate)
{
    const Matrix values = shiftedMatrix();
    load(values, geneNames(30));
    select(0, 0, 30);
    select(1, 30, 60);
    panel->notifySelectionChanged(0);
    compute();

    QTableItemModel* table = panel->tableModel();
    ASSERT_EQ(table->rowCount(), 30);
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_FALSE(table->greyedOut());
    // By default the button and the bar take turns in one place: the bar is visible while results
    // are current, the button when there is something to calculate.
    EXPECT_FALSE(panel->computeButton()->isVisible());
    EXPECT_TRUE(panel->progressBar()->isVisible());
    EXPECT_EQ(panel->progressBar()->format(), "Selections Up-to-Date");
    ProgressReporter* progress = ProgressReporter::instance();
    // A finished run must let go of the shared reporter: idle, without a status bar and without a
    // pending cancel.
    EXPECT_TRUE(progress->isIdle());
    EXPECT_TRUE(progress->statusBar.isNull());
    EXPECT_FALSE(progress->canceling.load());

    // Sorted by Diff Mean, largest first.
    EXPECT_EQ(panel->tableView()->horizontalHeader()->sortIndicatorSection(), R::DiffMean);
    double previous = INFINITY;
    for (int r = 0; r < 30; ++r) {
        const double diff = panel->proxy()->index(r, R::DiffMean).data().toDouble();
        // Equal neighbours are allowed, as different genes may have the same difference.
        EXPECT_LE(diff, previous);
        previous = diff;
    }
    // Gene 29 has the largest shift between the halves, 29 / 10 = 2.9.
    EXPECT_EQ(shownGenes().front(), "G29");

    // p-values of the non-zero values, Bonferroni over the 30 tested genes.
    for (int g : {0, 13, 29}) {
        // One histogram for each half of the cells. Zeros are left out of both, so the test
        // compares the expressed values alone.
        ValueCountHistogram h[2];
        for (int c = 0; c < 60; ++c)
            if (values[size_t(c)][size_t(g)] != 0.0f)
                h[c < 30 ? 0 : 1].add(values[size_t(c)][size_t(g)], 1);
        const double p = rankSumTest(h[0], h[1]);
        // Indexing by g works although the view is sorted, because the proxy does the sorting and
        // leaves the model's rows in place.
        const auto& cells = table->rows[size_t(g)].cells;
        EXPECT_EQ(cells[R::Gene].toString(), QStringLiteral("G%1").arg(g));
        EXPECT_DOUBLE_EQ(cells[R::PValue].toDouble(), p);
        // The factor is the number of tested genes, capped at 1: p = 0.01 becomes 0.3, while p =
        // 0.05 would give 1.5 and becomes 1.
        EXPECT_DOUBLE_EQ(cells[R::CorrectedPValue].toDouble(), std::min(1.0, p * 30));
    }

    // A map rewrites selection 1: the table goes grey and the red button returns.
    select(0, 0, 20);
    panel->notifySelectionChanged(0);
    EXPECT_TRUE(table->greyedOut());
    EXPECT_FALSE(panel->progressBar()->isVisible());
    QPushButton* button = panel->computeButton();
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Out-of-Date - Recalculate");
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(table->data(table->index(0, 0), Qt::BackgroundRole).value<QBrush>().color(),
              QColor(227, 227, 227));

    compute();
    EXPECT_FALSE(table->greyedOut());
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(panel->progressBar()->format(), "Selections Up-to-Date");
}

TEST_F(PanelFixture, MissingSelectionWarnsOnceAndLeavesTheTable)
{
    load(shiftedMatrix(3), geneNames(3));
    // Selection 0 stays empty, so there is nothing to compare selection 1 with.
    select(1, 30, 60);
    panel->notifySelectionChanged(0);
    ScriptedPrompter prompter;
    compute();
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::Warning);
    EXPECT_EQ(prompter.asked()[0].title, "Selection Missing");
    EXPECT_TRUE(prompter.asked()[0].text.startsWith("You need two different selections."));
    EXPECT_EQ(panel->tableModel()->rowCount(), 0);
    // The early exit has to clean up like a full run: the panel is usable again and the reporter
    // holds no status bar.
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_TRUE(ProgressReporter::instance()->statusBar.isNull());
}

TEST_F(PanelFixture, CancellingDuringTheLoopLeavesTheTableOutOfDate)
{
    load(shiftedMatrix(), geneNames(30));
    select(0, 0, 30);
    select(1, 30, 60);
    panel->notifySelectionChanged(0);

    // A map changes selection 2 while the tenth gene is reported: the panel asks to cancel.
    ProgressReporter* progress = ProgressReporter::instance();
    // Limits the change to one notification. The connection outlasts the cancelled run, so this
    // flag also keeps the second run below undisturbed.
    bool fired = false;
    QObject::connect(panel->progressBar(), &QProgressBar::valueChanged, [&] {
        // The bar reports other stages as well; the text check picks the loop over the genes.
        if (!fired && progress->text() == "Computing Combined Statistics " &&
            progress->doneCount() >= 10) {
            fired = true;
            panel->notifySelectionChanged(1);
        }
    });
    const int threads = omp_get_max_threads();
    // With several threads the genes finish in varying order, and the first empty row could not be
    // predicted. The old count is restored before the assertion, so a failure does not leave later
    // tests on one thread.
    omp_set_num_threads(1); // genes in order, all reported on the GUI thread
    compute();
    omp_set_num_threads(threads);
    ASSERT_TRUE(fired);

    QTableItemModel* table = panel->tableModel();
    // The rows and gene names exist for the genes that were never reached as well; a cancel leaves
    // just their result cells empty.
    ASSERT_EQ(table->rowCount(), 30);
    int firstEmpty = -1;
    for (int g = 0; g < 30; ++g) {
        const auto& cells = table->rows[size_t(g)].cells;
        EXPECT_EQ(cells[R::Gene].toString(), QStringLiteral("G%1").arg(g));
        const bool empty = cells[R::PValue].toString().isEmpty();
        if (empty && firstEmpty < 0)
            firstEmpty = g;
        // Once one row is empty the later ones must be too, which shows that no gene was computed
        // after the cancel.
        if (firstEmpty >= 0) {
            EXPECT_TRUE(empty) << g;
        } else {
            // No correction after a cancel.
            EXPECT_EQ(cells[R::CorrectedPValue], cells[R::PValue]) << g;
        }
    }
    // The cancel came while the tenth gene was being reported. Genes 0 to 8 keep their results,
    // and index 9 is the first without one.
    EXPECT_EQ(firstEmpty, 9);
    // Sorting by Diff Mean belongs to a completed run; a cancelled one leaves the view's order
    // alone.
    EXPECT_NE(panel->tableView()->horizontalHeader()->sortIndicatorSection(), R::DiffMean);
    EXPECT_TRUE(table->greyedOut());
    EXPECT_TRUE(panel->computeButton()->isVisible());
    EXPECT_EQ(panel->computeButton()->text(), "Out-of-Date - Recalculate");
    // A flag left set would stop the next calculation as well, which the full run below relies on.
    EXPECT_FALSE(progress->canceling.load());
    EXPECT_TRUE(panel->isEnabled());

    compute(); // a full run afterwards
    EXPECT_FALSE(table->greyedOut());
    EXPECT_FALSE(table->rows[29].cells[R::PValue].toString().isEmpty());
}

TEST_F(PanelFixture, ExportWritesTheShownRows)
{
    // Two cells per selection: every gene is below the minimum size, so the cells are plain.
    const Matrix values = {{2, 0, 1, 5}, {4, 1, 1, 0}, {1, 3, 1, 0}, {1, 0, 1, 0}};
    load(values, {"CD3", "CD19", "ACTB", "HLA,DR"});
    select(0, 0, 2);
    select(1, 2, 4);
    panel->notifySelectionChanged(0);
    compute();

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    auto* filter = panel->findChild<QLineEdit*>();
    QTest::keyClicks(filter, "cd*");
    // The pattern ignores case and is matched against the gene name, so "cd*" keeps CD3 and CD19.
    EXPECT_EQ(shownGenes(), QStringList({"CD3", "CD19"}));
    prompter.answerText(dir.filePath("filtered")); // the suffix is added
    // The button is found by its exact label, which keeps the cell page's "Save Selection(s)" out
    // of it.
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->text() == "Save")
            QTest::mouseClick(b, Qt::LeftButton);
    const QString header =
        "_Gene,Diff_Mean,Beta,Corrected_P-Value,Selection 1_Mean,Selection 2_Mean,P-Value\n";
    // The means are still filled in for genes too small to test: CD3 has (2 + 4) / 2 = 3 and (1 +
    // 1) / 2 = 1, CD19 has 0.5 and 1.5. Difference and Beta stay 0 and the p-values 1.
    EXPECT_EQ(readFile(dir.filePath("filtered.csv")),
              header + "CD3,0,0,1,3,1,1\nCD19,0,0,1,0.5,1.5,1\n");
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].filter, "Comma-Separated-Values Files (*.csv)");
    // No export folder is stored yet, so the dialog opens in the home directory.
    EXPECT_EQ(prompter.asked()[0].directory, QDir::homePath());
    EXPECT_EQ(settingsInstance()->value("dataExportDefaultFilePath").toString(),
              QFileInfo(dir.path()).absoluteFilePath());

    // Unfiltered, the name with a comma is quoted; the next dialog starts in the folder used.
    filter->clear();
    prompter.answerText(dir.filePath("all.csv"));
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->text() == "Save")
            QTest::mouseClick(b, Qt::LeftButton);
    // A name containing the separator would otherwise split into two fields. The row's means are
    // (5 + 0) / 2 = 2.5 and 0.
    EXPECT_EQ(readFile(dir.filePath("all.csv")),
              header + "CD3,0,0,1,3,1,1\nCD19,0,0,1,0.5,1.5,1\nACTB,0,0,1,1,1,1\n"
                       "\"HLA,DR\",0,0,1,2.5,0,1\n");
    EXPECT_EQ(prompter.asked()[1].directory, QFileInfo(dir.path()).absoluteFilePath());

    // A cancelled dialog writes nothing.
    prompter.answerCancel();
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->text() == "Save")
            QTest::mouseClick(b, Qt::LeftButton);
    // Just filtered.csv and all.csv are there.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(PanelFixture, ExportOfAnEmptyTableIsTheHeaderLine)
{
    // Nothing is selected or computed, so the table has columns but no rows.
    load(shiftedMatrix(2), geneNames(2));
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    prompter.answerText(dir.filePath("empty.csv"));
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->text() == "Save")
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(readFile(dir.filePath("empty.csv")),
              "_Gene,Diff_Mean,Beta,Corrected_P-Value,Selection 1_Mean,Selection 2_Mean,P-Value\n");
}

TEST_F(PanelFixture, GeneClicksAndLinkOuts)
{
    // The file is in place before load() builds the panel. Each ##### in an address stands for the
    // gene name, and the GeneCards entry has two of them.
    testsupport::writeFixtureFile(iniDir, "Veltrano.ini",
                                  "[www]\nGeneCards=\"https://www.genecards.org/cgi-bin/"
                                  "carddisp.pl?gene=#####&alias=#####\"\n"
                                  "NCBI=\"https://www.ncbi.nlm.nih.gov/gene/?term=#####\"\n");
    const Matrix values = {{2, 0}, {4, 1}, {1, 3}, {1, 0}};
    load(values, {"CD3", "T&B cell"});
    select(0, 0, 2);
    select(1, 2, 4);
    panel->notifySelectionChanged(0);
    compute();

    QByteArray painted;
    QObject::connect(panel.get(), &UI_SelectedItemsWidget::markerSelected,
                     [&](QByteArray name) { painted = name; });
    QTableView* view = panel->tableView();
    // The row is looked up in the shown order, since the click goes to a place in the view and not
    // to a model row.
    const int row = shownGenes().indexOf("T&B cell");
    // The click lands in the Beta column on purpose: the row's gene is reported whichever of these
    // two columns is hit, not just when the name is.
    const QModelIndex cell = panel->proxy()->index(row, R::Beta);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    EXPECT_EQ(painted, "T&B cell");
    EXPECT_EQ(panel->selectedGene(), "T&B cell");

    UrlRecorder links;
    ScriptedPrompter prompter;
    // The scripted answer picks the menu entry with this text.
    prompter.answerText("Search T&B cell in the GeneCards");
    panel->customMenuRequested(QPoint(5, 5));
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::Menu);
    EXPECT_EQ(prompter.asked()[0].items,
              QStringList({"Copy table to clipboard", "Search T&B cell in the GeneCards",
                           "Search T&B cell in the NCBI"}));
    ASSERT_EQ(links.opened().size(), 1);
    // Both placeholders are filled, and the name is percent-encoded. A bare & would end the gene
    // parameter after "T", and the blank would not be valid in an address.
    EXPECT_EQ(links.opened()[0].toString(QUrl::FullyEncoded),
              "https://www.genecards.org/cgi-bin/carddisp.pl?gene=T%26B%20cell&alias=T%26B%20cell");

    prompter.answerText("Copy table to clipboard");
    panel->customMenuRequested(QPoint(5, 5));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), panel->tableModel()->tabSeparatedText());
    // Copying opens no link, so the count stays at the one from before.
    EXPECT_EQ(links.opened().size(), 1);

    prompter.answerCancel(); // menu closed without a choice
    panel->customMenuRequested(QPoint(5, 5));
    EXPECT_EQ(links.opened().size(), 1);
}

TEST_F(PanelFixture, WithoutLinkOutsTheMenuOnlyCopies)
{
    load(shiftedMatrix(2), geneNames(2));
    ScriptedPrompter prompter;
    prompter.answerCancel();
    // The settings folder has no link-out entries here, and no gene has been clicked.
    panel->customMenuRequested(QPoint(1, 1));
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].items, QStringList({"Copy table to clipboard"}));
}

TEST_F(PanelFixture, ListEditsRewriteTheSelectionAndIgnoreTheirOwnRefresh)
{
    load(shiftedMatrix(3), geneNames(3));
    select(0, 5, 9);
    select(1, 30, 40);
    panel->notifySelectionChanged(0);
    compute();
    // Drops the calls made while loading and computing, so what is recorded next comes from the
    // edit.
    ui.clear();

    // The page has to be current first: the list of a hidden page cannot take the click at its
    // item's position.
    panel->setCurrentIndex(1);
    QListView* list = panel->cellListView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(panel->cellListModel()->index(1, 0)).center());
    WQM_DerivedDataPoints* selection = manager->getSelection(0);
    ASSERT_FALSE(ui.calls.empty());
    EXPECT_EQ(ui.calls.back(), UiCall(UiOp::DataRefreshed, selection));
    // This mark is how the panel recognizes its own change when the notification comes back below.
    EXPECT_EQ(selection->origin, panel.get());
    ASSERT_EQ(selection->points.size(), 4u);
    EXPECT_EQ(selection->points[3], (PointRef{0, 8}));
    EXPECT_TRUE(selection->statisticsOutOfDate);

    // The hub hands the panel its own change back: nothing moves.
    panel->notifySelectionChanged(0);
    // Without the origin check the panel would treat its own edit as a foreign change, grey the
    // table and rebuild the list under the user.
    EXPECT_FALSE(panel->tableModel()->greyedOut());
    EXPECT_EQ(panel->cellListModel()->rowCount(), 4);
}

TEST_F(PanelFixture, PagesAndTabsPerDatasetKind)
{
    load(shiftedMatrix(2), geneNames(2), 2);
    ASSERT_EQ(panel->count(), 1);
    EXPECT_EQ(panel->tabText(0), "Within-Species Differential Expression");
    EXPECT_EQ(panel->selectionChooser(), nullptr);
    // Stands in for a page that the panel's owner adds, and gives the tab switches a second tab to
    // move between.
    panel->addTab(new QWidget, "Cross-Species Differential Expression");
    panel->setCurrentIndex(1);
    int currentAtSignal = -1;
    // Records the tab that is current while the signal is being sent, so the test sees whether the
    // switch to the first tab came before it. -1 would mean no signal, -2 a wrong selection
    // number.
    QObject::connect(panel.get(), &UI_SelectedItemsWidget::selectionChanged,
                     [&](int which) { currentAtSignal = which == 1 ? panel->currentIndex() : -2; });
    panel->notifySelectionChanged(1);
    EXPECT_EQ(currentAtSignal, 0);
    panel->setLastTabAsCurrent();
    EXPECT_EQ(panel->currentIndex(), 1);
    panel->setFirstTabAsCurrent();
    EXPECT_EQ(panel->currentIndex(), 0);

    // The pages are chosen during construction, so a new dataset kind needs a new panel.
    panel.reset();
    manager->datasetKind = 3;
    panel = std::make_unique<UI_SelectedItemsWidget>();
    ASSERT_EQ(panel->count(), 2);
    EXPECT_EQ(panel->tabText(0), "Within-Modality Differential Expression");
    EXPECT_EQ(panel->tabText(1), "Selected Cells");
    panel->notifySelectionChanged(0);
    EXPECT_EQ(panel->selectionChooser()->count(), 0); // kind 3 offers no entries
}

TEST_F(PanelFixture, SeparateProgressBar)
{
    // Two settings at once: the bar gets a place of its own, and the minimum size becomes 2.
    testsupport::writeFixtureFile(iniDir, "Veltrano.ini",
                                  "[statistics]\nseperateProgressBar=1\nminimumSizeThreshold=2\n");
    load(shiftedMatrix(3), geneNames(3));
    EXPECT_FALSE(panel->sharedProgressPlace());
    EXPECT_EQ(panel->thresholds().minimumSize, 2u);
    QProgressBar* bar = panel->progressBar();
    auto* effect = qobject_cast<QGraphicsColorizeEffect*>(bar->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // With its own place the bar is visible from the start and has a text for the state before any
    // selection.
    EXPECT_EQ(bar->format(), "No Selections");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(effect->isEnabled());

    select(0, 0, 30);
    select(1, 30, 60);
    panel->notifySelectionChanged(0);
    compute();
    // The button keeps its place in this layout, so it is disabled when results are current
    // instead of being hidden.
    EXPECT_FALSE(panel->computeButton()->isEnabled());
    EXPECT_EQ(bar->format(), "Selections Up-to-Date");

    select(1, 40, 60);
    panel->notifySelectionChanged(1);
    EXPECT_TRUE(panel->computeButton()->isEnabled());
    EXPECT_EQ(bar->format(), "Selections Out-of-Date");
    // The out-of-date state is signalled by the bar's colour effect and its text; the button keeps
    // its usual label.
    EXPECT_TRUE(effect->isEnabled());
    EXPECT_EQ(panel->computeButton()->text(), "Calculate Differential Expression");
}

TEST_F(PanelFixture, SelectionFilesAreSavedAndLoadedFromTheCellPage)
{
    load(shiftedMatrix(2), geneNames(2));
    select(0, 3, 6);
    select(1, 40, 42);
    panel->notifySelectionChanged(0);
    auto button = [&](const QString& text) {
        for (QPushButton* b : panel->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        // The cast gives both return statements the same type, which the deduced return type of
        // the lambda requires.
        return static_cast<QPushButton*>(nullptr);
    };
    ASSERT_NE(button("Save Selection(s)"), nullptr);
    ASSERT_NE(button("Load Selections(s)"), nullptr);
    panel->setCurrentIndex(1);

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    prompter.answerText(dir.filePath("cells")); // ".txt" is added
    QTest::mouseClick(button("Save Selection(s)"), Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(dir.filePath("cells.txt")));
    EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::SaveFileName);
    EXPECT_EQ(prompter.asked()[0].filter, "Text Files (*.txt)");

    // Both selections are overwritten with a single cell, so the sizes 3 and 2 afterwards can come
    // only from the file.
    select(0, 0, 1);
    select(1, 0, 1);
    prompter.answerText(dir.filePath("cells.txt"));
    QTest::mouseClick(button("Load Selections(s)"), Qt::LeftButton);
    EXPECT_EQ(prompter.asked()[1].kind, ScriptedPrompter::Kind::OpenFileName);
    // Saving stored its folder, and the load dialog starts there.
    EXPECT_EQ(prompter.asked()[1].directory, QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_EQ(manager->getSelection(0)->points.size(), 3u);
    EXPECT_EQ(manager->getSelection(1)->points.size(), 2u);

    // The hub hands the loaded selection on; the list follows.
    panel->notifySelectionChanged(0);
    ASSERT_EQ(panel->cellListModel()->rowCount(), 3);
    EXPECT_EQ(panel->cellListModel()->data(panel->cellListModel()->index(0, 0)).toString(),
              "cell3");
}

TEST_F(PanelFixture, GenomeBrowserButtonOfAMultiSpeciesComparison)
{
    // Genome browser tests use dataset kind 2; the four cells form two selections of two.
    load({{2, 0}, {4, 1}, {1, 3}, {1, 0}}, {"CD3", "SNAP25"}, 2);
    QPushButton* genome = panel->genomeButton();
    ASSERT_NE(genome, nullptr);
    EXPECT_EQ(genome->text(), "Look-up selected gene in UCSC Genome Browser");
    EXPECT_FALSE(genome->isVisible());
    EXPECT_EQ(panel->genomeBrowser(), nullptr);
    panel->enableGenomeBrowser();
    // From here on this local name hides the fixture's data manager; `manager` means the browser
    // manager down to the end of the test.
    UCSCGenomeBrowserManager* manager = panel->genomeBrowser();
    ASSERT_NE(manager, nullptr);
    panel->enableGenomeBrowser(); // one manager for the panel's lifetime
    EXPECT_EQ(panel->genomeBrowser(), manager);
    EXPECT_TRUE(genome->isVisible());
    // The button is shown but waits for a gene: there is nothing to look up until a row is
    // clicked.
    EXPECT_FALSE(genome->isEnabled());

    select(0, 0, 2);
    select(1, 2, 4);
    panel->notifySelectionChanged(0);
    compute();
    ASSERT_EQ(panel->tableModel()->rowCount(), 2);

    QTableView* view = panel->tableView();
    const QModelIndex cell = panel->proxy()->index(shownGenes().indexOf("SNAP25"), R::Gene);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    EXPECT_TRUE(genome->isEnabled());

    UrlRecorder links;
    QTest::mouseClick(genome, Qt::LeftButton);
    ASSERT_EQ(links.opened().size(), 1);
    // The button opens exactly the address that the browser manager builds for the clicked gene.
    EXPECT_EQ(links.opened()[0], QUrl(manager->geneUrl("SNAP25"), QUrl::TolerantMode));

    // The comparison collected the selections' species: the menu offers the browser too.
    EXPECT_FALSE(manager->files().empty());
    ScriptedPrompter prompter;
    prompter.answerText("Search SNAP25 in the UCSC Genome Browser");
    panel->customMenuRequested(QPoint(1, 1));
    EXPECT_EQ(prompter.asked()[0].items,
              QStringList({"Copy table to clipboard", "Search SNAP25 in the UCSC Genome Browser"}));
    ASSERT_EQ(links.opened().size(), 2);
    // Menu and button lead to the same address.
    EXPECT_EQ(links.opened()[1], links.opened()[0]);
}

namespace {

// The table's "Save" and the cell page's "Save Selection(s)" into a folder that does not exist
// or cannot be written, or onto a full disk.
struct SaveFailureTest : PanelFixture, ::testing::WithParamInterface<writefailure::Case>
{
    void SetUp() override
    {
        // A non-empty text says why this machine cannot produce the condition. The skip then ends
        // SetUp() before a panel exists; TearDown() still runs and resets a null pointer, which is
        // harmless.
        const std::string why = writefailure::unavailable(GetParam().condition);
        if (!why.empty())
            GTEST_SKIP() << why;
        PanelFixture::SetUp();
        // Both saves are well past the full disk's size limit: 30 genes, 60 cells of long names.
        load(shiftedMatrix(), geneNames(30));
        // Replaces the short names given by load(), before the notification below fills the cell
        // list.
        QStringList& names = manager->files[0].header()->itemNames();
        for (int i = 0; i < names.size(); ++i)
            names[i] = QStringLiteral("a-cell-with-a-long-name-%1").arg(i);
        select(0, 0, 30);
        select(1, 30, 60);
        panel->notifySelectionChanged(0);
        // The table needs its 30 rows; without them the save would write the header line alone.
        compute();
    }

    QPushButton* button(const QString& text) const
    {
        for (QPushButton* b : panel->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    // Saves through `text`'s button into the scene and checks the one warning it gives.
    void saveFails(const QString& text, const QString& fileName)
    {
        ASSERT_NE(button(text), nullptr);
        // The scene prepares the failing target for the file name, and scene.run() carries out the
        // click under that condition.
        writefailure::Scene scene(GetParam(), fileName);
        ScriptedPrompter prompter;
        prompter.answerText(scene.target());
        scene.run([&] { QTest::mouseClick(button(text), Qt::LeftButton); });
        EXPECT_TRUE(scene.untouched());
        // Two prompts in this order: the file dialog, then the warning. A third would mean that
        // the failure was reported twice.
        ASSERT_EQ(prompter.asked().size(), 2u);
        const ScriptedPrompter::Prompt& box = prompter.asked()[1];
        EXPECT_EQ(box.kind, ScriptedPrompter::Kind::Warning);
        EXPECT_EQ(box.title, "Cannot Save File");
        // The message names the full path in the platform's notation, followed by the reason that
        // belongs to the condition.
        EXPECT_EQ(box.text, "Cannot write the file " + QDir::toNativeSeparators(scene.target()) +
                                ":\n" + writefailure::expectedReason(GetParam().condition));
    }
};

} // namespace

TEST_P(SaveFailureTest, TheTablesSaveSaysWhyAndLeavesTheFolderAsItWas)
{
    saveFails("Save", "table.csv");
}

TEST_P(SaveFailureTest, SaveSelectionsSaysWhyAndLeavesTheFolderAsItWas)
{
    // The button sits on the cell page, which has to be current for the click to reach it.
    panel->setCurrentIndex(1);
    saveFails("Save Selection(s)", "cells.txt");
}

// Runs both tests once for each failure case and names them after it. The file names above already
// carry their suffix, so the panel adds nothing and the path in the warning equals the scene's
// target.
INSTANTIATE_TEST_SUITE_P(Failures, SaveFailureTest, ::testing::ValuesIn(writefailure::cases()),
                         writefailure::caseName);
