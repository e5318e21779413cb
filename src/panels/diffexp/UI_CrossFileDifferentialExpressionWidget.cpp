/*
 * Fills and serves the table that compares the selected cells' mean expression between the loaded
 * files. A selection change reaches selectionUpdated, which cancels a running computation and
 * greys the table until updateStatistics runs again. That method works out one row per gene on
 * OpenMP threads, stores the rows in tableModel on the calling thread and then refreshes the gene
 * filter. The view, the context menu and the export read gene names through the proxy, so they
 * follow its sorting and filtering. The bar and the button take turns: setUpToDate shows the one,
 * setOutOfDate the other.
 */
#include "panels/diffexp/UI_CrossFileDifferentialExpressionWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/progress/ProgressReporter.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/ProgressBarRegistration.h"
#include "data/ui/Prompter.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/util/SafeFileWrite.h"
#include "data/util/TextFields.h"
#include "panels/models/QTableItemModel.h"
#include "panels/models/SelectedItemsSortFilterProxyModel.h"
#include "panels/selection/UI_SelectedItemsWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// A marker rather than a link: customMenuRequested recognises it and has genomeBrowser build the
// URL for the gene.
const char* const kUcscCommand = "UCSC_GENOME_BROWSER";
// Dynamic property through which each link action carries its command, either the marker above or
// a link template from the INI file.
const char* const kCommandProperty = "linkCommand";
// Also compared with the button's current text in setOutOfDate, so both uses have to share this
// constant.
const QString kOutOfDateText = QStringLiteral("Out-of-Date - Calculate Differential Expression");

// Decides between the two variants of the widget: when true, there is a genome-browser button and
// gene names are split at "/" into one part per file.
bool comparisonKind()
{
    return WQM_DataManager::instance()->datasetType() == MultiSpecies;
}

} // namespace

// The selection signal is connected only after initUI, because its slot goes on to use tableModel,
// progressBar and computeButton, which are null until then. With a parent of another type the
// table still works, but nothing marks it out of date by itself.
UI_CrossFileDifferentialExpressionWidget::UI_CrossFileDifferentialExpressionWidget(QWidget* parent)
    : QWidget(parent), ownerPanel(parent)
{
    initUI();
    setWhatsThis(
        comparisonKind()
            ? QStringLiteral("Left-clicking a gene symbol paints the selected gene on all "
                             "scatterplot maps<br><br>Right-clicking a gene symbol shows a "
                             "menu option to link out to the UCSC genome browser showing "
                             "tracks of the selected clusters.")
            : QStringLiteral("Left-clicking a gene symbol paints the selected gene on all "
                             "scatterplot maps<br>Right-clicking a gene symbol shows menu "
                             "options to link out to external websites."));
    if (auto* owner = qobject_cast<UI_SelectedItemsWidget*>(ownerPanel))
        connect(owner, &UI_SelectedItemsWidget::selectionChanged, this,
                &UI_CrossFileDifferentialExpressionWidget::selectionChanged);
}

// baseName ends at the first dot, so "mouse-brain.v1.h5" gives "mouse-brain" and then "mouse". A
// name without a dash gives an empty prefix, and the column title then ends in "()".
QString UI_CrossFileDifferentialExpressionWidget::filePrefix(const QString& fileName)
{
    const QString base = QFileInfo(fileName).baseName();
    const int dash = base.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : base.left(dash);
}

// The files loaded at this moment fix the columns: name, two difference columns, one mean per file
// and the annotation. updateStatistics builds rows of files + 4 cells, so the files must be loaded
// before the widget is constructed and their number must stay the same.
void UI_CrossFileDifferentialExpressionWidget::initUI()
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    const int files = int(manager->files.size());
    tableModel = new QTableItemModel(this, false, uint64_t(files) + 4);
    tableModel->columnTitles = {QStringLiteral("Name"), QStringLiteral("Mean\nDE"),
                                QStringLiteral("Max\nDE")};
    for (int i = 0; i < files; ++i) {
        const WQM_FileHeader* header = manager->files[size_t(i)].header();
        tableModel->columnTitles.push_back(QStringLiteral("Mean Expr.\n(") +
                                           filePrefix(header ? header->fileName() : QString()) +
                                           QLatin1Char(')'));
    }
    // Title of the last column, index files + 3, which holds the gene's annotation. With two files
    // the means lie in columns 3 and 4 and the annotation in column 5. csvText leaves this column
    // out.
    tableModel->columnTitles.push_back(QStringLiteral("_hidden_"));
    proxy = new SelectedItemsSortFilterProxyModel(this);
    proxy->setSourceModel(tableModel);
    if (comparisonKind())
        proxy->annotationFilterChanged(QStringLiteral("CHR"));

    tableView = new QTableView(this);
    tableView->setModel(proxy);
    tableView->setSortingEnabled(true);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    tableView->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->horizontalHeader()->setSectionsMovable(true);
    connect(tableView, &QTableView::customContextMenuRequested, this,
            &UI_CrossFileDifferentialExpressionWidget::customMenuRequested);
    connect(tableView->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &UI_CrossFileDifferentialExpressionWidget::customMenuRequested);
    connect(tableView, &QTableView::clicked, this,
            &UI_CrossFileDifferentialExpressionWidget::selectedMarkerChanged);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Cross File Differential Expression"), this), 0, 0, 1,
                    2);
    grid->addWidget(tableView, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Filter by name "), this), 2, 0);
    auto* filter = new QLineEdit(this);
    filter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid->addWidget(filter, 2, 1);
    // The filter text goes straight to the proxy; the rows in tableModel stay as they are and need
    // no new computation.
    connect(filter, &QLineEdit::textChanged, proxy,
            &SelectedItemsSortFilterProxyModel::nameFilterChanged);
    allSpeciesBox = new QCheckBox(QStringLiteral("Only show genes present in all species"), this);
    grid->addWidget(allSpeciesBox, 3, 1, 1, 2);
    connect(allSpeciesBox, &QCheckBox::clicked, this,
            &UI_CrossFileDifferentialExpressionWidget::filterGenesInAllSpecies);
    computeButton = new QPushButton(QStringLiteral("Calculate Differential Expression"), this);
    progressBar = new QProgressBar(this);
    progressBar->setTextVisible(true);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setOrientation(Qt::Horizontal);
    progressBar->hide();
    grid->addWidget(computeButton, 4, 0, 1, 2);
    grid->addWidget(progressBar, 4, 0, 1, 2);
    connect(computeButton, &QPushButton::clicked, this,
            &UI_CrossFileDifferentialExpressionWidget::updateStatistics);
    // The genome button takes row 5 where it exists and moves Save to row 6; otherwise Save takes
    // row 5. genomeButton stays null in the second case, so its users have to test it.
    int row = 5;
    if (comparisonKind()) {
        genomeButton =
            new QPushButton(QStringLiteral("Look-up selected gene in UCSC Genome Browser"), this);
        genomeButton->setEnabled(false);
        grid->addWidget(genomeButton, row++, 0, 1, 2);
        connect(genomeButton, &QPushButton::clicked, this,
                &UI_CrossFileDifferentialExpressionWidget::openUCSCGenomeBrowser);
    }
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    grid->addWidget(save, row, 0, 1, 2);
    connect(save, &QPushButton::clicked, this,
            &UI_CrossFileDifferentialExpressionWidget::exportCsv);
}

// Leaves an empty table alone, since there is no result that could be stale. Otherwise the old
// values stay readable but greyed until the next computation.
void UI_CrossFileDifferentialExpressionWidget::setOutOfDate()
{
    if (tableModel->rowCount() == 0)
        return;
    tableModel->setGreyedOut(true);
    // The bar and the button share one place: the button asks for the new computation.
    progressBar->hide();
    // The text doubles as the sign that the red palette is already set, so repeated selection
    // changes do not build it again. setUpToDate only hides the button and leaves text and colours
    // in place.
    if (computeButton->text() != kOutOfDateText) {
        QPalette palette = computeButton->palette();
        palette.setColor(QPalette::Button, Qt::red);
        palette.setColor(QPalette::ButtonText, Qt::red);
        computeButton->setAutoFillBackground(true);
        computeButton->setPalette(palette);
        computeButton->setText(kOutOfDateText);
    }
    computeButton->show();
}

// Runs twice in a computation: first to put the bar in the button's place, then to set the final
// text. On the first run the table is still empty at the first call, so the text is skipped there.
void UI_CrossFileDifferentialExpressionWidget::setUpToDate()
{
    tableModel->setGreyedOut(false);
    progressBar->show();
    computeButton->hide();
    if (tableModel->rowCount() > 0)
        progressBar->setFormat(QStringLiteral("Selections Up-to-Date"));
}

// Works on selection 0 split by file. The widget is disabled meanwhile, so its own buttons cannot
// start a second run; each return path has to enable it again.
void UI_CrossFileDifferentialExpressionWidget::updateStatistics()
{
    setEnabled(false);
    WQM_DataManager* manager = WQM_DataManager::instance();
    const WQM_FileHeader* header = manager->header();
    const size_t genes = header ? size_t(header->longNames().size()) : 0;
    const size_t files = manager->files.size();
    // Without a header or genes the table is emptied. This comes before the progress bar is
    // registered, so there is nothing to unregister on this path.
    if (genes == 0) {
        tableModel->beginResetModel();
        tableModel->setRowCount(0);
        tableModel->endResetModel();
        setEnabled(true);
        return;
    }
    ProgressReporter* progress = ProgressReporter::instance();
    // Held in an optional so that unregister can end the registration before the function returns,
    // on the early exit as well as after the loop.
    std::optional<ProgressBarRegistration> registered;
    registered.emplace(progress, progressBar);
    // The bar goes before the canceling flag is cleared, so its text is left as it is.
    auto unregister = [&registered, progress] {
        registered.reset();
        progress->setCanceling(false);
    };

    WQM_DerivedDataClusters* perFile = manager->getSelectionPerFile(0);
    // A file counts as present when it has at least one selected cell. Files beyond the end of
    // members keep false.
    std::vector<bool> present(files, false);
    for (size_t f = 0; f < files && f < perFile->members.size(); ++f)
        present[f] = !perFile->members[f].empty();
    if (comparisonKind()) {
        // The labels are collected anew for each computation, so links belong to the selection
        // that the table shows, not to the one before.
        genomeBrowser.clear();
        genomeBrowser.collectSelectionLabels(manager->getSelection(0)->points);
    }
    bool any = false;
    for (bool p : present)
        any = any || p;
    if (!any) {
        unregister();
        setEnabled(true);
        // Only the tree fills the per-file selection, and any selection made elsewhere (a drag in
        // one species' plot) empties it again: say so, or the button seems dead.
        Prompter::current()->information(
            this, QStringLiteral("Cross-Species Differential Expression"),
            QStringLiteral("No cells are selected for the cross-species comparison.\n\n"
                           "It compares, species by species, the cells of the labels selected "
                           "in the \"Cross-Species Selection\" tree. A selection made in a plot "
                           "replaces the tree's selection and holds the cells of one species "
                           "only, so it is not compared.\n\n"
                           "Select one or more labels in the \"Cross-Species Selection\" tree, "
                           "then calculate again."));
        return;
    }

    setUpToDate();
    // Has to run before meanValues is read below; the means are indexed by gene first and by file
    // second.
    perFile->computeMeanValues();
    // Const matters here: the workers index this list at the same time, and the non-const
    // operator[] of a Qt list may detach it.
    const QStringList names = header->longNames();
    std::vector<std::string> utf8Names(genes);
    // Genes beyond the end of the header's dimensions keep an empty annotation.
    std::vector<QString> annotations(genes);
    for (size_t g = 0; g < genes; ++g) {
        utf8Names[g] = names[int(g)].toStdString();
        if (g < header->dimensions().size())
            annotations[g] = header->dimensions()[g].annotation;
    }
    const bool splitNames = comparisonKind();
    // Workers compute into their own rows; the model is filled on this thread after the loop.
    std::vector<std::vector<QVariant>> rows(genes);
    // Bytes instead of std::vector<bool>, which packs neighbouring genes into one word: threads
    // setting different genes would then race.
    std::vector<uint8_t> everywhere(genes, 0);
    const std::vector<std::vector<float>>& means = perFile->meanValues;

    // The reset stays open from here until the rows are stored, so the views never draw the new
    // row count with unfinished cells.
    tableModel->beginResetModel();
    tableModel->setRowCount(genes);
    ProgressRun run(progress, genes, QStringLiteral("Computing Statistics "));
#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t gi = 0; gi < int64_t(genes); ++gi) {
        const size_t g = size_t(gi);
        progress->setItemDone(g);
        std::vector<QVariant>& row = rows[g];
        row.assign(files + 4, QVariant());
        row[0] = names[int(g)];
        // A copy for each gene, because a "-" in this gene's name clears entries that still hold
        // for other genes.
        std::vector<bool> here = present;
        if (splitNames) {
            std::vector<std::string> parts;
            // Part i of the name belongs to file i. For "ABC/-/ABC" the second part clears
            // here[1], so the gene counts as missing in the second file even if that file has
            // selected cells. Parts beyond the number of files are ignored.
            splitString(utf8Names[g], '/', parts);
            for (size_t i = 0; i < parts.size() && i < files; ++i)
                if (parts[i] == "-")
                    here[i] = false;
        }
        row[files + 3] = annotations[g];
        // An OpenMP loop cannot be left with break, so after cancellation the remaining genes pass
        // through quickly: name and annotation are kept and the columns between get empty texts.
        // Their flag in everywhere stays 0.
        if (progress->canceling.load()) {
            for (size_t c = 1; c < files + 3; ++c)
                row[c] = QString();
            continue;
        }
        // Gives NaN where no mean exists for the gene or file, which the isfinite test below turns
        // into a skipped pair.
        auto meanOf = [&](size_t file) {
            return g < means.size() && file < means[g].size() ? means[g][file] : std::nanf("");
        };
        double sum = 0, largest = 0;
        int pairs = 0;
        // Visits each unordered pair of files once. Means of 1, 4 and 2 give the differences 3, 1
        // and 2, so the mean difference is 6 / 3 = 2 and the largest is 3. If the third file is
        // missing, only the 3 remains and both columns show 3.
        for (size_t k = 0; k < files; ++k)
            for (size_t u = k + 1; u < files; ++u) {
                if (!here[k] || !here[u])
                    continue;
                const double a = double(meanOf(k)), b = double(meanOf(u));
                if (!std::isfinite(a) || !std::isfinite(b))
                    continue;
                const double d = std::fabs(a - b);
                ++pairs;
                sum += d;
                largest = std::max(largest, d);
            }
        // No usable pair, as with only one present file, gives "N/A" instead of a division by
        // zero.
        if (pairs > 0) {
            row[1] = sum / pairs;
            row[2] = largest;
        } else {
            row[1] = QStringLiteral("N/A");
            row[2] = QStringLiteral("N/A");
        }
        // Judged by presence alone, not by the mean's value. A single file without selected cells
        // therefore makes this false for every gene.
        bool all = true;
        for (size_t i = 0; i < files; ++i) {
            if (here[i])
                row[3 + i] = meanOf(i);
            else
                row[3 + i] = QStringLiteral("N/A");
            all = all && here[i];
        }
        everywhere[g] = all ? 1 : 0;
    }
    run.finish();
    // Rebuilt from scratch, so no gene from the previous selection remains in the set. The names
    // are stored as UTF-8, the form in which acceptedNames takes them.
    m_presentEverywhere.clear();
    for (size_t g = 0; g < genes; ++g) {
        tableModel->setRow(g, rows[g], 0, true);
        if (everywhere[g])
            m_presentEverywhere.insert(names[int(g)].toUtf8());
    }
    tableModel->setGreyedOut(false);
    tableModel->endResetModel();
    unregister();
    // The set of genes has just changed, so a ticked box needs its accepted names filled again.
    applyAllSpeciesFilter();
    setEnabled(true);
    setUpToDate();
}

// A click in any column selects the gene of its row: the name is read from column 0 of the proxy,
// where the index comes from. The owner's signal is emitted on its behalf to pass the gene on.
void UI_CrossFileDifferentialExpressionWidget::selectedMarkerChanged(QModelIndex index)
{
    if (!index.isValid())
        return;
    selectedGene = proxy->index(index.row(), 0).data().toString();
    if (genomeButton)
        genomeButton->setEnabled(true);
    if (auto* owner = qobject_cast<UI_SelectedItemsWidget*>(ownerPanel))
        emit owner->markerSelected(selectedGene.toUtf8());
}

// The table is computed from selection 0 only, so changes of another selection leave it valid.
void UI_CrossFileDifferentialExpressionWidget::selectionChanged(int which)
{
    if (which == 0)
        selectionUpdated();
}

void UI_CrossFileDifferentialExpressionWidget::filterGenesInAllSpecies(bool selected)
{
    m_allSpeciesOnly = selected;
    applyAllSpeciesFilter();
}

void UI_CrossFileDifferentialExpressionWidget::applyAllSpeciesFilter()
{
    // Decided from the per-file presence the computation found: every way a name marks a missing
    // species ("-/ABC/ABC" as well as "ABC/-/ABC") and files without selected cells count.
    proxy->acceptedNames.clear();
    if (m_allSpeciesOnly) {
        for (const QByteArray& name : m_presentEverywhere)
            proxy->acceptedNames.insert(name);
        // An empty set would accept every name.
        if (proxy->acceptedNames.empty())
            proxy->acceptedNames.insert(QByteArray(1, '\0'));
    }
    proxy->invalidate();
}

void UI_CrossFileDifferentialExpressionWidget::openUCSCGenomeBrowser()
{
    emit showUrl(QString(), genomeBrowser.geneUrl(selectedGene));
}

// Asks a running computation to stop before marking the table; the loop in updateStatistics checks
// the flag once per gene.
void UI_CrossFileDifferentialExpressionWidget::selectionUpdated()
{
    ProgressReporter* progress = ProgressReporter::instance();
    if (!progress->isIdle())
        progress->setCanceling(true);
    setOutOfDate();
}

// Serves both the table and its header. The gene is that of the current row, not selectedGene, and
// is empty when there is no current row.
void UI_CrossFileDifferentialExpressionWidget::customMenuRequested(QPoint pos)
{
    const QModelIndex current = tableView->currentIndex();
    const QString gene =
        current.isValid() ? proxy->index(current.row(), 0).data().toString() : QString();
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy table to clipboard"));
    const int32_t kind = WQM_DataManager::instance()->datasetType();
    if (kind == MultiSpecies && !genomeBrowser.files().empty())
        menu.addAction(QStringLiteral("Search ") + gene + QStringLiteral(" in the ") +
                       QStringLiteral("UCSC Genome Browser"))
            ->setProperty(kCommandProperty, QString::fromLatin1(kUcscCommand));
    if (kind == SingleSpecies) {
        // Each key in the "www" group is the site name shown in the menu and its value is the link
        // template, in which "#####" stands for the gene.
        if (QSettings* ini = iniSettings(false)) {
            ini->beginGroup(QStringLiteral("www"));
            const QStringList keys = ini->childKeys();
            if (!keys.isEmpty())
                menu.addSeparator();
            for (const QString& key : keys)
                menu.addAction(QStringLiteral("Search ") + gene + QStringLiteral(" in the ") + key)
                    ->setProperty(kCommandProperty, ini->value(key).toString());
            ini->endGroup();
        }
    }
    QAction* chosen = Prompter::current()->execMenu(&menu, tableView->viewport()->mapToGlobal(pos));
    // Null means that the menu was closed without a choice. The actions belong to the local menu,
    // so chosen is valid only within this method.
    if (!chosen)
        return;
    if (chosen == copy) {
        tableModel->copyToClipboard();
        return;
    }
    const QString command = chosen->property(kCommandProperty).toString();
    if (kind == MultiSpecies && command == QLatin1String(kUcscCommand)) {
        emit showUrl(QString(), genomeBrowser.geneUrl(gene));
        return;
    }
    // Gene names are data: encoded so they cannot change the link's structure.
    QString url = command;
    // With the encoding, a name such as "A/B" goes in as "A%2FB" and stays one part of the link.
    if (!gene.isEmpty())
        url.replace(QStringLiteral("#####"), QString::fromLatin1(QUrl::toPercentEncoding(gene)));
    emit showUrl(QString(), url);
}

// Writes the rows that pass the filter, in the order shown. Each proxy row is mapped to its source
// row, and the cells are then read from tableModel.
QString UI_CrossFileDifferentialExpressionWidget::csvText() const
{
    const int columns = tableModel->columnCount() - 1; // without the annotation
    QStringList titles;
    // Works on a copy of the title, as replace changes its string in place. "Mean\nDE" becomes
    // "Mean_DE", which keeps the header on one line.
    for (int c = 0; c < columns; ++c)
        titles << QString(tableModel->columnTitles[size_t(c)])
                      .replace(QLatin1Char('\n'), QLatin1Char('_'));
    QString text = titles.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (int r = 0; r < proxy->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            const QModelIndex source = proxy->mapToSource(proxy->index(r, 0));
            cells << tableModel->data(tableModel->index(source.row(), c)).toString();
        }
        text += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text;
}

// Starts in the folder of the last export, or in the home folder if none is stored. An empty path
// means that the dialog was cancelled, and nothing is stored or written.
void UI_CrossFileDifferentialExpressionWidget::exportCsv()
{
    UI_Settings* settings = settingsInstance();
    settings->sync();
    QString folder = settings->value(QStringLiteral("dataExportDefaultFilePath")).toString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString path = Prompter::current()->getSaveFileName(this, QString(), folder,
                                                        tr("Comma-Separated-Values Files (*.csv)"));
    if (path.isEmpty())
        return;
    // Only a name without any suffix is extended: "table" becomes "table.csv", while "table.txt"
    // is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    // Stored before the write, so the folder is remembered even if saving fails.
    settings->setValue(QStringLiteral("dataExportDefaultFilePath"), QFileInfo(path).absolutePath());
    settings->sync();
    const FileWriteResult written = writeBytesSafely(path, csvText().toUtf8(), WriteMode::Text);
    if (!written.ok())
        warnSaveFailed(this, written);
}
