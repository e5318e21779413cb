/*
 * Keeps the loaded files together with one merged header that describes them all. A filled entry
 * enters through addLoadedFile: the first one founds the merged header, later ones must match its
 * dimensions and are then folded into it, and the presets and dimension names follow. The arcsinh
 * transform and the path lookup work on the file list this builds. The singleton is a plain
 * pointer that its own destructor clears, so deleting the manager and asking again starts empty.
 */
#include "data/manager/WQM_DataManager.h"

#include <algorithm>
#include <cmath>

namespace {

WQM_DataManager* s_instance = nullptr;

} // namespace

WQM_DataManager* WQM_DataManager::instance()
{
    if (!s_instance)
        s_instance = new WQM_DataManager();
    return s_instance;
}

WQM_DataManager* WQM_DataManager::existingInstance()
{
    return s_instance;
}

WQM_DataManager::WQM_DataManager()
{
    metaData.resize(1);
    metaData[0].name = QStringLiteral("<Select Meta-Data>");
}

WQM_DataManager::~WQM_DataManager()
{
    deleteDerivedData();
    for (WQM_FileEntry& entry : files) {
        delete entry.header();
        entry.header() = nullptr;
    }
    // The merged header is an object of its own, apart from the file headers deleted above.
    delete mergedHeader;
    mergedHeader = nullptr;
    // A manager built directly (not through instance()) leaves the singleton alone.
    if (s_instance == this)
        s_instance = nullptr;
}

// Needs an existing merged header. Dimensions are compared by position, so the same ones in
// another order do not match.
bool WQM_DataManager::dimensionsMatch(const WQM_FileHeader& header) const
{
    const auto& ours = mergedHeader->dimensions();
    const auto& theirs = header.dimensions();
    if (ours.size() != theirs.size())
        return false;
    for (size_t i = 0; i < ours.size(); ++i) {
        // Range and annotation may differ; a NaN scale matches nothing.
        if (ours[i].longName != theirs[i].longName || ours[i].shortName != theirs[i].shortName ||
            ours[i].bits != theirs[i].bits || !(ours[i].scale == theirs[i].scale))
            return false;
    }
    return true;
}

// A field keeps its value while the files agree and turns into a marker at the first difference.
// Values A, A, B give A, A, "multiple", and a further A does not bring the old value back.
void WQM_DataManager::mergeHeader(const WQM_FileHeader& header)
{
    WQM_FileHeader& merged = *mergedHeader;
    if (merged.fileName() != header.fileName())
        merged.setFileName(QStringLiteral("multiple files"));
    // Counts are not added up: files of 100 and 250 events give -1, two files of 100 stay at 100.
    if (merged.eventCount() != header.eventCount())
        merged.setEventCount(-1, false);

    const QString multiple = QStringLiteral("multiple");
    struct Keyword
    {
        QString (WQM_FileHeader::*get)() const;
        void (WQM_FileHeader::*set)(const QString&);
    };
    // Each getter must stand beside the setter of the same field, because the loop overwrites
    // through one what it compared through the other.
    static const Keyword keywords[] = {
        {&WQM_FileHeader::btim, &WQM_FileHeader::setBtim},
        {&WQM_FileHeader::etim, &WQM_FileHeader::setEtim},
        {&WQM_FileHeader::cyt, &WQM_FileHeader::setCyt},
        {&WQM_FileHeader::date, &WQM_FileHeader::setDate},
        {&WQM_FileHeader::byteOrder, &WQM_FileHeader::setByteOrder},
        {&WQM_FileHeader::dataType, &WQM_FileHeader::setDataType},
        {&WQM_FileHeader::sys, &WQM_FileHeader::setSys},
        {&WQM_FileHeader::proj, &WQM_FileHeader::setProj},
        {&WQM_FileHeader::exp, &WQM_FileHeader::setExp},
        {&WQM_FileHeader::cells, &WQM_FileHeader::setCells},
        {&WQM_FileHeader::creator, &WQM_FileHeader::setCreator},
        {&WQM_FileHeader::formatVersion, &WQM_FileHeader::setFormatVersion},
    };
    for (const Keyword& keyword : keywords) {
        if ((merged.*keyword.get)() != (header.*keyword.get)())
            (merged.*keyword.set)(multiple);
    }
}

int WQM_DataManager::addLoadedFile(const WQM_FileEntry& entry)
{
    const WQM_FileHeader* header = entry.header();
    if (!entry.container() || !header)
        return FcsFilesDiffer;

    if (!mergedHeader) {
        // A separate header, so that later merges leave the first file's own header as it was
        // read.
        mergedHeader = new WQM_FileHeader(header);
    } else {
        // Checked before anything is changed, so a refused file leaves the merged header and the
        // file list alone.
        if (!dimensionsMatch(*header))
            return FcsFilesDiffer;
        mergeHeader(*header);
    }

    // Taken before the append, so it is the position the new entry gets: 0 for the first file.
    const size_t index = files.size();
    files.push_back(entry);
    filesText +=
        header->fileName() + QStringLiteral(": ") + QString::number(index) + QStringLiteral("\n");
    loadDatasetPresets();

    dimensionNames.clear();
    for (const auto& dimension : mergedHeader->dimensions())
        dimensionNames.append(dimension.longName);
    return FcsNoError;
}

// Works in place, so a second call transforms values that are already transformed: 5 becomes about
// 0.88, then about 0.18.
void WQM_DataManager::applyArcsinh(int /*unused*/, std::vector<bool> dimensionMask)
{
    for (WQM_FileEntry& entry : files) {
        const WQM_FileHeader* header = entry.header();
        const auto& container = entry.container();
        if (!header || !container)
            continue;
        // A negative event count is treated as no rows.
        const int64_t rows = std::max<int64_t>(header->eventCount(), 0);
        // Dimensions beyond the mask or the container have no bit set.
        const uint32_t dimensions = uint32_t(
            std::min<uint64_t>({uint64_t(header->dimensionCount()), uint64_t(dimensionMask.size()),
                                uint64_t(container->columnCount())}));
        std::vector<uint32_t> chosen;
        for (uint32_t k = 0; k < dimensions; ++k)
            if (dimensionMask[k])
                chosen.push_back(k);
        if (chosen.empty())
            continue;
        // Rows the container lacks go through set() alone, which reports them.
        const int64_t stored = std::min<int64_t>(rows, int64_t(container->rowCount()));
#pragma omp parallel for schedule(static)
        // Rows are divided among the threads, so no two threads work on the same row.
        for (int64_t r = 0; r < stored; ++r) {
            for (uint32_t k : chosen) {
                const float value = std::asinh(container->get(uint64_t(r), k) / 5.0f);
                container->set(uint64_t(r), k, value);
            }
        }
        // One call per lacking row, on the first chosen dimension: 100 events over 90 stored rows
        // make 10 calls.
        for (int64_t r = stored; r < rows; ++r) {
            const float zero = 0.0f;
            container->set(uint64_t(r), chosen.front(), zero);
        }
    }
}

QString WQM_DataManager::filePath(int32_t fileIndex) const
{
    // With two files, -1 and 2 both give a null string.
    if (fileIndex < 0 || size_t(fileIndex) >= files.size())
        return QString();
    return files[size_t(fileIndex)].path();
}
