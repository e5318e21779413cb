/*
 * Resolves a row of the view in two steps: the row picks a PointRef, and its file index then
 * selects an entry in the owner's tables. Values come from the container of that file, links from
 * the owner's link table. The view holds no data itself, so a row that cannot be resolved reads as
 * 0 or as not linked.
 */
#include "data/model/WQM_VirtualDataContainer.h"

#include "data/manager/WQM_DataManager.h"

#include <iostream>

namespace {

void reportOutOfRange()
{
    std::cout << "WQM_VirtualDataContainer::get row out of range" << std::endl;
}

} // namespace

float WQM_VirtualDataContainer::get(uint64_t i, uint32_t column) const
{
    if (!owner)
        return 0.0f;
    if (i >= points.size()) {
        reportOutOfRange();
        return 0.0f;
    }
    const PointRef& point = points[i];
    // A reference into a file that is not (or no longer) loaded reads as 0 rather than as
    // someone else's memory.
    if (point.file < 0 || size_t(point.file) >= owner->files.size()) {
        reportOutOfRange();
        return 0.0f;
    }
    const auto& container = owner->files[size_t(point.file)].container();
    // Columns are bounded by the referenced file, so one column can hold values for some rows and
    // read as 0, without a message, for others.
    if (!container || column >= container->columnCount())
        return 0.0f;
    return container->get(point.row, column);
}

bool WQM_VirtualDataContainer::isLinked(uint64_t i) const
{
    if (!owner)
        return false;
    if (i >= points.size()) {
        reportOutOfRange();
        return false;
    }
    const PointRef& point = points[i];
    if (point.file < 0 || size_t(point.file) >= owner->itemLinks.size())
        return false;
    const auto& fileLinks = owner->itemLinks[size_t(point.file)];
    if (point.row >= fileLinks.size())
        return false;
    return !fileLinks[point.row].crossLinks.empty();
}
