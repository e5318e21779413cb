#pragma once
// Loads several files of the single-cell HDF5 layout together: their gene lists are combined into
// one list of columns (CombinedGeneList), and the cells are kept either as one entry per file,
// all with the combined dimensions, or as one entry holding every cell in file order. Each file's
// categorical meta-data goes into shared categories with one value list per file.
//
// Everything is read into this object first; a data manager changes only in registerInto(),
// after every file has been read, so a file that fails leaves the caller's data as it was.
// HDF5 runs on the calling thread only; the OpenMP loops inside touch memory only.
#include "data/formats/hdf5/CombinedGeneList.h"
#include "data/model/DatasetKind.h"
#include "data/model/MetaDataCategory.h"
#include "data/model/ValueTransform.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"

#include <H5Cpp.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class WQM_DataManager;

class WQM_CombinedHDF5Loader
{
public:
    WQM_CombinedHDF5Loader();
    ~WQM_CombinedHDF5Loader();
    WQM_CombinedHDF5Loader(const WQM_CombinedHDF5Loader&) = delete;
    WQM_CombinedHDF5Loader& operator=(const WQM_CombinedHDF5Loader&) = delete;

    // What the caller must show when read() fails.
    enum class Failure { None, GenesDontMatch, FileUnreadable };

    // Reads every path (at least one) with the gene `mode` of CombinedGeneList. `datasetKind` is
    // the kind of the data manager the files will go to (2: the fixed categories of the
    // multi-species comparison) and `categories` its current meta-data list, which the files'
    // variables extend. 0 on success; otherwise an FcsError code, failure() and errorMessage()
    // tell why, and nothing has been kept. Nothing is thrown: running out of memory is a failure
    // like any other, reported once what was read has been let go.
    int read(const QStringList& paths, int32_t mode, ValueTransform transform, bool singleDataset,
             int32_t datasetKind, std::vector<MetaDataCategory> categories);

    // Hands the read entries and categories to `manager` (which should hold no files yet): its
    // meta-data list is replaced, then every entry is registered with addLoadedFile. 0 when all
    // were added, else the first refusal's code; the remaining entries are still registered.
    int registerInto(WQM_DataManager& manager);

    Failure failure() const { return m_failure; }
    // Names the file and the problem; empty on success.
    const QString& errorMessage() const { return m_error; }

    const CombinedGeneList& geneList() const { return m_genes; }
    // The read entries until registerInto() hands them over.
    size_t entryCount() const { return m_entries.size(); }
    const WQM_FileEntry& entry(size_t index) const { return m_entries[index].entry; }
    const std::vector<MetaDataCategory>& categories() const { return m_categories; }

private:
    // One input file while it is read; it stays open until the load ends.
    struct InputFile
    {
        QString path;
        QString baseName;
        H5::H5File file;
        H5::Group group;
        QStringList barcodes;
        GeneListInput genes;
    };
    struct StagedEntry
    {
        std::unique_ptr<WQM_FileHeader> header;
        WQM_FileEntry entry{QString(), nullptr};
    };

    void readNames(InputFile& file);
    void createEntries(bool singleDataset);
    void readValues(InputFile& file, uint64_t rowOffset, const ValueTransform& transform);
    void readDenseValues(InputFile& file, uint64_t rowOffset, const ValueTransform& transform);
    // Meta-data (WQM_CombinedHDF5Loader_MetaData.cpp).
    void prepareCategories(uint64_t variables);
    void readMetaData(InputFile& file);
    void fillMissingMetaData();
    void mergeMetaDataForSingleEntry();
    uint64_t cellCount(size_t file) const;

    void clear();
    // Lets go of everything read, then records the failure for `path` (with `reason` when
    // given); returns the read's code for an unreadable file.
    int refuse(const QString& path, const char* reason) noexcept;

    std::vector<InputFile> m_files;
    CombinedGeneList m_genes;
    std::vector<StagedEntry> m_entries;
    std::vector<MetaDataCategory> m_categories;
    int32_t m_datasetKind = NoDataset;
    bool m_kindCategoriesReady = false;
    Failure m_failure = Failure::None;
    QString m_error;
};
