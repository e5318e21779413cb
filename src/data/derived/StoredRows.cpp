/*
 * Turns point references into direct row pointers and picks the block width for loops over
 * dimensions. Both lookups read the data manager's current state, so the pointers are meant for
 * the loop that follows, not for keeping.
 */
#include "data/derived/StoredRows.h"

#include "data/manager/WQM_DataManager.h"

#include <omp.h>

#include <algorithm>

uint32_t dimensionBlockWidth(uint32_t dimensions)
{
    // With 8 threads, 2000 dimensions give 2000 / 32 = 62 wanted values, rounded up to 2 cache
    // lines, a width of 64; 100000 dimensions give 3125 and are cut to 512.
    constexpr uint32_t widest = 512;
    const uint32_t wanted = dimensions / uint32_t(4 * std::max(1, omp_get_max_threads()));
    const uint32_t lines =
        std::max<uint32_t>(1, (wanted + kValuesPerCacheLine - 1) / kValuesPerCacheLine);
    return std::min(widest, lines * kValuesPerCacheLine);
}

uint32_t mergedDimensionCount()
{
    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    return header ? uint32_t(header->dimensionCount()) : 0;
}

std::vector<const uint16_t*> storedRows(const std::vector<PointRef>& points, uint64_t columns)
{
    const std::vector<WQM_FileEntry>& files = WQM_DataManager::instance()->files;
    std::vector<const WQM_HybridNonSparseDataContainer*> containers(files.size());
    for (size_t f = 0; f < files.size(); ++f)
        containers[f] = files[f].container().get();

    std::vector<const uint16_t*> rows(points.size(), nullptr);
    for (size_t i = 0; i < points.size(); ++i) {
        const PointRef& p = points[i];
        if (p.file < 0 || size_t(p.file) >= containers.size() || !containers[size_t(p.file)])
            continue;
        const WQM_HybridNonSparseDataContainer& container = *containers[size_t(p.file)];
        // The length test lets callers index a non-null row up to columns - 1 without checking
        // again.
        if (p.row >= container.rowCount() || container.row(p.row).size() < columns)
            continue;
        rows[i] = container.row(p.row).data();
    }
    return rows;
}
