/*
 * Builds links between items from a two-column table, either by item name or by metadata label.
 * Both loaders read the table first, then reset itemLinks to one empty entry per row of each file,
 * and then store each link in both directions. Linking by name works in parallel with a lock per
 * item and sorts links into group or cross links by file. Linking by label runs serially: items
 * sharing a label are group-linked through one representative, and the representatives of paired
 * labels are cross-linked.
 */
#include "data/manager/WQM_DataManager.h"

#include "data/formats/csv/WQM_CsvTable.h"

#include <QHash>
#include <QSet>

#include <omp.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

namespace {

// A link table: two columns of names. Null (after "incorrect file format") for any other shape.
std::unique_ptr<std::string[]> readLinkTable(WQM_CsvTable& table, const QString& path,
                                             bool headerRow)
{
    // The reader takes its settings from these fields, so they must be set before readStrings. Row
    // r of the result is at cells[2 * r] and cells[2 * r + 1], which is why exactly two columns
    // are required.
    table.path = path;
    table.separator = ',';
    table.headerRow = headerRow;
    table.rowNameColumn = false;
    table.transpose = false;
    std::unique_ptr<std::string[]> cells = table.readStrings();
    if (!cells || table.columnCount != 2) {
        std::cout << "incorrect file format" << std::endl;
        return nullptr;
    }
    std::cout << table.rowCount << std::endl;
    return cells;
}

} // namespace

void WQM_DataManager::resetItemLinks()
{
    // Drops all earlier links. The shape must match the loaded files, as links are addressed by
    // file and row without further checks; a file without a container gets no rows.
    itemLinks.assign(files.size(), {});
    for (size_t f = 0; f < files.size(); ++f) {
        const auto& container = files[f].container();
        itemLinks[f].resize(container ? size_t(container->rowCount()) : 0);
    }
}

void WQM_DataManager::loadLinkedSamples(const QString& path)
{
    WQM_CsvTable table;
    const std::unique_ptr<std::string[]> cells = readLinkTable(table, path, false);
    if (!cells)
        return;

    // Comes after the table was read, so an unusable file leaves the existing links alone.
    resetItemLinks();
    // Has the same shape as itemLinks. The locks must be initialised before the linking loop and
    // destroyed after it.
    std::vector<std::vector<omp_lock_t>> locks(itemLinks.size());
    for (size_t f = 0; f < itemLinks.size(); ++f) {
        locks[f].resize(itemLinks[f].size());
        const auto count = int64_t(locks[f].size());
#pragma omp parallel for schedule(static)
        for (int64_t i = 0; i < count; ++i)
            omp_init_lock(&locks[f][size_t(i)]);
    }

    // The first file in file order holding the name, at its first position there.
    QHash<QString, PointRef> itemOf;
    for (size_t f = 0; f < files.size(); ++f) {
        const QStringList& names = files[f].header()->itemNames();
        // Names beyond the container's rows are ignored, so each PointRef stored here is a valid
        // position in itemLinks and locks.
        const int rows = std::min(names.size(), int(itemLinks[f].size()));
        for (int r = 0; r < rows; ++r)
            if (!itemOf.contains(names[r]))
                itemOf.insert(names[r], PointRef{int16_t(f), uint64_t(r)});
    }

    // One item's lock is held at a time, so two rows naming the same pair cannot deadlock.
    auto link = [&](const PointRef& from, const PointRef& to) {
        omp_lock_t& lock = locks[size_t(from.file)][size_t(from.row)];
        ItemLinks& links = itemLinks[size_t(from.file)][size_t(from.row)];
        // Several table rows can name the same item, and two threads inserting into its links at
        // once would corrupt them.
        omp_set_lock(&lock);
        (from.file == to.file ? links.groupLinks : links.crossLinks).insert(to);
        omp_unset_lock(&lock);
    };

    const auto rows = int64_t(table.rowCount);
#pragma omp parallel for schedule(dynamic)
    for (int64_t r = 0; r < rows; ++r) {
        // The threads only read itemOf, which is complete by now, so the lookups need no lock.
        const auto a = itemOf.constFind(QString::fromStdString(cells[size_t(r) * 2]));
        const auto b = itemOf.constFind(QString::fromStdString(cells[size_t(r) * 2 + 1]));
        // A row with a name that no file holds is skipped without a message.
        if (a == itemOf.constEnd() || b == itemOf.constEnd())
            continue;
        link(a.value(), b.value());
        link(b.value(), a.value());
    }

    for (size_t f = 0; f < locks.size(); ++f) {
        const auto count = int64_t(locks[f].size());
#pragma omp parallel for schedule(static)
        for (int64_t i = 0; i < count; ++i)
            omp_destroy_lock(&locks[f][size_t(i)]);
    }
    std::cout << "finished loading" << std::endl;
}

void WQM_DataManager::loadLinkedMetaData(const QString& path, const QString& categoryName)
{
    WQM_CsvTable table;
    const std::unique_ptr<std::string[]> cells = readLinkTable(table, path, true);
    if (!cells)
        return;
    resetItemLinks();

    // The first category is the fallback when no name matches, so metaData must not be empty.
    const MetaDataCategory* category = &metaData[0];
    for (const MetaDataCategory& candidate : metaData) {
        if (candidate.name == categoryName) {
            category = &candidate;
            break;
        }
    }

    // Items per label, in file and row order; the first is the label's representative.
    QHash<QString, std::vector<PointRef>> itemsOf;
    for (size_t f = 0; f < category->values.size() && f < itemLinks.size(); ++f) {
        const std::vector<MetaDataValue>& values = category->values[f];
        // Metadata and container may differ in length; the shorter one decides, so that each
        // stored item has an entry in itemLinks.
        const size_t rows = std::min(values.size(), itemLinks[f].size());
        for (size_t i = 0; i < rows; ++i)
            itemsOf[values[i].label].push_back(PointRef{int16_t(f), uint64_t(i)});
    }
    auto links = [this](const PointRef& item) -> ItemLinks& {
        return itemLinks[size_t(item.file)][size_t(item.row)];
    };
    // Links every item of the label to its representative, both ways, the first time the label
    // is named; null without items.
    QSet<QString> grouped;
    auto group = [&](const QString& label) -> const PointRef* {
        const auto items = itemsOf.constFind(label);
        if (items == itemsOf.constEnd())
            return nullptr;
        // Items 0, 1 and 2 of a label give the pairs 0-1 and 0-2 but not 1-2, so links grow with
        // the number of items and not with its square. The returned pointer stays valid because
        // itemsOf no longer changes. Unlike in loadLinkedSamples, group links here can join items
        // of different files.
        const PointRef& representative = items->front();
        if (grouped.contains(label))
            return &representative;
        grouped.insert(label);
        for (size_t k = 1; k < items->size(); ++k) {
            const PointRef& item = (*items)[k];
            links(item).groupLinks.insert(representative);
            links(representative).groupLinks.insert(item);
        }
        return &representative;
    };

    for (uint64_t r = 0; r < table.rowCount; ++r) {
        const QString labelA = QString::fromStdString(cells[size_t(r) * 2]);
        const QString labelB = QString::fromStdString(cells[size_t(r) * 2 + 1]);
        // Both labels are grouped before either is tested, so a label that exists gets its group
        // links even if its partner is not found.
        const PointRef* a = group(labelA);
        const PointRef* b = group(labelB);
        if (a && b) {
            links(*a).crossLinks.insert(*b);
            links(*b).crossLinks.insert(*a);
        } else {
            if (!a)
                std::cout << labelA.toStdString() << " not found " << std::endl;
            if (!b)
                std::cout << labelB.toStdString() << " not found " << std::endl;
        }
    }
    std::cout << "finished" << std::endl;
}
