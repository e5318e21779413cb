// The comparison viewer: the files of a multi-species (or multi-modality) dataset side by side as
// static plots of their precomputed layouts, one shared control panel, a meta-data tree that
// selects cells by class across the files and, for the species, the cross-species differential
// expression. Also the stand-alone two-dimensional scatterplot and a plot per loaded file.
#include "app/shell/MainWindow.h"

#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/hdf5/ComparisonVariables.h"
#include "data/manager/WQM_DataManager.h"
#include "data/model/MetaDataCategory.h"
#include "data/model/WQM_FileHeader.h"
#include "data/ui/Prompter.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "engine/analyses/WQM_Static2DPlotAnalysis.h"
#include "panels/diffexp/UI_CrossFileDifferentialExpressionWidget.h"
#include "panels/metadata/UI_MetaDataTreeSelectionWidget.h"
#include "panels/selection/UI_SelectedItemsWidget.h"
#include "views/controls/UI_MultiTsneSettingsSliderWidget.h"
#include "views/plot/UI_2DMarkerPlotWidget.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QLayout>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>

#include <algorithm>

#include <iostream>

namespace {

const char* const kSpeciesPanelHelp =
    "<b>Select tSNE map</b><br>Allows switching between Overview, GABAergic, Glutamatergic or "
    "Non-Neuronal maps.<br><b>Expression</b><br> Enables painting gene expression painting on "
    "the tSNE maps.Typing a gene symbol enables auto-complete.\nMiddle mouse wheel scrolling can "
    "be used to rapidly scroll through the drop - down items<br><b>Meta-Data</b><br> Enabled "
    "painting meta-data on the tSNE maps.<br>Middle mouse wheel scrolling can be used to rapidly "
    "scroll through the drop - down items<br><b>Sliders</b><br>Set different point size and "
    "transparency properties<br><b>Focus Selection</b><br> Emphasizes the selected cells / "
    "nuclei and de-emphasize the non-selected cells.";

const char* const kModalityPanelHelp =
    "<b>Expression</b><br>Enables painting gene expression painting on the tSNE maps.Typing a "
    "gene symbol enables auto-complete.\nMiddle mouse wheel scrolling can be used to rapidly "
    "scroll through the drop - down items<br><b>Meta-Data</b><br>Enabled painting meta-data on "
    "the tSNE maps.<br> Middle mouse wheel scrolling can be used to rapidly scroll through the "
    "drop - down items<br><b>Sliders</b><br>Set different point size and transparency "
    "properties<br><b>Focus Selection</b><br>Emphasizes the selected cells / nuclei and "
    "de-emphasize the non-selected cells.";

const char* const kTreeHelp =
    "Left-click on an dropdown arrow: unfolds / collapses the subclasses in the corresponding "
    "tree branch\n\nLeft-click on a subclass: selects the cells / nuclei across all datasets that";

// The plots' minimum width where the screen has room for it, and the narrowest a plot gets on a
// small screen: below that it shows too little of its layout to be of use.
const int kPlotMinimumWidth = 350;
const int kNarrowestPlot = 150;

// The plots, `across` of them side by side, give up width until the window's minimum width fits
// its screen (no plot below kNarrowestPlot); where the screen has room they keep their 350.
void fitPlotsToScreen(QMainWindow& window, const QList<QDockWidget*>& plots, int across)
{
    // A window can be without a screen, and across is a divisor further down, so both are ruled
    // out first.
    const QScreen* screen = window.screen();
    if (!screen || across <= 0)
        return;
    // The available width leaves out areas the desktop reserves, such as task bars.
    const int room = screen->availableGeometry().width();
    // The window's minimum follows the plots' only while they are what holds it wide.
    for (int pass = 0; pass < 3; ++pass) {
        // The dock layout keeps the minimum it computed last until told otherwise.
        if (QLayout* layout = window.layout())
            layout->invalidate();
        // Pixels to give up for a minimum below the screen's width.
        const int excess = window.minimumSizeHint().width() - room + 1;
        // With a minimum of 2000 on a 1920 pixel screen the excess is 81; it drops to 0 or less
        // once the minimum is 1919 or below, and the plots are then left alone.
        if (excess <= 0)
            return;
        // Rounded up so that the shares cover the excess: 81 pixels over 2 plots give 41 each,
        // while 40 each would leave one pixel too many.
        const int each = (excess + across - 1) / across;
        bool narrowed = false;
        for (QDockWidget* plot : plots) {
            // The limit wins over the share: a plot at 170 asked to give up 41 stops at 150, not
            // at 129.
            const int width = std::max(kNarrowestPlot, plot->minimumWidth() - each);
            narrowed = narrowed || width != plot->minimumWidth();
            plot->setMinimumWidth(width);
        }
        // If no width changed, the plots are at their limit and another pass would compute the
        // same result.
        if (!narrowed)
            return;
    }
}

QString baseNameOf(const WQM_FileEntry& file)
{
    // Prefers the name in the header and falls back to the path. completeBaseName drops the folder
    // and the last suffix, so "data/human.v2.h5" becomes "human.v2". The result serves as plot
    // title, analysis name and key of the file's point data set, so these uses must keep calling
    // this one function.
    const QString name = file.header() ? file.header()->fileName() : file.path();
    return QFileInfo(name).completeBaseName();
}

// The category `name` names ignoring case, the last of several; 0 (the placeholder) when none.
int32_t layoutCategory(const std::vector<MetaDataCategory>& categories, const char* name)
{
    int32_t found = 0;
    for (size_t i = 1; i < categories.size(); ++i)
        if (MainWindow::equalsIgnoreCase(categories[i].name.toStdString(), name))
            found = int32_t(i);
    return found;
}

// Changes a to z and leaves other characters alone, so the text keeps its length and doesn't
// depend on the locale. The parameter is a copy; the caller's label stays as it was.
QString asciiUpper(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

} // namespace

// Compares byte by byte, folding the ASCII letters only, so the result is the same under each
// locale. Bytes of accented letters in UTF-8 must match exactly.
bool MainWindow::equalsIgnoreCase(const std::string& a, const std::string& b)
{
    // Checked first: the loop runs over a's length and indexes b with it.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        // Works on unsigned values, because plain char may be signed and bytes from 128 up would
        // then be negative. 'C' is 67, and 67 - 65 + 97 gives 99, which is 'c'.
        const auto lower = [](unsigned char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
        };
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

// Lists the required variables that the first file doesn't carry in full. A variable counts as
// carried when a category has its name, ignoring case, and holds one value per cell of that file.
// The later files aren't examined. Without a data manager or files the list is empty, which
// comparisonVariablesPresent reads as nothing missing.
QStringList MainWindow::missingComparisonVariables() const
{
    QStringList missing;
    if (!dataManager || dataManager->files.empty())
        return missing;
    const WQM_FileEntry& first = dataManager->files.front();
    // A negative event count is raised to 0 before the conversion; as an unsigned number it would
    // become huge. With 0 rows no variable can count as carried.
    const size_t rows = first.header() ? size_t(std::max(first.header()->eventCount(), 0)) : 0;
    for (const char* name : kComparisonVariables) {
        bool carried = false;
        // Begins after the placeholder and ends at the first full match. A category of the right
        // name but the wrong length doesn't end the search: with 500 cells, 499 values are passed
        // over and a later category of that name can still qualify.
        for (size_t i = 1; i < dataManager->metaData.size() && !carried; ++i) {
            const MetaDataCategory& category = dataManager->metaData[i];
            carried = equalsIgnoreCase(category.name.toStdString(), name) &&
                      !category.values.empty() && category.values.front().size() == rows &&
                      rows > 0;
        }
        if (!carried)
            missing << QString::fromLatin1(name);
    }
    return missing;
}

// The counterpart of connectMapDock for plot docks. Milestones are connected for each plot here,
// and only the meta-data updates are optional.
void MainWindow::connectPlotDock(UI_2DMarkerPlotWidget* dock, bool metaData)
{
    connect(hub, &UI_Interface::analysisInitializedSignal, dock,
            &UI_2DMarkerPlotWidget::initComputation);
    connect(hub, &UI_Interface::analysisUpdatedSignal, dock,
            &UI_2DMarkerPlotWidget::computationUpdated);
    connect(hub, &UI_Interface::analysisMilestoneSignal, dock,
            &UI_2DMarkerPlotWidget::computationMilestoneReached);
    connect(hub, &UI_Interface::analysisFinishedSignal, dock,
            &UI_2DMarkerPlotWidget::computationFinished);
    // The lambda drops the signal's argument, which the dock's method doesn't take. Passing dock
    // as the context object makes Qt end the connection when the dock is destroyed, so the
    // captured pointer isn't used afterwards.
    if (metaData)
        connect(hub, &UI_Interface::metaDataUpdatedSignal, dock,
                [dock](void*) { static_cast<UI_DockableWidget*>(dock)->metaDataUpdated(); });
    connect(hub, &UI_Interface::dataRefreshedSignal, dock, &UI_2DMarkerPlotWidget::dataRefreshed);
    connect(hub, &UI_Interface::selectionRefreshedSignal, dock,
            &UI_2DMarkerPlotWidget::selectionRefreshed);
    connect(hub, &UI_Interface::highlightRefreshedSignal, dock,
            &UI_2DMarkerPlotWidget::highlightRefreshed);
    connect(hub, &UI_Interface::highlightMarkerSignal, dock,
            &UI_2DMarkerPlotWidget::highlightMarker);
}

// What the dataset kind decides about the comparison viewer, chosen once, and what its steps build.
struct ComparisonPlan
{
    // A species comparison: its layouts and classes must be present, the files' cells are grouped
    // by class, and the selected-items panel gains the cross-species tab.
    bool species = false;
    // A modality comparison: each file's plot has its t-SNE layout below it.
    bool modalityLayouts = false;
    // The tree's levels, from coarse to fine. For a species comparison the first entry is also the
    // category whose labels buildClassGroups makes point groups from, so the order matters beyond
    // the tree.
    QList<QByteArray> treeCategories;
    QString treeTitle;
    // Stays null for other dataset kinds; dockComparisonPanel then sets no help text.
    const char* panelHelp = nullptr;
    // Also the distance in plotAnalyses between a file's overview plot and its t-SNE plot: with 3
    // files, file 1 has the entries 1 and 4.
    size_t files = 0;

    // One per file, then (modalities) one t-SNE plot per file; titles alike.
    std::vector<WQM_Analysis*> plotAnalyses;
    QStringList titles;
    QDockWidget* panelDock = nullptr;
    UI_MultiTsneSettingsSliderWidget* panel = nullptr;
    UI_MetaDataTreeSelectionWidget* tree = nullptr;
    // Filled by createComparisonPlotDocks in the order of plotAnalyses, then used by the control
    // panel as its views and by fitPlotsToScreen for the widths.
    QList<QDockWidget*> plotDocks;
};

namespace {

// Turns the dataset kind into settings, so that the later steps test the plan and not the kind.
// Other kinds keep the defaults: one plot per file, an empty tree without a title, and neither
// class groups nor t-SNE plots.
ComparisonPlan comparisonPlanFor(int32_t kind, size_t files)
{
    ComparisonPlan plan;
    plan.files = files;
    if (kind == MultiSpecies) {
        plan.species = true;
        plan.treeCategories = {"class", "subclass", "cross_species_cluster"};
        plan.treeTitle = QStringLiteral("Cross-Species Selection");
        plan.panelHelp = kSpeciesPanelHelp;
    } else if (kind == CrossModality) {
        plan.modalityLayouts = true;
        plan.treeCategories = {"broad_class", "subclass"};
        plan.treeTitle = QStringLiteral("Cross-Modality Selection");
        plan.panelHelp = kModalityPanelHelp;
    }
    return plan;
}

} // namespace

// Builds the viewer in an order set by what each step needs. The selected-items panel comes first
// because the plots are given it; the analyses precede the control panel, which is built on them;
// that panel precedes the plot docks, which hold a pointer to it; and the panel is docked last,
// when there are views to hand it. Without loaded data only the empty selected-items panel is
// made.
void MainWindow::runComparisonViewer()
{
    selectedItemsPanel = new UI_SelectedItemsWidget(this);
    selectedItemsDock->setWidget(selectedItemsPanel);
    selectedItemsPanel->hide();
    if (!dataManager)
        return;
    ComparisonPlan plan = comparisonPlanFor(dataManager->datasetType(), dataManager->files.size());
    // Tested before the analyses and docks are created, so a refused species dataset leaves none
    // of them behind.
    if (plan.species && !comparisonVariablesPresent())
        return;

    createComparisonAnalyses(plan);
    createComparisonPanel(plan);
    QPalette background = palette();
    background.setBrush(QPalette::Window, QBrush(QColor(240, 240, 240), Qt::SolidPattern));
    setPalette(background);
    createClassTree(plan);
    createComparisonPlotDocks(plan);
    dockComparisonPanel(plan);
    if (plan.species)
        addCrossSpeciesTab(plan);

    // Lets pending events, layout requests among them, run before the window is measured for its
    // minimum width below.
    QCoreApplication::processEvents();
    menuBar()->show();
    selectedItemsDock->show();
    // The number of files is passed, not the number of plots: t-SNE plots lie below the overview
    // plots and add height, not width. Two files with four plots are still two across.
    fitPlotsToScreen(*this, plan.plotDocks, int(plan.files));
    update();
    showMaximized();
}

// True when the species viewer may go on. Otherwise it names the missing variables in a warning
// and returns false, on which runComparisonViewer stops.
bool MainWindow::comparisonVariablesPresent()
{
    // Without its layouts and classes a species comparison would open as empty plots and an
    // empty tree: say what the first file lacks instead.
    const QStringList missing = missingComparisonVariables();
    if (missing.isEmpty())
        return true;
    const QString file =
        dataManager->files.empty() ? QString() : baseNameOf(dataManager->files.front());
    // Both texts are filled in by one arg call, so a percent sign with a digit in a file name
    // isn't mistaken for a placeholder.
    Prompter::current()->warning(
        this, QStringLiteral("Missing Meta-Data"),
        QStringLiteral("The file %1 lacks the meta-data variables the comparison viewer "
                       "needs:\n%2")
            .arg(file, missing.join(QStringLiteral(", "))),
        QMessageBox::Ok);
    return false;
}

// Creates and registers the analyses; their docks follow later. plotAnalyses and titles grow
// together, so one index fits both. Files a and b of a modality comparison give a, b, a_tsne,
// b_tsne. The second loop must stay separate, because the plot docks derive the file from this
// order.
void MainWindow::createComparisonAnalyses(ComparisonPlan& plan)
{
    WQM_UiInterface* callback = UI_Interface::callback(hub);
    for (size_t i = 0; i < plan.files; ++i) {
        const QString base = baseNameOf(dataManager->files[i]);
        auto* plot = new WQM_2DPlotAnalysis(true);
        plot->initialize(callback, base.toStdString());
        plan.plotAnalyses.push_back(plot);
        plan.titles << base;
        analyses.push_back(plot);
    }
    if (!plan.modalityLayouts)
        return;
    for (size_t i = 0; i < plan.files; ++i) {
        const QString name = plan.titles[int(i)] + QStringLiteral("_tsne");
        auto* plot = new WQM_Static2DPlotAnalysis(true);
        plot->initialize(callback, name.toStdString());
        plan.plotAnalyses.push_back(plot);
        plan.titles << name;
        analyses.push_back(plot);
    }
}

// Builds the shared control panel on the analyses. It has no views yet, since the plot docks in
// turn need the panel's pointer; dockComparisonPanel closes that circle with setViews.
void MainWindow::createComparisonPanel(ComparisonPlan& plan)
{
    // Hidden until the plots it drives exist (dockComparisonPanel).
    plan.panelDock = new QDockWidget(this);
    plan.panelDock->hide();
    plan.panelDock->setMinimumWidth(450);
    plan.panel =
        new UI_MultiTsneSettingsSliderWidget(plan.plotAnalyses, plan.species, 30, plan.panelDock);
    plan.panelDock->setWidget(plan.panel);
    m_comparisonDocks.push_back(plan.panelDock);
}

// Creates the tree that selects cells by class and docks it on the right. It listens for the end
// of a selection refresh, so it updates once the refresh is through. For species it also starts
// the grouping of cells by class.
void MainWindow::createClassTree(ComparisonPlan& plan)
{
    auto* treeDock = new QDockWidget(plan.treeTitle, this);
    plan.tree = new UI_MetaDataTreeSelectionWidget(treeDock);
    plan.tree->setWhatsThis(QString::fromLatin1(kTreeHelp));
    plan.tree->setMinimumWidth(150);
    plan.tree->setMaximumWidth(300);
    treeDock->setWidget(plan.tree);
    plan.tree->updateTree(plan.treeCategories);
    connect(hub, &UI_Interface::selectionRefreshFinishedSignal, plan.tree,
            &UI_MetaDataTreeSelectionWidget::selectionRefreshed);
    addDockWidget(Qt::RightDockWidgetArea, treeDock, Qt::Horizontal);
    m_comparisonDocks.push_back(treeDock);

    // The titles are cut to one per file, because buildClassGroups matches them with the files by
    // position.
    if (plan.species)
        buildClassGroups(plan.titles.mid(0, int(plan.files)), plan.treeCategories.front());
}

// Makes the plot docks: first an overview plot per file, then, for modalities, a t-SNE plot under
// each. The overview plots have to be placed first, since the second loop splits their area.
void MainWindow::createComparisonPlotDocks(ComparisonPlan& plan)
{
    const size_t n = plan.files;
    const std::vector<MetaDataCategory>& categories = dataManager->metaData;
    // Sets up one plot from its index in plotAnalyses and leaves the placing of the dock to the
    // caller, because the two loops place theirs differently.
    auto addPlot = [&](size_t index, const char* xName, const char* yName, int hideControls) {
        // The cast is unchecked, so entries of plotAnalyses must be WQM_2DPlotAnalysis objects or
        // derive from that class.
        auto* plot = static_cast<WQM_2DPlotAnalysis*>(plan.plotAnalyses[index]);
        // With 3 files, index 4 belongs to file 1. Its t-SNE plot thus gets the same point data
        // set as its overview plot, and the two show the same cells.
        const size_t file = index % n;
        plot->setInputSelection(dataManager->getDerivedDataPoints(plan.titles[int(file)], true));
        // With meta-data in use, the two active markers are indices of categories, not of markers:
        // layouts stored as categories 5 and 6 give {5, 6}. A layout that isn't found gives 0, the
        // placeholder.
        plot->setUseMetaData(true);
        plot->setActiveMarkers(
            {layoutCategory(categories, xName), layoutCategory(categories, yName)});
        auto* dock =
            new UI_2DMarkerPlotWidget(this, plot, selectedItemsPanel, hideControls, plan.panel);
        dock->setWindowTitle(plan.titles[int(index)]);
        dock->setVisibility(true);
        dock->setMinimumWidth(kPlotMinimumWidth);
        // From n on these are the t-SNE plots, which lie below an overview plot of the same file
        // and go without colour legends.
        if (index >= n)
            dock->hideColorLegends();
        // Connected before compute, so that what the analysis reports through the hub while
        // computing reaches this dock.
        connectPlotDock(dock, false);
        plot->compute();
        viewDocks.push_back(dock);
        plan.plotDocks << dock;
        return dock;
    };
    for (size_t i = 0; i < n; ++i) {
        UI_2DMarkerPlotWidget* dock =
            addPlot(i, "_Overview_X", "_Overview_Y", UI_2DMarkerPlotWidget::WithoutControls);
        addViewDock(dock);
        // Handles waiting events after each plot, so the window can lay out and paint while the
        // rest are being built.
        QCoreApplication::processEvents();
    }
    if (!plan.modalityLayouts)
        return;
    // Each file's t-SNE layout goes below its overview plot.
    for (size_t i = 0; i < n; ++i) {
        // Looks for the overview dock by title. The loop has no break, so of several docks with
        // that title the one added last is used.
        QDockWidget* above = nullptr;
        for (UI_DockableWidget* view : viewDocks)
            if (view->windowTitle() == plan.titles[int(i)])
                above = view;
        UI_2DMarkerPlotWidget* dock =
            addPlot(n + i, "_tsne_X", "_tsne_Y", UI_2DMarkerPlotWidget::LayoutWithoutControls);
        if (above) {
            // Splitting puts the new dock into the lower part of the area held by the overview
            // dock, which keeps a file's two plots in one column. Without such a dock the plot is
            // placed like an ordinary view.
            splitDockWidget(above, dock, Qt::Vertical);
            if (dock->isHidden())
                dock->show();
        } else {
            addViewDock(dock);
        }
        QCoreApplication::processEvents();
    }
}

// Last step for the control panel: it receives the finished plot docks, is placed on the right and
// is shown, having been hidden since it was created.
void MainWindow::dockComparisonPanel(ComparisonPlan& plan)
{
    update();
    plan.panel->setViews(plan.plotDocks);
    addDockWidget(Qt::RightDockWidgetArea, plan.panelDock, Qt::Vertical);
    if (plan.panelHelp)
        plan.panelDock->setWhatsThis(QString::fromLatin1(plan.panelHelp));
    plan.panelDock->show();
}

// Adds the cross-species expression tab and links it to the class tree. A selection in the tree
// brings up the last tab, so this tab has to remain the last one; a tab appended after it would be
// shown in its place.
void MainWindow::addCrossSpeciesTab(ComparisonPlan& plan)
{
    auto* crossSpecies = new UI_CrossFileDifferentialExpressionWidget(selectedItemsPanel);
    connect(plan.tree, &UI_MetaDataTreeSelectionWidget::selectionChangedSignal, selectedItemsPanel,
            &UI_SelectedItemsWidget::setLastTabAsCurrent);
    connect(crossSpecies, &UI_CrossFileDifferentialExpressionWidget::showUrl, selectedItemsPanel,
            &UI_SelectedItemsWidget::HandleUrl);
    selectedItemsPanel->addTab(crossSpecies,
                               QStringLiteral("Cross-Species Differential Expression"));
    selectedItemsPanel->enableGenomeBrowser();
}

// Makes one point data set per file and class label, holding that file's cells with the label. It
// works in three passes: the data sets are created one after another, the matching rows are
// collected in parallel, and the rows are then appended to the data sets serially. Only the middle
// pass is threaded, so the data manager isn't called from several threads.
void MainWindow::buildClassGroups(const QStringList& titles, const QByteArray& categoryName)
{
    // The first category of exactly that name, counting the placeholder; without one, the
    // placeholder, which has no labels, so no group is made.
    const std::vector<MetaDataCategory>& categories = dataManager->metaData;
    size_t grouping = 0;
    for (size_t i = 0; i < categories.size(); ++i) {
        if (categories[i].name == QString::fromLatin1(categoryName)) {
            grouping = i;
            break;
        }
    }
    if (categories.empty())
        return;
    const MetaDataCategory& category = categories[grouping];
    // The smaller count limits the loops, so that neither titles nor files are indexed past their
    // end.
    const size_t files = std::min(size_t(titles.size()), dataManager->files.size());

    // Every group exists before the loop, which only fills per-file lists.
    std::vector<std::vector<WQM_DerivedDataPoints*>> groups(files);
    for (size_t i = 0; i < files; ++i) {
        dataManager->getDerivedDataPoints(titles[int(i)], true);
        for (const auto& pair : category.labelIndexMap) {
            // The title "human" with the label "Sst" gives "human_SST". Labels that differ only in
            // case, or in colour alone, lead to the same name.
            const QString name = titles[int(i)] + QLatin1Char('_') + asciiUpper(pair.first.first);
            std::cout << name.toStdString() << " Derived Data Points created" << std::endl;
            groups[i].push_back(dataManager->getDerivedDataPoints(name, true));
        }
    }

    // Indexed by file, then by group. The outer list has its full size before the threads start,
    // and an iteration writes to its own file's entry only, so no lock is needed.
    std::vector<std::vector<std::vector<PointRef>>> rows(files);
    // A signed count for the loop below, since some OpenMP implementations accept signed loop
    // variables only.
    const int64_t fileCount = int64_t(files);
#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t f = 0; f < fileCount; ++f) {
        std::vector<std::vector<PointRef>>& fileRows = rows[size_t(f)];
        // Sized before the check that may skip the file: the last pass reads an entry for each
        // group, including those of a file without values, which simply stay empty.
        fileRows.resize(category.labelIndexMap.size());
        if (size_t(f) >= category.values.size())
            continue;
        const std::vector<MetaDataValue>& values = category.values[size_t(f)];
        // Counts along with the map. The map isn't changed in between, so position g here means
        // the same label as position g in groups.
        size_t g = 0;
        for (const auto& pair : category.labelIndexMap) {
            // A cell belongs to the group when both label and colour match, as the pair forms the
            // map's key. The file's values are scanned once per label: 20 labels and 10000 cells
            // take 200000 comparisons, which is why the files are spread over threads.
            for (size_t r = 0; r < values.size(); ++r)
                if (values[r].label == pair.first.first && values[r].color == pair.first.second)
                    fileRows[g].push_back(PointRef{int16_t(f), uint64_t(r)});
            ++g;
        }
    }
    // Back on one thread, because two entries of groups can carry the same name and so may stand
    // for one data set.
    for (size_t f = 0; f < files; ++f) {
        for (size_t g = 0; g < groups[f].size(); ++g) {
            WQM_DerivedDataPoints* group = groups[f][g];
            // Appended, not assigned, so that a second label with the same upper-case name adds
            // its cells and doesn't replace those of the first.
            group->points.insert(group->points.end(), rows[f][g].begin(), rows[f][g].end());
            group->setOutOfDate();
        }
    }
}

// Opens a single scatterplot with its own controls under a name the user gives. No input, axes or
// computation are set up here. An empty answer cancels before something is created.
void MainWindow::scatterplot2DTriggered()
{
    if (!dataManager)
        return;
    const QString proposal = uniqueAnalysisName(QStringLiteral("2D Scatterplot View"));
    const QString entered = Prompter::current()->getText(
        nullptr, QStringLiteral("Scatterplot Name"),
        QStringLiteral("Please name the new scatterplot.\n Please use unique names to identify "
                       "your 2D scaterplot in the system."),
        QLineEdit::Normal, proposal);
    if (entered.isEmpty())
        return;
    // The answer goes through uniqueAnalysisName again, since the user can replace the proposal;
    // the title and the analysis name are then both taken from the result.
    const QString name = uniqueAnalysisName(entered);
    auto* plot = new WQM_2DPlotAnalysis(false);
    plot->initialize(UI_Interface::callback(hub), name.toStdString());
    auto* dock = new UI_2DMarkerPlotWidget(this, plot, selectedItemsPanel,
                                           UI_2DMarkerPlotWidget::WithControls, nullptr);
    dock->setWindowTitle(name);
    addViewDock(dock);
    emit scatterplotAdded(dock);
    dock->setVisibility(true);
    // Meta-data updates are wanted here, unlike in the comparison plots.
    connectPlotDock(dock, true);
    viewDocks.push_back(dock);
    analyses.push_back(plot);
}

// Adds one plot without controls for each loaded file, in file order. In contrast to
// runComparisonViewer there is no shared panel, class tree or check for required variables, and
// the docks are announced through scatterplotAdded like other views.
void MainWindow::comparisonViewerTriggered()
{
    if (!dataManager)
        return;
    for (const WQM_FileEntry& file : dataManager->files) {
        const QString base = baseNameOf(file);
        auto* plot = new WQM_2DPlotAnalysis(true);
        plot->initialize(UI_Interface::callback(hub), base.toStdString());
        auto* dock = new UI_2DMarkerPlotWidget(this, plot, selectedItemsPanel,
                                               UI_2DMarkerPlotWidget::WithoutControls, nullptr);
        dock->setWindowTitle(base);
        addViewDock(dock);
        emit scatterplotAdded(dock);
        dock->setVisibility(true);
        // Wired before compute for the same reason as in createComparisonPlotDocks: reports sent
        // while computing would otherwise miss the dock.
        connectPlotDock(dock, false);
        plot->compute();
        viewDocks.push_back(dock);
        analyses.push_back(plot);
    }
}
