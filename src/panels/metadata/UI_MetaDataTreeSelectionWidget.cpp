/*
 * Builds a tree from the label combinations that occur in the cells and turns the items picked in
 * it back into cells. updateTree stores each item's label, colour and category index in its three
 * columns, and selectionChanged reads just these columns to find the cells, so the two must agree
 * on the layout. The result goes to the data manager's per-file clusters and its first selection,
 * and the second selection is emptied. selectionRefreshed works the other way round: it compares
 * the selection's origin with this widget to tell outside changes from its own.
 */
#include "panels/metadata/UI_MetaDataTreeSelectionWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"

#include <QColor>
#include <QGridLayout>
#include <QHash>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <map>
#include <set>
#include <utility>

namespace {

using LabelColor = std::pair<QString, QString>;
using Path = std::vector<LabelColor>;

QIcon colorIcon(const QString& colorText)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(colorText));
    return QIcon(pixmap);
}

// Orders (label, colour) pairs by the bytes of their texts, as the paths are sorted.
struct BytewiseLess
{
    // Compares pair by pair, label before colour, and puts a path before its own extensions: (A)
    // sorts before (A, B). The set of paths and the map of prefixes share this order, so siblings
    // are created sorted by label.
    bool operator()(const Path& a, const Path& b) const
    {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const QByteArray la = a[i].first.toUtf8(), lb = b[i].first.toUtf8();
            if (la != lb)
                return la < lb;
            const QByteArray ca = a[i].second.toUtf8(), cb = b[i].second.toUtf8();
            if (ca != cb)
                return ca < cb;
        }
        return a.size() < b.size();
    }
};

} // namespace

UI_MetaDataTreeSelectionWidget::UI_MetaDataTreeSelectionWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tree = new QTreeWidget(this);
    tree->setHeaderHidden(true);
    tree->setColumnCount(3);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the label column is shown; the colour and category columns carry what selecting needs.
    tree->setColumnHidden(1, true);
    tree->setColumnHidden(2, true);
    layout->addWidget(tree, 0, 0);
    connect(tree, &QTreeWidget::itemSelectionChanged, this,
            &UI_MetaDataTreeSelectionWidget::selectionChanged);
}

void UI_MetaDataTreeSelectionWidget::updateTree(const QList<QByteArray>& categoryNames)
{
    levels.clear();
    WQM_DataManager* manager = WQM_DataManager::instance();
    const std::vector<MetaDataCategory>& categories = manager->metaData;
    if (!tree || categories.size() < 2)
        return;

    // Clearing a tree with selected items emits itemSelectionChanged, which would run
    // selectionChanged and replace the global selection with an empty one. The blocker holds until
    // the method returns.
    const QSignalBlocker blocker(tree);
    tree->clear();

    for (const QByteArray& name : categoryNames)
        for (size_t c = 1; c < categories.size(); ++c)
            if (categories[c].name.toUtf8() == name) {
                levels.push_back(int32_t(c));
                break;
            }
    if (levels.empty())
        return;

    // Every file's distinct label paths, merged into one ordered set.
    std::set<Path, BytewiseLess> paths;
    const MetaDataCategory& first = categories[size_t(levels.front())];
    // The first level's category decides how many cells of a file are visited. The set keeps one
    // copy of each combination: 100,000 cells with 2 labels on one level and 3 on the next give at
    // most 6 paths.
    for (size_t f = 0; f < manager->files.size(); ++f) {
        const size_t items = f < first.values.size() ? first.values[f].size() : 0;
        for (size_t j = 0; j < items; ++j) {
            Path path;
            path.reserve(levels.size());
            for (int32_t level : levels) {
                const MetaDataCategory& category = categories[size_t(level)];
                if (f < category.values.size() && j < category.values[f].size()) {
                    const MetaDataValue& value = category.values[f][j];
                    path.emplace_back(value.label, value.color);
                } else {
                    path.emplace_back(QStringLiteral("NA"), QString());
                }
            }
            paths.insert(std::move(path));
        }
    }

    // The key is the whole run of pairs down to an item and not its label alone, so the paths (A,
    // X) and (B, X) give two separate X items, one under A and one under B.
    std::map<Path, QTreeWidgetItem*, BytewiseLess> itemsByPrefix;
    for (const Path& path : paths) {
        Path prefix;
        QTreeWidgetItem* current = nullptr;
        for (size_t level = 0; level < levels.size(); ++level) {
            const LabelColor& pair = path[level];
            // A level marked NA gets no item and does not enter the prefix, so the next label
            // hangs from the nearest one above: (A, NA, Y) puts Y directly under A.
            if (pair.first == QLatin1String("NA"))
                continue;
            prefix.push_back(pair);
            const auto found = itemsByPrefix.find(prefix);
            if (found != itemsByPrefix.end()) {
                current = found->second;
                continue;
            }
            const QString categoryText = QString::number(levels[level]);
            // A label repeated on the next level stands for both levels.
            if (!(current && current->text(0) == pair.first)) {
                QTreeWidgetItem* item = nullptr;
                if (current) {
                    item = new QTreeWidgetItem(current, {pair.first, pair.second, categoryText});
                    item->setData(2, Qt::DisplayRole, levels[level]);
                } else {
                    item = new QTreeWidgetItem(tree, {pair.first, pair.second, categoryText});
                }
                item->setIcon(0, colorIcon(pair.second));
                itemsByPrefix[prefix] = item;
                current = item;
            }
            current->setExpanded(prefix.size() == 1);
        }
    }
}

void UI_MetaDataTreeSelectionWidget::selectionChanged()
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    const std::vector<MetaDataCategory>& categories = manager->metaData;
    const size_t fileCount = manager->files.size();

    WQM_DerivedDataClusters* perFile = manager->getSelectionPerFile(0);
    perFile->setOutOfDate();
    for (std::vector<PointRef>& cluster : perFile->members)
        cluster.clear();
    // The lists are emptied in place and their number never shrinks; at least one per file is
    // needed because the cells are stored below by file number.
    perFile->members.resize(std::max(perFile->members.size(), fileCount));

    // The selected items grouped by category: (label, colour) -> the item's position, so that each
    // category is scanned once however many of its labels are selected.
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    std::map<int32_t, QHash<QString, QHash<QString, int>>> wanted;
    for (int i = 0; i < selected.size(); ++i) {
        // The index was written when the tree was built, while metaData is read now, hence the
        // range check. Text that is not a number converts to 0 and is dropped together with entry
        // 0.
        const int32_t c = selected[i]->text(2).toInt();
        if (c > 0 && size_t(c) < categories.size())
            wanted[c][selected[i]->text(0)].insert(selected[i]->text(1), i);
    }
    // Cells are collected per item first, so that the final list follows the order of the selected
    // items although the scan runs category by category.
    std::vector<std::vector<PointRef>> perItem(size_t(selected.size()));
    for (const auto& [c, labels] : wanted) {
        const MetaDataCategory& category = categories[size_t(c)];
        for (size_t f = 0; f < fileCount && f < category.values.size(); ++f)
            for (size_t j = 0; j < category.values[f].size(); ++j) {
                const MetaDataValue& value = category.values[f][j];
                const auto label = labels.constFind(value.label);
                if (label == labels.constEnd())
                    continue;
                const auto item = label->constFind(value.color);
                if (item != label->constEnd())
                    perItem[size_t(*item)].push_back({int16_t(f), uint64_t(j)});
            }
    }

    // A cell under both a parent and a child label is selected once: duplicates would count it
    // twice in every statistic of the selection.
    std::vector<std::vector<bool>> taken(fileCount);
    // One flag per row and file. If row 5 of file 0 is in the lists of two items, the first sets
    // its flag and the second skips it.
    for (size_t f = 0; f < fileCount; ++f)
        taken[f].assign(
            manager->files[f].container() ? manager->files[f].container()->rowCount() : 0, false);
    std::vector<PointRef> points;
    for (const std::vector<PointRef>& list : perItem)
        for (const PointRef& p : list) {
            std::vector<bool>& rows = taken[size_t(p.file)];
            // The lists come from the category's values, which can hold more rows than the
            // container reports, for instance when a file has no container and its flags start out
            // empty.
            if (p.row >= rows.size())
                rows.resize(size_t(p.row) + 1, false);
            if (rows[p.row])
                continue;
            rows[p.row] = true;
            points.push_back(p);
            perFile->members[size_t(p.file)].push_back(p);
        }

    if (perFile->callback) {
        perFile->origin = this;
        perFile->callback->dataRefreshed(perFile);
    }

    WQM_DerivedDataPoints* selection = manager->getSelection(0);
    selection->setPoints(selection->name(), points);
    if (WQM_UiInterface* ui = selection->callback) {
        ui->dataRefreshed(selection);
        // selectionRefreshed leaves the tree alone only while origin is this widget; with another
        // origin it would clear the items the user has just picked.
        selection->origin = this;
        ui->dataRefreshed(selection);
        ui->selectionRefreshFinished(selection);
    }

    WQM_DerivedDataPoints* second = manager->getSelection(1);
    second->points.clear();
    second->setOutOfDate();
    if (WQM_UiInterface* ui = second->callback) {
        ui->dataRefreshed(second);
        second->origin = this;
        ui->dataRefreshed(second);
        ui->selectionRefreshFinished(second);
    }

    // Emitted last, when the clusters and both selections already hold their new contents.
    emit selectionChangedSignal();
}

void UI_MetaDataTreeSelectionWidget::selectionRefreshed(void*)
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    if (manager->getSelection(0)->origin == this)
        return;
    {
        // Without the blocker, clearSelection would run selectionChanged, which would overwrite
        // the selection just made elsewhere with an empty one.
        const QSignalBlocker blocker(tree);
        tree->clearSelection();
    }
    for (std::vector<PointRef>& cluster : manager->getSelectionPerFile(0)->members)
        cluster.clear();
}
