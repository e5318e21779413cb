#pragma once
// Reader of one single-cell HDF5 file: a data group (root object 0) holding "barcodes", "genes"
// (or "gene"), optional "gene_names" and "gene_anno", the matrix either sparse ("indptr",
// "indices", "data16" or "data") or dense ("column/<j>"), and optional categorical meta-data
// ("meta/<variable>/l" labels, "c" colours).
//
// HDF5 runs only on the calling thread; the OpenMP loops inside touch memory only.
#include "data/model/MetaDataCategory.h"
#include "data/model/ValueTransform.h"

#include <QString>

#include <cstdint>
#include <vector>

class WQM_FileEntry;
class WQM_FileHeader;

class WQM_HDF5Loader
{
public:
    // Slices of the sparse matrix held at once: 0 reads it whole (fastest, most memory), 1 to 10
    // read 10 × mode chunks of cells, 11 one cell at a time (least memory). Larger values act as
    // 11.
    static constexpr uint32_t kWholeMatrixMode = 0;
    static constexpr uint32_t kLeastMemoryMode = 11;

    // Reads the file the header names (the caller set its file name to the path) into a new
    // container attached to the entry, fills the header's item names and dimension records, and
    // appends the file's meta-data categories to `metaData` (with the placeholder entry first when
    // the list is empty). 0 on success; 1 on any failure, after which the entry holds no container
    // and `metaData` is unchanged. The transform is applied while values are stored, or with
    // counts per million to the whole container afterwards.
    int load(WQM_FileEntry& entry, WQM_FileHeader* header, uint32_t readMode,
             ValueTransform transform, bool countsPerMillion,
             std::vector<MetaDataCategory>& metaData);

    // The file name of the last load; the same file is not loaded twice by one loader.
    const QString& path() const { return m_path; }
    // Why the last load failed, as printed ("Error Reading File: problem reading genes!");
    // empty after a success.
    const QString& lastError() const { return m_lastError; }

private:
    QString m_path;
    QString m_lastError;
};
