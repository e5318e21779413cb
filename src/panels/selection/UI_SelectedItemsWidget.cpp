/*
 * Compares selection 1 with selection 2 gene by gene and, except for MultiSpecies data, lists the
 * cells of one selection on a second tab. A changed selection comes in through selectionUpdated,
 * which rebuilds the cell list and then either recomputes or marks the results out of date. The
 * computation runs in zeroFilteredChanged: statistics per selection, comparison, correction, then
 * storage in m_tableModel. The view shows that model through m_proxy, which sorts and filters, so
 * view rows must be mapped back before source rows are read. The shared ProgressReporter decides
 * whether a change may start work or must cancel the run in progress.
 */
#include "panels/selection/UI_SelectedItemsWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/csv/CsvEscape.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/progress/ProgressReporter.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/ProgressBarRegistration.h"
#include "data/ui/Prompter.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/util/SafeFileWrite.h"
#include "panels/linkouts/UCSCGenomeBrowserManager.h"
#include "panels/models/QTableItemModel.h"
#include "panels/models/SelectedItemsSortFilterProxyModel.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsColorizeEffect>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <omp.h>

#include <cstdio>
#include <optional>

namespace {

const QString kComputeText = QStringLiteral("Calculate Differential Expression");
const QString kMissingSelectionText = QStringLiteral(
    "You need two different selections. By default selections are stored in selection 1. "
    "Pressing the left-alt key while performing these actions will fill selection 2. You can add "
    "to a selection by keeping Shift-key pressed or remove from a selection by keeping the "
    "Ctrl-key pressed.");
// Stands for the gene name in the link templates of the settings group "www"; customMenuRequested
// replaces it.
const QString kGeneMarker = QStringLiteral("#####");
const QString kExportFolderKey = QStringLiteral("dataExportDefaultFilePath");
// Name of the dynamic property in which a menu action carries its link template or
// kGenomeBrowserCommand.
const char* kCommandProperty = "command";
const QString kGenomeBrowserCommand = QStringLiteral("UCSC_GENOME_BROWSER");

void openExternally(const QString& url)
{
    std::fputs("external browser\n", stdout);
    std::fflush(stdout);
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

// The folder the export and selection dialogs start in.
QString exportFolder()
{
    UI_Settings* settings = settingsInstance();
    settings->sync();
    const QString folder = settings->value(kExportFolderKey).toString();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// Keeps the folder and drops the file name: after saving "/data/run1/cells.csv" the next dialog
// starts in "/data/run1".
void rememberExportFolder(const QString& path)
{
    UI_Settings* settings = settingsInstance();
    settings->setValue(kExportFolderKey, QFileInfo(path).absolutePath());
    settings->sync();
}

} // namespace

// Doubles as a state: setOutOfDate compares the button's text with it to see whether the button is
// already marked.
const QString UI_SelectedItemsWidget::outOfDateText = QStringLiteral("Out-of-Date - Recalculate");

UI_SelectedItemsWidget::UI_SelectedItemsWidget(QWidget* parent) : QTabWidget(parent)
{
    // The models and the proxy must exist before initUI, which connects the views to them. Column
    // 0 of the cell list holds the name and column 1 the point's file and row.
    m_cellListModel = new QTableItemModel(this, false, 2);
    m_tableModel = new QTableItemModel(this, false, DifferentialExpressionResult::ColumnCount);
    m_proxy = new SelectedItemsSortFilterProxyModel(this);
    initUI();
}

UI_SelectedItemsWidget::~UI_SelectedItemsWidget() = default;

void UI_SelectedItemsWidget::initUI()
{
    m_thresholds = DifferentialExpressionThresholds::fromIniSettings();
    // Has to be read before buildStatisticsPage, which lays out the bar by it. A value of 0, or
    // text that is no number, makes bar and button share one place; any other number gives the bar
    // its own row. Without the key the default stays.
    if (QSettings* ini = iniSettings(false)) {
        const QString key = QStringLiteral("statistics/seperateProgressBar");
        if (ini->contains(key))
            m_sharedProgressPlace = ini->value(key).toUInt() == 0;
    }

    const int32_t kind = WQM_DataManager::instance()->datasetType();
    QWidget* statisticsPage = buildStatisticsPage();
    if (kind == CrossModality) {
        addTab(statisticsPage, QStringLiteral("Within-Modality Differential Expression"));
    } else if (kind == MultiSpecies) {
        addTab(statisticsPage, QStringLiteral("Within-Species Differential Expression"));
        statisticsPage->setWhatsThis(QStringLiteral(
            "<b>Mouse interactions</b><br>Left-clicking a gene symbol paints the selected gene on "
            "all scatterplot maps<br><br>Right-clicking a gene symbol shows a menu option to link "
            "out to the UCSC genome browser showing tracks of the selected clusters."));
        // MultiSpecies data gets no cell page, so the cell list view and the selection chooser are
        // not built. Code that fills or reads the cell list checks the data set type first.
        return;
    } else {
        addTab(statisticsPage, QStringLiteral("Selection Statistics"));
    }
    statisticsPage->setWhatsThis(QStringLiteral(
        "<b>Mouse interactions</b><br>Left-clicking a gene symbol paints the selected gene on all "
        "scatterplot maps<br><br>Right-clicking a gene symbol shows menu options to link out to "
        "external websites."));
    QWidget* cellPage = buildCellPage();
    addTab(cellPage, QStringLiteral("Selected Cells"));
    cellPage->setWhatsThis(
        QStringLiteral("Barcodes of selected cells are shown and can be saved and loaded"));
}

QWidget* UI_SelectedItemsWidget::buildStatisticsPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QGridLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Selection 1 vs Selection 2 Statistics"), page), 0,
                      0, 1, 2);

    m_proxy->setSourceModel(m_tableModel);
    resetColumnTitles();
    // resetColumnTitles starts at column 1, so the gene column gets its title here.
    m_tableModel->columnTitles[0] = QStringLiteral("\nGene");
    m_tableView = new QTableView(page);
    m_tableView->setModel(m_proxy);
    m_tableView->setSortingEnabled(true);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tableView->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->horizontalHeader()->setSectionsMovable(true);
    connect(m_tableView, &QWidget::customContextMenuRequested, this,
            &UI_SelectedItemsWidget::customMenuRequested);
    connect(m_tableView->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &UI_SelectedItemsWidget::customMenuRequested);
    connect(m_tableView, &QAbstractItemView::clicked, this,
            &UI_SelectedItemsWidget::selectedMarkerChanged);
    layout->addWidget(m_tableView, 1, 0, 1, 2);

    m_progressBar = new QProgressBar(page);
    m_progressBar->setTextVisible(true);
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setOrientation(Qt::Horizontal);
    int row = 2;
    // With its own row the bar is always visible and signals stale results by a red tint.
    // m_progressEffect is created only in this layout, so it may be used only where
    // m_sharedProgressPlace is false.
    if (!m_sharedProgressPlace) {
        m_progressEffect = new QGraphicsColorizeEffect(m_progressBar);
        m_progressEffect->setColor(Qt::red);
        m_progressEffect->setStrength(1);
        m_progressEffect->setEnabled(false);
        m_progressBar->setGraphicsEffect(m_progressEffect);
        m_progressBar->setFormat(QStringLiteral("No Selections"));
        layout->addWidget(m_progressBar, row, 0, 1, 2);
        ++row;
    }

    layout->addWidget(new QLabel(QStringLiteral("Filter by gene symbol "), page), row, 0);
    auto* filter = new QLineEdit(page);
    filter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(filter, &QLineEdit::textChanged, m_proxy,
            &SelectedItemsSortFilterProxyModel::nameFilterChanged);
    layout->addWidget(filter, row, 1);
    ++row;

    m_computeButton = new QPushButton(kComputeText, page);
    connect(m_computeButton, &QPushButton::clicked, this,
            &UI_SelectedItemsWidget::zeroFilteredChanged);
    layout->addWidget(m_computeButton, row, 0, 1, 2);
    // Bar and button lie in the same grid cell and must not show together: setUpToDate shows the
    // bar and hides the button, setOutOfDate does the reverse.
    if (m_sharedProgressPlace) {
        layout->addWidget(m_progressBar, row, 0, 1, 2);
        m_progressBar->hide();
    }
    ++row;

    if (WQM_DataManager::instance()->datasetType() == MultiSpecies) {
        m_genomeButton =
            new QPushButton(QStringLiteral("Look-up selected gene in UCSC Genome Browser"), page);
        // Two conditions open this button: enableGenomeBrowser makes it visible, and clicking a
        // gene in the table enables it.
        m_genomeButton->setEnabled(false);
        m_genomeButton->hide();
        connect(m_genomeButton, &QPushButton::clicked, this,
                &UI_SelectedItemsWidget::openUCSCGenomeBrowser);
        layout->addWidget(m_genomeButton, row, 0, 1, 2);
        ++row;
    }

    auto* save = new QPushButton(QStringLiteral("Save"), page);
    connect(save, &QPushButton::clicked, this, &UI_SelectedItemsWidget::saveTable);
    layout->addWidget(save, row, 0, 1, 2);
    return page;
}

QWidget* UI_SelectedItemsWidget::buildCellPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QGridLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Show Selection:"), page), 0, 0);
    m_selectionChooser = new QComboBox(page);
    layout->addWidget(m_selectionChooser, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Selection Info"), page), 1, 0, 1, 2);

    m_cellListView = new QListView(page);
    m_cellListView->setModel(m_cellListModel);
    m_cellListView->setModelColumn(0);
    m_cellListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_cellListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // setModel installs a new selection model, so this connection has to come after it.
    connect(m_cellListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &UI_SelectedItemsWidget::updateSelection);
    layout->addWidget(m_cellListView, 2, 0, 1, 2);

    auto* load = new QPushButton(QStringLiteral("Load Selections(s)"), page);
    connect(load, &QPushButton::clicked, this, &UI_SelectedItemsWidget::loadSelection);
    layout->addWidget(load, 3, 0);
    auto* save = new QPushButton(QStringLiteral("Save Selection(s)"), page);
    connect(save, &QPushButton::clicked, this, &UI_SelectedItemsWidget::saveSelections);
    layout->addWidget(save, 3, 1);
    return page;
}

void UI_SelectedItemsWidget::resetColumnTitles()
{
    const std::vector<QString> titles = differentialExpressionTitles();
    for (size_t c = 1; c < titles.size(); ++c)
        m_tableModel->columnTitles[c] = titles[c];
}

// Brings the widget in line with the selections. The first call also fills the chooser and sets
// m_shownSelection. When the reporter is idle the cell list is rebuilt and, with continuous
// updating, the comparison runs again; when it is busy the running work is asked to cancel and the
// results are only marked out of date.
void UI_SelectedItemsWidget::selectionUpdated()
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    const int32_t kind = manager->datasetType();
    if (m_shownSelection == kNoSelectionShown) {
        if (kind == SingleSpecies) {
            for (int i = 0; i < 2; ++i)
                m_selectionChooser->addItem(
                    QString::fromStdString(manager->getSelection(i)->name()));
            // Set before the signal is connected, so this first choice does not call back into
            // selectionUpdated.
            m_selectionChooser->setCurrentIndex(0);
            connect(m_selectionChooser, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    &UI_SelectedItemsWidget::selectionIDChanged);
        }
        m_shownSelection = 0;
        markerStatisticsSelectionChanged(0);
    }

    WQM_DerivedDataPoints* selection = manager->getSelection(m_shownSelection);
    // updateSelection marks its own changes with this widget as origin. Answering them would reset
    // the very list the points were just read from.
    if (!selection || selection->origin == this)
        return;

    ProgressReporter* progress = ProgressReporter::instance();
    if (progress->isIdle()) {
        if (kind != MultiSpecies) {
            m_cellListModel->beginResetModel();
            m_cellListModel->setRowCount(selection->points.size());
            for (size_t i = 0; i < selection->points.size(); ++i) {
                const PointRef& point = selection->points[i];
                QString name;
                if (point.file >= 0 && size_t(point.file) < manager->files.size()) {
                    const WQM_FileHeader* header = manager->files[size_t(point.file)].header();
                    if (header && point.row < uint64_t(header->itemNames().size()))
                        name = header->itemNames()[int(point.row)];
                }
                // The point itself travels in the hidden column 1, x for the file and y for the
                // row, so updateSelection can restore it without looking up the name. The name
                // stays empty if the file or row is out of range.
                m_cellListModel->setRow(i, {name, QPoint(point.file, int(point.row))}, 0, true);
            }
            m_cellListModel->setGreyedOut(false);
            m_cellListModel->endResetModel();
        }
        if (m_continuousUpdate) {
            // The recomputation sets the up-to-date or out-of-date state itself, hence the return
            // before setOutOfDate.
            zeroFilteredChanged();
            return;
        }
    } else {
        progress->setCanceling(true);
    }
    setOutOfDate();
}

// The widget refreshes itself first, so listeners to selectionChanged find it already updated. For
// MultiSpecies data a change of the second selection (which is 1) also brings the statistics tab
// to the front.
void UI_SelectedItemsWidget::notifySelectionChanged(int which)
{
    selectionUpdated();
    if (WQM_DataManager::instance()->datasetType() == MultiSpecies && which == 1 && count() > 0)
        setCurrentIndex(0);
    emit selectionChanged(which);
}

// May be called repeatedly: the manager is created once and keeps its collected labels. The button
// exists only for MultiSpecies data.
void UI_SelectedItemsWidget::enableGenomeBrowser()
{
    if (!m_genomeBrowser)
        m_genomeBrowser = std::make_shared<UCSCGenomeBrowserManager>();
    if (m_genomeButton)
        m_genomeButton->show();
}

void UI_SelectedItemsWidget::openUCSCGenomeBrowser()
{
    openUCSCGenomeBrowserForGene(m_selectedGene);
}

void UI_SelectedItemsWidget::openUCSCGenomeBrowserForGene(QString geneName)
{
    if (!m_genomeBrowser)
        return;
    openExternally(m_genomeBrowser->geneUrl(geneName));
}

void UI_SelectedItemsWidget::setOutOfDate()
{
    // An empty table has no results that could be stale, so the button keeps its original text and
    // colour until rows have been stored.
    if (m_tableModel->rowCount() == 0)
        return;
    m_tableModel->setGreyedOut(true);
    if (m_sharedProgressPlace) {
        m_progressBar->hide();
        // Skips the restyling when the button is already marked, as each further selection change
        // comes through here again.
        if (m_computeButton->text() != outOfDateText) {
            QPalette palette = m_computeButton->palette();
            palette.setColor(QPalette::Button, Qt::red);
            palette.setColor(QPalette::ButtonText, Qt::red);
            m_computeButton->setAutoFillBackground(true);
            m_computeButton->setPalette(palette);
            m_computeButton->setText(outOfDateText);
        }
        m_computeButton->show();
    } else {
        m_computeButton->setEnabled(true);
        m_progressBar->setFormat(QStringLiteral("Selections Out-of-Date"));
        m_progressEffect->setEnabled(true);
    }
}

// Called twice in a successful run: before the statistics, to bring up the bar, and after the rows
// are stored. The text is set only if the table has rows, so a first run does not claim results
// before it has them.
void UI_SelectedItemsWidget::setUpToDate()
{
    m_tableModel->setGreyedOut(false);
    if (m_sharedProgressPlace) {
        m_progressBar->show();
        m_computeButton->hide();
    } else {
        m_progressEffect->setEnabled(false);
        m_computeButton->setEnabled(false);
    }
    if (m_tableModel->rowCount() > 0)
        m_progressBar->setFormat(QStringLiteral("Selections Up-to-Date"));
}

// Runs the whole comparison and waits for it. The widget is disabled meanwhile, so every way out
// has to enable it again. Missing genes empty the table; an empty selection brings a warning and
// leaves the table as it was; a cancelled run ends marked out of date.
void UI_SelectedItemsWidget::zeroFilteredChanged()
{
    setEnabled(false);
    WQM_DataManager* manager = WQM_DataManager::instance();
    const QStringList genes =
        manager->mergedHeader ? manager->mergedHeader->longNames() : QStringList();
    if (genes.isEmpty()) {
        storeRows(*m_tableModel, {});
        setEnabled(true);
        return;
    }

    ProgressReporter* progress = ProgressReporter::instance();
    // Held in an optional so that it can be released by hand further down, ahead of the canceling
    // flag, and not at the end of the scope.
    std::optional<ProgressBarRegistration> registered;
    registered.emplace(progress, m_progressBar);
    if (!registered->isRegistered()) {
        // Started from inside another run's event processing, which cannot end while we wait:
        // refuse, and leave the table as it is.
        setEnabled(true);
        return;
    }

    WQM_DerivedDataPoints* first = manager->getSelection(0);
    WQM_DerivedDataPoints* second = manager->getSelection(1);
    if (first->points.empty() || second->points.empty())
        Prompter::current()->warning(this, QStringLiteral("Selection Missing"),
                                     kMissingSelectionText, QMessageBox::Ok);
    // The link-out's tracks follow the selections, compared or not.
    if (manager->datasetType() == MultiSpecies && m_genomeBrowser) {
        // Labels of earlier selections are dropped first, since collecting adds those of both
        // current selections.
        m_genomeBrowser->clear();
        m_genomeBrowser->collectSelectionLabels(first->points);
        m_genomeBrowser->collectSelectionLabels(second->points);
    }

    if (!first->points.empty() && !second->points.empty()) {
        // Shows the bar in time for the statistics, which come before any result; the cancelled
        // paths below take this state back.
        setUpToDate();
        first->computeStatistics(true);
        second->computeStatistics(true);
        // A cancelled statistics run leaves its records incomplete: nothing to compare yet.
        if (first->statisticsOutOfDate || second->statisticsOutOfDate) {
            setOutOfDate();
        } else {
            ProgressRun run(progress, uint64_t(genes.size()),
                            QStringLiteral("Computing Combined Statistics "));
            DifferentialExpressionResult result = compareSelections(
                genes, first->statistics, second->statistics, m_thresholds, progress);
            run.finish();
            // Bonferroni corrects by the number of tests made, so it is applied only when the run
            // has covered all genes.
            if (!result.cancelled)
                applyBonferroniCorrection(result);
            // A cancelled run stores the rows it has. This must precede setOutOfDate, which does
            // nothing on an empty table.
            storeRows(*m_tableModel, result.rows);
            if (result.cancelled) {
                setOutOfDate();
            } else {
                // Sorting is enabled on the view, so moving the indicator sorts the rows, the
                // largest mean difference on top.
                m_tableView->horizontalHeader()->setSortIndicator(
                    DifferentialExpressionResult::DiffMean, Qt::DescendingOrder);
                m_tableModel->setGreyedOut(false);
                setUpToDate();
            }
        }
    }

    // The bar goes before the canceling flag is cleared, so its text is left as it is.
    registered.reset();
    // Cleared after every registered run; a request left standing would carry over into the next
    // one.
    progress->setCanceling(false);
    setEnabled(true);
}

// Writes the cell list back into the shown selection, taking every row whether highlighted or not,
// and tells the listeners.
void UI_SelectedItemsWidget::updateSelection()
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    if (manager->datasetType() == MultiSpecies || m_shownSelection < 0)
        return;
    WQM_DerivedDataPoints* selection = manager->getSelection(m_shownSelection);
    if (!selection)
        return;
    const int64_t rows = m_cellListModel->rowCount();
    // Sized before the parallel loop, so each thread writes its own elements and the vector never
    // reallocates under them.
    selection->points.resize(size_t(rows));
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < rows; ++i) {
        // Undoes the packing of selectionUpdated: QPoint(2, 417) becomes file 2, row 417.
        const QPoint point = m_cellListModel->rows[size_t(i)].cells[1].toPoint();
        selection->points[size_t(i)] = PointRef{int16_t(point.x()), uint64_t(point.y())};
    }
    selection->setOutOfDate();
    if (selection->callback) {
        // Must be set before the callback, which may lead back to selectionUpdated, where this
        // origin stops the echo.
        selection->origin = this;
        selection->callback->dataRefreshed(selection);
    }
}

void UI_SelectedItemsWidget::loadSelection()
{
    const QString path = Prompter::current()->getOpenFileName(this, QString(), exportFolder(),
                                                              tr("Text Files (*.txt)"));
    if (path.isEmpty())
        return;
    rememberExportFolder(path);
    // The file is loaded with the index of the selection now shown in the cell list as its target.
    WQM_DataManager::instance()->loadSelections(m_shownSelection, path);
}

void UI_SelectedItemsWidget::saveSelections()
{
    QString path = Prompter::current()->getSaveFileName(this, QString(), exportFolder(),
                                                        tr("Text Files (*.txt)"));
    if (path.isEmpty())
        return;
    // Only a name without a suffix is extended: "cells" becomes "cells.txt", while "cells.v2"
    // stays, as "v2" counts as a suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    rememberExportFolder(path);
    FileWriteResult written;
    if (!WQM_DataManager::instance()->saveSelections(path, &written))
        warnSaveFailed(this, written);
}

void UI_SelectedItemsWidget::customMenuRequested(QPoint pos)
{
    const QModelIndex current = m_tableView->currentIndex();
    // The current cell may lie in any column, so the name is read from column 0 of its row.
    // Without a current row the gene is empty.
    const QString gene =
        current.isValid() ? m_proxy->index(current.row(), 0).data().toString() : QString();
    QMenu* menu = buildContextMenu(gene);
    QAction* chosen =
        Prompter::current()->execMenu(menu, m_tableView->viewport()->mapToGlobal(pos));
    // Command and copy choice are read before the menu is deleted, because its actions go with it.
    // Afterwards `chosen` is only tested for null.
    const QString command = chosen ? chosen->property(kCommandProperty).toString() : QString();
    // The copy entry is known by its position alone, so buildContextMenu has to keep it first.
    const bool copy = chosen && chosen == menu->actions().value(0);
    delete menu;
    if (!chosen)
        return;
    if (copy) {
        m_tableModel->copyToClipboard();
        return;
    }
    if (WQM_DataManager::instance()->datasetType() == MultiSpecies && m_genomeBrowser &&
        command == kGenomeBrowserCommand) {
        openUCSCGenomeBrowserForGene(gene);
        return;
    }
    if (gene.isEmpty()) {
        openExternally(command);
        return;
    }
    // Gene names are data: encoded so they cannot change the link's structure.
    QString url = command;
    // Replaces every marker in the template; a gene "A/B" goes in as "A%2FB", so its slash does
    // not start a new path segment.
    url.replace(kGeneMarker, QString::fromLatin1(QUrl::toPercentEncoding(gene)));
    openExternally(url);
}

// The caller deletes the menu. Each link-out action carries its command as a property: the fixed
// genome browser command, or for SingleSpecies data a template from the settings, where the key is
// the label shown and the value the link.
QMenu* UI_SelectedItemsWidget::buildContextMenu(const QString& gene)
{
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Copy table to clipboard"));
    const int32_t kind = WQM_DataManager::instance()->datasetType();
    if (kind == MultiSpecies && m_genomeBrowser && !m_genomeBrowser->files().empty()) {
        QAction* action =
            menu->addAction(QStringLiteral("Search ") + gene + QStringLiteral(" in the ") +
                            QStringLiteral("UCSC Genome Browser"));
        action->setProperty(kCommandProperty, kGenomeBrowserCommand);
    }
    if (kind == SingleSpecies) {
        if (QSettings* ini = iniSettings(false)) {
            ini->beginGroup(QStringLiteral("www"));
            const QStringList keys = ini->childKeys();
            if (!keys.isEmpty())
                menu->addSeparator();
            for (const QString& key : keys) {
                QAction* action = menu->addAction(QStringLiteral("Search ") + gene +
                                                  QStringLiteral(" in the ") + key);
                action->setProperty(kCommandProperty, ini->value(key).toString());
            }
            // A group left open would be put in front of every key looked up later through this
            // settings object.
            ini->endGroup();
        }
    }
    return menu;
}

void UI_SelectedItemsWidget::setFirstTabAsCurrent()
{
    if (count() > 0)
        setCurrentIndex(0);
}

void UI_SelectedItemsWidget::setLastTabAsCurrent()
{
    if (count() > 0)
        setCurrentIndex(count() - 1);
}

void UI_SelectedItemsWidget::HandleUrl(QString /*label*/, QString url)
{
    openExternally(url);
}

// Switching on computes once, so the table is current from the start, and then lets
// selectionUpdated recompute on each change. A repeated Checked does nothing; any other state
// switches updating off.
void UI_SelectedItemsWidget::markerStatisticsUpdateContinuouslyStateChanged(int state)
{
    if (state == Qt::Checked) {
        if (!m_continuousUpdate) {
            zeroFilteredChanged();
            m_continuousUpdate = true;
        }
    } else {
        m_continuousUpdate = false;
    }
}

void UI_SelectedItemsWidget::selectedMarkerChanged(QModelIndex index)
{
    // The index comes from the view and so counts proxy rows; the name is read through the proxy
    // from column 0, whichever column was clicked.
    m_selectedGene = m_proxy->index(index.row(), 0).data().toString();
    if (m_genomeButton)
        m_genomeButton->setEnabled(true);
    emit markerSelected(m_selectedGene.toUtf8());
}

void UI_SelectedItemsWidget::saveTable()
{
    QString path = Prompter::current()->getSaveFileName(this, QString(), exportFolder(),
                                                        tr("Comma-Separated-Values Files (*.csv)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    rememberExportFolder(path);
    const FileWriteResult written = writeFileSafely(
        path, [&](QIODevice& file) { return writeTable(file); }, WriteMode::Text);
    if (!written.ok())
        warnSaveFailed(this, written);
}

// Writes the rows as the view shows them, filtered and sorted, up to the export limit. The result
// tells writeFileSafely whether the text went out.
bool UI_SelectedItemsWidget::writeTable(QIODevice& file) const
{
    QTextStream out(&file);
    out.setCodec("UTF-8");
    const int columns = m_tableModel->columnCount();
    for (int c = 0; c < columns; ++c) {
        QString title = m_tableModel->columnTitles[size_t(c)];
        // A line break in a title would split the header line: "\nGene" is written as "_Gene".
        title.replace(QLatin1Char('\n'), QLatin1Char('_'));
        out << (c > 0 ? "," : "") << title;
    }
    out << "\n";
    int rows = m_proxy->rowCount();
    // A limit of 100 cuts 500 visible rows to the first 100 in the current sort order; zero or
    // less means no limit.
    if (m_exportRowLimit >= 1)
        rows = std::min(rows, m_exportRowLimit);
    for (int r = 0; r < rows; ++r) {
        // The cells are read from the source model, whose rows keep their own order, so each proxy
        // row is mapped first.
        const int source = m_proxy->mapToSource(m_proxy->index(r, 0)).row();
        const QTableItemModel::Row& row = m_tableModel->rows[size_t(source)];
        for (int c = 0; c < columns; ++c) {
            // A name holding a comma or quote is quoted, so it cannot shift the columns.
            const QString text = row.cells[size_t(c)].toString();
            out << (c > 0 ? "," : "") << QString::fromStdString(csvField(text.toStdString()));
        }
        out << "\n";
    }
    // The stream buffers its text, so a failed write may show in the status only after the flush.
    out.flush();
    return out.status() == QTextStream::Ok;
}

void UI_SelectedItemsWidget::saveMarkerNamesThresholdChanged(QString text)
{
    bool ok = false;
    const int limit = text.toInt(&ok, 10);
    // Text that is no whole number, the empty field included, gives 0, which writeTable takes as
    // no limit.
    m_exportRowLimit = ok ? limit : 0;
}

void UI_SelectedItemsWidget::selectionIDChanged(int id)
{
    if (id == m_shownSelection)
        return;
    // Set before the call, as selectionUpdated reads it to pick the selection to list.
    m_shownSelection = id;
    selectionUpdated();
}

void UI_SelectedItemsWidget::markerStatisticsSelectionChanged(int /*id*/)
{
    ProgressReporter* progress = ProgressReporter::instance();
    if (progress->isIdle()) {
        resetColumnTitles();
        if (m_continuousUpdate)
            zeroFilteredChanged();
    } else {
        // A busy reporter means the columns are still being computed, so the titles stay and the
        // run is asked to stop.
        progress->setCanceling(true);
    }
}

void UI_SelectedItemsWidget::backgroundThreadFinished()
{
    // To be called only once the thread has ended, since destroying a running QThread aborts the
    // program. The null keeps a second call harmless.
    delete m_workerThread;
    m_workerThread = nullptr;
}

void UI_SelectedItemsWidget::exclusionListUpdated()
{
    if (!m_proxy)
        return;
    // Rebuilt from scratch, so names taken off the list are shown again. The names are kept as
    // UTF-8 bytes, and the rows are filtered anew only while exclusion is on.
    m_proxy->excludedNames.clear();
    for (const QString& name : WQM_DataManager::instance()->exclusionList)
        m_proxy->excludedNames.insert(name.toUtf8());
    if (m_proxy->exclusionOn)
        m_proxy->invalidate();
}

void UI_SelectedItemsWidget::addAnalysis(void* /*analysis*/) {}

void UI_SelectedItemsWidget::removeAnalysis(void* /*analysis*/) {}

void UI_SelectedItemsWidget::selectedAnalysisChanged(int /*idx*/) {}
