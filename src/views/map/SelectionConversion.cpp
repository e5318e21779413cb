/*
 * Carries selections between a map's point indices and global (file, row) references. Map to
 * global is a filtered lookup in the point list. The other way, a caller sizes the bit vectors
 * with loadedRowCounts and clearFileRowBits, marks the global list with setFileRowBits and reads
 * the marks back with selectionFlagsFromBits. Range checks in the small helpers let references to
 * files or rows that are not loaded drop out instead of indexing past a vector.
 */
#include "views/map/SelectionConversion.h"

#include "data/manager/WQM_DataManager.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "engine/analyses/WQM_TsneAnalysis.h"

#include <algorithm>
#include <unordered_set>

namespace {

bool inLoadedRows(const std::vector<FileRowBits>& bits, const PointRef& point)
{
    return point.file >= 0 && size_t(point.file) < bits.size() &&
           point.row < bits[size_t(point.file)].rows;
}

bool rowBitSet(const std::vector<FileRowBits>& bits, const PointRef& point)
{
    return point.file >= 0 && size_t(point.file) < bits.size() &&
           bits[size_t(point.file)].test(point.row);
}

// Rows of loaded files fit in 48 bits (their counts are 32-bit), files in 16.
uint64_t rowKey(const PointRef& point)
{
    // File 2, row 5 becomes (2 << 48) | 5, so equal rows of different files get different keys.
    return (uint64_t(uint16_t(point.file)) << 48) | point.row;
}

} // namespace

const std::vector<PointRef>* analysisPoints(const WQM_Analysis* analysis)
{
    if (!analysis)
        return nullptr;
    // The type tag decides the cast, so it must match the object's real class.
    if (analysis->type == WQM_Analysis::Tsne)
        return &static_cast<const WQM_TsneAnalysis*>(analysis)->points;
    if (analysis->type == WQM_Analysis::Plot2D)
        return &static_cast<const WQM_2DPlotAnalysis*>(analysis)->points;
    return nullptr;
}

std::vector<uint64_t> loadedRowCounts(const WQM_DataManager& manager)
{
    std::vector<uint64_t> counts;
    counts.reserve(manager.files.size());
    // A file without a header still gets an entry, of 0 rows, because the position in the result
    // is the file index. A negative event count is raised to 0 before it turns unsigned.
    for (const WQM_FileEntry& file : manager.files)
        counts.push_back(file.header() ? uint64_t(std::max(file.header()->eventCount(), 0)) : 0);
    return counts;
}

std::vector<PointRef> mapSelectionToGlobal(const std::vector<int32_t>& selection,
                                           const std::vector<PointRef>& points,
                                           const std::vector<bool>& activeFiles)
{
    std::vector<PointRef> global;
    global.reserve(selection.size());
    for (int32_t index : selection) {
        if (index < 0 || size_t(index) >= points.size())
            continue;
        const PointRef& point = points[size_t(index)];
        if (point.file >= 0 && size_t(point.file) < activeFiles.size() &&
            !activeFiles[size_t(point.file)])
            continue;
        global.push_back(point);
    }
    return global;
}

void clearFileRowBits(std::vector<FileRowBits>& bits, const std::vector<uint64_t>& rowCounts)
{
    bits.resize(rowCounts.size());
    const int64_t files = int64_t(rowCounts.size());
#pragma omp parallel for schedule(static)
    for (int64_t f = 0; f < files; ++f)
        bits[size_t(f)].reset(rowCounts[size_t(f)]);
}

std::vector<int64_t> setFileRowBits(std::vector<FileRowBits>& bits,
                                    const std::vector<PointRef>& list)
{
    const int64_t count = int64_t(list.size());
    // Written by the thread of each entry only, read after the loop.
    std::vector<char> doubled(list.size(), 0);
#pragma omp parallel for schedule(static)
    for (int64_t j = 0; j < count; ++j) {
        const PointRef& point = list[size_t(j)];
        // set() returning false marks an entry that found its bit already set.
        if (inLoadedRows(bits, point))
            doubled[size_t(j)] = !bits[size_t(point.file)].set(point.row);
    }
    std::vector<int64_t> doubles;
    // A list without repeats ends here and does not pay for the hash sets.
    if (std::find(doubled.begin(), doubled.end(), 1) == doubled.end())
        return doubles;
    // Which of two equal entries met a set bit depends on the threads; report every occurrence
    // after the first, as a sequential pass would.
    std::unordered_set<uint64_t> repeatedRows;
    for (int64_t j = 0; j < count; ++j)
        if (doubled[size_t(j)])
            repeatedRows.insert(rowKey(list[size_t(j)]));
    std::unordered_set<uint64_t> seen;
    for (int64_t j = 0; j < count; ++j) {
        if (!inLoadedRows(bits, list[size_t(j)]))
            continue;
        const uint64_t key = rowKey(list[size_t(j)]);
        // For the list A, B, A, A two of the three A entries met a set bit, whichever they were.
        // repeatedRows then holds A, the first A goes into seen, and positions 2 and 3 are
        // returned. A bit set before the call does not by itself make a first occurrence a double.
        if (repeatedRows.count(key) && !seen.insert(key).second)
            doubles.push_back(j);
    }
    return doubles;
}

void selectionFlagsFromBits(const std::vector<FileRowBits>& bits,
                            const std::vector<PointRef>& points, std::vector<int16_t>& flags)
{
    flags.resize(points.size());
    const int64_t count = int64_t(points.size());
#pragma omp parallel for schedule(static)
    // Threads share the bits for reading and write separate flags, so this loop needs no atomics,
    // but the marking pass must have ended.
    for (int64_t i = 0; i < count; ++i)
        flags[size_t(i)] = rowBitSet(bits, points[size_t(i)]) ? kSelectedPointFlag : int16_t(0);
}
