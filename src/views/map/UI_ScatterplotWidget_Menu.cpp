// The map's commands that reach beyond the map: the right-button menu with its selection and
// cluster files, a new map on the selection, and the meta-data legend whose entries select cells
// by label.
#include "views/map/UI_ScatterplotWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/util/SafeFileName.h"
#include "data/util/SafeFileWrite.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/metadata/MetaDataLabelling.h"
#include "panels/metadata/MetaDataListWidget.h"
#include "views/controls/UI_ColormapSelectionWidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QListWidgetItem>
#include <QMenu>
#include <QPixmap>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <set>
#include <utility>

namespace {

// One key serves the selection files and the cluster files alike, so a folder chosen in one dialog
// is where the others open next.
const char* const kExportFolderKey = "dataExportDefaultFilePath";

// A category with this many bytes of label colours or more is not listed label by label.
const size_t kTooManyLabelBytes = 2147483645u;

// Pixel width of the legend. It caps the widget, sets its size on each showing, and is the limit
// past which room for a scroll bar is added.
const int kLegendWidth = 295;
const int kLegendRows = 10;

using LabelKey = std::pair<QString, QString>;

// The folder the selection and cluster dialogs open in.
QString exportFolder()
{
    // Synchronised before the read, as rememberExportFolder does after its write. With no folder
    // stored yet, the dialogs start in the home directory.
    UI_Settings* settings = settingsInstance();
    settings->sync();
    const QString folder = settings->value(QLatin1String(kExportFolderKey)).toString();
    return folder.isEmpty() ? QDir::home().absolutePath() : folder;
}

// Keeps the folder alone: /data/run/cells.txt is stored as /data/run. The callers run this as soon
// as a path is chosen, before reading or writing, so the folder is remembered even when the file
// operation then fails.
void rememberExportFolder(const QString& chosenFile)
{
    UI_Settings* settings = settingsInstance();
    settings->setValue(QLatin1String(kExportFolderKey),
                       QFileInfo(chosenFile).absoluteDir().absolutePath());
    settings->sync();
}

// What a file dialog with a default suffix makes of a name typed without one.
QString withDefaultSuffix(const QString& path, const QString& suffix)
{
    // Any text after the last dot counts as a suffix: "cells" becomes "cells.txt", while
    // "cells.csv" and "run.1" are left as they are.
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}

// The visible text is trimmed, but the roles keep the label and colour exactly as stored.
// metaDataSelectionChanged compares these with the cells' values, so a trimmed label there would
// miss every cell whose label has outer spaces. The item has no parent; the list it is added to
// takes ownership.
QListWidgetItem* legendItem(const QString& label, const QString& color)
{
    QPixmap swatch(16, 16);
    swatch.fill(QColor(color));
    auto* item = new QListWidgetItem(QIcon(swatch), label.trimmed());
    item->setData(UI_ScatterplotWidget::legendLabelRole, label);
    item->setData(UI_ScatterplotWidget::legendColorRole, color);
    return item;
}

// Marks `selection` changed by `origin` and announces it (twice when an origin is recorded, the
// first time under the previous one: the docks skip only changes of their own).
void announceChanged(WQM_DerivedDataPoints* selection, const void* origin)
{
    selection->setOutOfDate();
    if (selection->callback)
        selection->callback->dataRefreshed(selection);
    // The origin changes between the two calls. If A made the last change and B makes this one,
    // the first call is skipped by A and the second by B, so between them both calls reach A and
    // B.
    selection->origin = origin;
    if (selection->callback)
        selection->callback->dataRefreshed(selection);
}

} // namespace

// Returns a reference into the analysis itself, not a copy, so it must not be kept beyond the
// analysis or a change of its points. The type is tested before each cast.
const std::vector<PointRef>& UI_ScatterplotWidget::analysisPoints() const
{
    // Static, so that the reference returned when there is no analysis, or one of another type,
    // stays valid after the call.
    static const std::vector<PointRef> none;
    if (_analysis && _analysis->type == WQM_Analysis::Tsne)
        return static_cast<const WQM_TsneAnalysis*>(_analysis)->points;
    if (_analysis && _analysis->type == WQM_Analysis::Plot2D)
        return static_cast<const WQM_2DPlotAnalysis*>(_analysis)->points;
    return none;
}

// --- Context menu ---

void UI_ScatterplotWidget::showContextMenu(QPoint pos)
{
    // False without an analysis, which also guards the cast in the test below.
    const bool tsne = _analysis && _analysis->type == WQM_Analysis::Tsne;
    // The maps of a built-in hierarchy offer no commands.
    if (tsne && static_cast<const WQM_TsneAnalysis*>(_analysis)->level >= 0)
        return;

    // The menu lives on the stack and owns its actions. A pointer that stays null stands for a
    // command that is not offered this time.
    QMenu menu;
    QAction* newMap = nullptr;
    QAction* label = nullptr;
    QAction* save = nullptr;
    QAction* merge = nullptr;
    QAction* saveClusterSet = nullptr;
    QAction* copyClusters = nullptr;
    if (_selection1 && !_selection1->empty()) {
        if (tsne)
            newMap = menu.addAction(QStringLiteral("new tSNE on Selection"));
        // Labelling needs a category to write to, so it is offered only while the map is coloured
        // by one. The upper bound of the index is tested when the command runs.
        if (_colorMode == MetaDataColorMode && _metaDataIndex > NoMetaDataCategory) {
            menu.addSeparator();
            label = menu.addAction(QStringLiteral("Label Selection in MetaData"));
        }
        menu.addSeparator();
        save = menu.addAction(QStringLiteral("Save Selections"));
    }
    // Loading needs neither a selection nor clusters, so it is offered whatever the map holds.
    QAction* load = menu.addAction(QStringLiteral("Load Selection(s)"));
    menu.addSeparator();
    // Adjacent separators and those at the end are collapsed by QMenu's default setting, so they
    // need no conditions of their own.
    menu.addSeparator();
    // The name stays empty without a renderer. The next line relies on this: a non-empty name
    // implies that the renderer exists.
    const std::string clusterSetName = _renderer ? _renderer->currentClusterSetName() : "";
    WQM_DerivedDataClusters* clusters = clusterSetName.empty() ? nullptr : _renderer->clusterSet();
    if (clusters) {
        // Counts the flagged clusters; a merge needs at least two, so with one selected the
        // command is absent.
        const auto selectedClusters =
            std::count(clusters->selection.begin(), clusters->selection.end(), true);
        if (selectedClusters >= 2)
            merge = menu.addAction(QStringLiteral("Merge Clusters"));
        saveClusterSet = menu.addAction(QStringLiteral("Save Clusters"));
        copyClusters = menu.addAction(QStringLiteral("Copy Clusters to MetaData"));
    }
    if (menu.actions().isEmpty())
        return;

    // Set before the menu runs, because execMenu returns only once the choice is made. The early
    // returns above leave it untouched.
    _menuShown = true;
    QAction* chosen = Prompter::current()->execMenu(&menu, mapToGlobal(pos));
    if (!chosen)
        return;
    // A null choice has already returned, so the comparisons below cannot match a command that was
    // not offered.
    if (chosen == newMap) {
        startAnalysisOnSelection(WQM_Analysis::Tsne);
    } else if (chosen == label) {
        if (_metaDataCategories && size_t(_metaDataIndex) < _metaDataCategories->size())
            labelSelectionInMetaData((*_metaDataCategories)[size_t(_metaDataIndex)].name);
    } else if (chosen == save) {
        saveSelections();
    } else if (chosen == load) {
        loadSelections();
    } else if (chosen == merge) {
        // The merge action exists only if the cluster set was found, so the pointer is not null
        // here.
        clusters->mergeSelectedClusters();
    } else if (chosen == saveClusterSet) {
        saveClusters();
    } else if (chosen == copyClusters) {
        WQM_DataManager::instance()->clustersToMetaData(QString::fromStdString(clusterSetName));
    }
}

// --- Selection and cluster files ---

void UI_ScatterplotWidget::saveSelections()
{
    if (!_renderer)
        return;
    QString path = Prompter::current()->getSaveFileName(this, QString(), exportFolder(),
                                                        tr("Text Files (*.txt)"));
    if (path.isEmpty())
        return;
    path = withDefaultSuffix(path, QStringLiteral("txt"));
    rememberExportFolder(path);
    // Filled by the manager during the save and handed to the warning, which can then report the
    // cause.
    FileWriteResult written;
    if (!WQM_DataManager::instance()->saveSelections(path, &written))
        warnSaveFailed(this, QStringLiteral("Save Selections"),
                       QStringLiteral("The selections could not be saved to ") +
                           QDir::toNativeSeparators(path) + QStringLiteral("."),
                       written);
}

void UI_ScatterplotWidget::loadSelections()
{
    QString path = Prompter::current()->getOpenFileName(this, QString(), exportFolder(),
                                                        tr("Text Files (*.txt)"));
    if (path.isEmpty())
        return;
    // The name as typed comes first; the suffix is added only if that file is absent and the
    // longer name exists. So "cells" opens cells.txt, but a file really called "cells" wins. If
    // neither exists, the typed path goes on and the warning names it.
    if (!QFileInfo::exists(path) && QFileInfo::exists(withDefaultSuffix(path, "txt")))
        path = withDefaultSuffix(path, QStringLiteral("txt"));
    rememberExportFolder(path);
    // Zero means that nothing was read: the user is warned and no signal goes out. Otherwise the
    // update is signalled before the finish.
    if (WQM_DataManager::instance()->loadSelections(0, path) != 0) {
        emit selectionUpdated();
        emit selectionFinished();
    } else {
        Prompter::current()->warning(this, QStringLiteral("Load Selection(s)"),
                                     QStringLiteral("No selection could be read from ") +
                                         QDir::toNativeSeparators(path) + QStringLiteral("."));
    }
}

void UI_ScatterplotWidget::saveClusters()
{
    if (!_renderer)
        return;
    const QString name = QString::fromStdString(_renderer->currentClusterSetName());
    if (name.isEmpty())
        return;
    // Only the cluster set's name passes through safeFileName. The folder is joined afterwards, so
    // its separators are not touched.
    const QString proposed =
        QDir(exportFolder()).filePath(safeFileName(name + QStringLiteral(".fcs")));
    QString path = Prompter::current()->getSaveFileName(
        this, QString(), proposed, tr("Cytometry Files (*.fcs);;Binary File (*.bin)"));
    if (path.isEmpty())
        return;
    path = withDefaultSuffix(path, QStringLiteral("fcs"));
    rememberExportFolder(path);
    FileWriteResult failed;
    if (WQM_DataManager::instance()->exportClusters(name, path, &failed))
        return;
    const QString text = QStringLiteral("The clusters could not be exported to ") +
                         QDir::toNativeSeparators(path) +
                         QStringLiteral(". Clusters are written as FCS "
                                        "(.fcs) or CSV (.csv) files.");
    // A file of the export that could not be written is named with the system's reason.
    if (failed.ok())
        Prompter::current()->warning(this, QStringLiteral("Save Clusters"), text);
    else
        warnSaveFailed(this, QStringLiteral("Save Clusters"),
                       text + QLatin1Char('\n') + failed.path + QLatin1Char(':'), failed);
}

// Copies the selection into a named set of points and asks for an analysis on it. An analysis
// called "A" gives "A Selection-1"; the name depends on nothing else, so a second call for the
// same analysis asks for the same set.
void UI_ScatterplotWidget::startAnalysisOnSelection(int type)
{
    if (!_renderer || !_analysis)
        return;
    std::cout << "New Analysis on Selection" << std::endl;
    WQM_DataManager* manager = WQM_DataManager::instance();
    const QString name = QString::fromStdString(_analysis->name()) + QStringLiteral(" Selection-1");
    WQM_DerivedDataPoints* points = manager->getDerivedDataPoints(name, false);
    // The global selection, not the map's own: it holds only cells of samples shown here.
    points->points = manager->getSelection(0)->points;
    points->setOutOfDate();
    if (points->callback)
        points->callback->dataRefreshed(points);
    // Emitted last, when the points are filled and their listeners told, so a receiver that looks
    // the set up by name finds the new cells.
    emit newAnalysisOnSelection(type, QString::fromStdString(points->name()), _analysis, 0);
}

// --- Meta-data legend ---

void UI_ScatterplotWidget::showMetaDataLegend(int categoryIndex)
{
    // Category 0 has no legend: with three categories, only 1 and 2 show one. The list is hidden
    // rather than deleted and is reused at the next valid index.
    if (!_metaDataCategories || categoryIndex <= 0 ||
        size_t(categoryIndex) >= _metaDataCategories->size()) {
        if (_metaDataLegend)
            _metaDataLegend->hide();
        return;
    }
    // Built on first use as a child of the map, which deletes it. The set-up and the connection in
    // this block must happen once only; a repeated connect would run the selection handler several
    // times per click.
    if (!_metaDataLegend) {
        _metaDataLegend = new MetaDataListWidget(this);
        // Keeps the order of insertion, so a numeric category shows its smallest value above its
        // largest.
        _metaDataLegend->setSortingEnabled(false);
        _metaDataLegend->setSelectionMode(QAbstractItemView::ExtendedSelection);
        _metaDataLegend->setWindowTitle(QStringLiteral("Meta-Data Legend"));
        _metaDataLegend->setMaximumWidth(kLegendWidth);
        _metaDataLegend->setMinimumWidth(_metaDataLegend->sizeHintForColumn(0));
        // The legend is 295 wide and starts 296 from the right edge, which leaves one pixel free.
        _metaDataLegend->move(width() - 296, 10);
        connect(_metaDataLegend, &QListWidget::itemSelectionChanged, this,
                &UI_ScatterplotWidget::metaDataSelectionChanged);
    }
    _legendCategory = categoryIndex;
    _colormapPanel->hide();
    const MetaDataCategory& category = (*_metaDataCategories)[size_t(categoryIndex)];
    // Holds back the list's signals until the method returns. The new category is already
    // recorded, so clearing entries that are still selected must not reach
    // metaDataSelectionChanged.
    const QSignalBlocker blocker(_metaDataLegend);
    _metaDataLegend->clear();
    _metaDataLegend->setEnabled(!category.values.empty());

    if (category.labelColors.size() >= kTooManyLabelBytes) {
        _metaDataLegend->addItem(QStringLiteral("too many unique values"));
    } else {
        // The labels this map's points carry.
        std::set<LabelKey> carried;
        // Points whose file or row has no value in this category are passed over, so a shorter
        // meta-data table is no error.
        for (const PointRef& p : analysisPoints()) {
            if (p.file < 0 || size_t(p.file) >= category.values.size())
                continue;
            const std::vector<MetaDataValue>& values = category.values[size_t(p.file)];
            if (p.row < values.size())
                carried.insert({values[p.row].label, values[p.row].color});
        }
        // Label and colour together form the key: the same text in two colours gives two entries.
        if (!category.numeric) {
            for (const auto& entry : category.labelIndexMap)
                if (carried.count(entry.first))
                    _metaDataLegend->addItem(legendItem(entry.first.first, entry.first.second));
        } else {
            // The smallest and the largest value; the first of equal values wins.
            const LabelKey* low = nullptr;
            // Null means that no value has been seen yet. The starting 0 is therefore never
            // compared; otherwise labels 3 and 10 would never get below it and no minimum would be
            // found.
            const LabelKey* high = nullptr;
            float lowValue = 0.0f, highValue = 0.0f;
            for (const auto& entry : category.labelIndexMap) {
                if (!carried.count(entry.first))
                    continue;
                bool ok = false;
                const float value = entry.first.first.trimmed().toFloat(&ok);
                // Text such as "n/a" fails to parse, but "nan" and "inf" parse successfully and
                // need the second test. A NaN taken first would make every later comparison false
                // and stay as both ends.
                if (!ok || !std::isfinite(value))
                    continue;
                if (!low || value < lowValue) {
                    low = &entry.first;
                    lowValue = value;
                }
                if (!high || value > highValue) {
                    high = &entry.first;
                    highValue = value;
                }
            }
            for (const LabelKey* key : {low, high})
                if (key && !key->second.isEmpty())
                    _metaDataLegend->addItem(legendItem(key->first, key->second));
        }
    }

    const int frame = _metaDataLegend->frameWidth();
    // At most ten rows are shown and the rest scroll. With 25 entries, a frame of 1 and rows of 18
    // pixels, the height is 2 + 10 * 18 = 182, or 200 with the extra row for the scroll bar.
    int rows = std::min(_metaDataLegend->count(), kLegendRows);
    // Room for the horizontal scroll bar when the entries are too wide.
    if (2 * frame + _metaDataLegend->sizeHintForColumn(0) >= kLegendWidth)
        ++rows;
    // The hint is -1 for a list without rows; clamped to 0, it leaves just the frame's height.
    const int rowHeight = std::max(_metaDataLegend->sizeHintForRow(0), 0);
    _metaDataLegend->resize(kLegendWidth, 2 * frame + rows * rowHeight);
    _metaDataLegend->show();
}

// Turns the chosen legend entries into a selection of cells. It searches the category's values in
// all loaded files, not just the points of this map, so the result can hold cells that the map
// does not show.
void UI_ScatterplotWidget::metaDataSelectionChanged()
{
    if (!_metaDataLegend || !_metaDataCategories || _legendCategory <= 0 ||
        size_t(_legendCategory) >= _metaDataCategories->size())
        return;
    // Alt directs the choice to the second selection, 1; without it the first, 0, is replaced.
    const int target = (QApplication::keyboardModifiers() & Qt::AltModifier) ? 1 : 0;
    const QList<QListWidgetItem*> items = _metaDataLegend->selectedItems();
    // Deselecting the last entry leaves the cells selected as they were.
    if (items.isEmpty())
        return;
    std::set<LabelKey> wanted;
    for (const QListWidgetItem* item : items) {
        const QVariant label = item->data(legendLabelRole);
        // The "too many unique values" entry carries no label and adds nothing here.
        if (label.isValid())
            wanted.insert({label.toString(), item->data(legendColorRole).toString()});
    }

    WQM_DataManager* manager = WQM_DataManager::instance();
    const MetaDataCategory& category = (*_metaDataCategories)[size_t(_legendCategory)];
    std::vector<PointRef> cells;
    // The shorter of the two lists sets the limit, so no file index goes past the loaded files or
    // the category's tables.
    const size_t files = std::min(manager->files.size(), category.values.size());
    for (size_t f = 0; f < files; ++f) {
        const std::vector<MetaDataValue>& values = category.values[f];
        for (size_t row = 0; row < values.size(); ++row)
            if (wanted.count({values[row].label, values[row].color}))
                cells.push_back(PointRef{int16_t(f), row});
    }

    WQM_DerivedDataPoints* selection = manager->getSelection(target);
    // In a multi-species comparison the two selections may not mix the species' files.
    if (manager->datasetType() == MultiSpecies && !selection->points.empty()) {
        const int16_t file = selection->points.front().file;
        WQM_DerivedDataPoints* other = manager->getSelection(1 - target);
        const bool mixed = std::any_of(other->points.begin(), other->points.end(),
                                       [file](const PointRef& p) { return p.file != file; });
        if (mixed) {
            other->points.clear();
            announceChanged(other, this);
        }
    }
    // The new cells replace the old ones rather than joining them, in order of file and then row.
    selection->points = std::move(cells);
    announceChanged(selection, this);
    // The signal follows the announcement, so the selection is already marked and its listeners
    // told when the map's receivers run.
    if (target == 1)
        emit secondarySelectionUpdated();
    else
        emit selectionUpdated();
}
