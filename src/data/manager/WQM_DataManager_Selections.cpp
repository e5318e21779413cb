// Saving the two global selections to a selection file by item name, and reading them back.
#include "data/manager/WQM_DataManager.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/selection/SelectionFile.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/util/AsciiCase.h"
#include "data/util/WaitCursor.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace {

// Every item of every loaded file under its name (ASCII-folded when `foldCase`), in file and row
// order, so a name held by several items selects all of them.
QHash<QString, std::vector<PointRef>> itemsByName(const std::vector<WQM_FileEntry>& files,
                                                  bool foldCase)
{
    QHash<QString, std::vector<PointRef>> items;
    for (size_t f = 0; f < files.size(); ++f) {
        if (!files[f].header())
            continue;
        const QStringList& names = files[f].header()->itemNames();
        for (int r = 0; r < names.size(); ++r)
            items[foldCase ? asciiLower(names[r]) : names[r]].push_back(
                PointRef{int16_t(f), uint64_t(r)});
    }
    return items;
}

std::vector<PointRef> itemsNamed(const QStringList& names,
                                 const QHash<QString, std::vector<PointRef>>& items, bool foldCase)
{
    std::vector<PointRef> points;
    for (const QString& name : names) {
        const auto found = items.constFind(foldCase ? asciiLower(name) : name);
        if (found != items.constEnd())
            points.insert(points.end(), found->begin(), found->end());
    }
    return points;
}

} // namespace

bool WQM_DataManager::saveSelections(const QString& path, FileWriteResult* written)
{
    WaitCursor cursor;
    if (path.isEmpty()) {
        if (written)
            written->reason = QStringLiteral("No file name specified");
        return false;
    }
    std::vector<QStringList> sections;
    for (int32_t k = 0; k < 2; ++k) {
        QStringList names;
        for (const PointRef& point : getSelection(k)->points) {
            if (point.file < 0 || size_t(point.file) >= files.size() ||
                !files[size_t(point.file)].header())
                continue;
            const QStringList& items = files[size_t(point.file)].header()->itemNames();
            if (point.row < uint64_t(items.size()))
                names.append(items[int(point.row)]);
        }
        sections.push_back(names);
    }
    const FileWriteResult result = writeSelectionFile(path, sections);
    if (written)
        *written = result;
    return result.ok();
}

int32_t WQM_DataManager::loadSelections(int32_t index, const QString& path)
{
    WaitCursor cursor;
    const SelectionFileContent content = readSelectionFile(path);

    // Section k of a version 2.0 file fills selection k; a version 1.0 file names the selection
    // by `index`. There are two selections: further sections, or a higher index, are ignored.
    std::vector<std::pair<int32_t, const QStringList*>> targets;
    bool foldCase = false;
    if (content.version == SelectionFileContent::Veltrano2) {
        foldCase = true;
        for (size_t k = 0; k < std::min<size_t>(content.sections.size(), 2); ++k)
            targets.emplace_back(int32_t(k), &content.sections[k]);
    } else if (content.version == SelectionFileContent::Quorrelin1) {
        const int32_t target = std::max(index, 0);
        if (target <= 1)
            targets.emplace_back(target, &content.sections.front());
    }
    if (targets.empty())
        return 0;

    const QHash<QString, std::vector<PointRef>> items = itemsByName(files, foldCase);
    for (const auto& target : targets) {
        WQM_DerivedDataPoints* selection = getSelection(target.first);
        selection->points = itemsNamed(*target.second, items, foldCase);
        selection->setOutOfDate();
        if (callback) {
            selection->origin = this;
            callback->dataRefreshed(selection);
        }
    }
    if (callback) {
        callback->selectionRefreshed(this);
        callback->selectionRefreshFinished(this);
    }
    return int32_t(targets.size());
}
