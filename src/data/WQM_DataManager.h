#pragma once
// The process-wide store of everything loaded: one entry per file, the merged header that
// describes all files together, meta-data categories, item links, the excluded dimensions, the
// dataset kind and the resource prefix of a built-in dataset. Fields are public; other parts read
// the file list, the merged header and the dimension names directly. GUI thread only.
#include "FcsError.h"
#include "ItemLinks.h"
#include "MetaDataCategory.h"
#include "ValueTransform.h"
#include "WQM_FileEntry.h"
#include "WQM_FileHeader.h"
#include "WQM_HybridNonSparseDataContainer.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class WQM_UiInterface;

class WQM_DataManager
{
public:
    // The singleton, created empty on first use. A new dataset load deletes it and asks again.
    static WQM_DataManager* instance();

    WQM_DataManager();
    // Deletes every header it owns; the next instance() call creates a fresh manager.
    ~WQM_DataManager();
    WQM_DataManager(const WQM_DataManager&) = delete;
    WQM_DataManager& operator=(const WQM_DataManager&) = delete;

    // Registers a file a reader filled and merges its header into the merged one. 0 when added;
    // 4 when the entry holds no values or its dimensions differ from the files already loaded,
    // and then nothing changes. The manager owns the header of an added entry.
    int addLoadedFile(const WQM_FileEntry& entry);

    // Loads one CSV data file (rows are items, columns dimensions; exchanged with `transpose`)
    // and registers it: the reader's code when it fails, else the result of addLoadedFile. A
    // failed load leaves the manager as it was.
    int loadCsvFile(const QString& path, int transpose, ValueTransform transform,
                    int countsPerMillion);

    // Loads one single-cell HDF5 file and registers it: the reader's code when it fails, else the
    // result of addLoadedFile. A failed or refused load leaves the manager as it was. The file's
    // meta-data categories hold one value list, file 0's: the open commands load one file into a
    // fresh manager.
    int loadHdf5File(const QString& path, uint32_t readMode, ValueTransform transform,
                     bool countsPerMillion);

    // asinh(value / 5) of every dimension whose bit is set, in every file. Announces nothing.
    void applyArcsinh(int unused, std::vector<bool> dimensionMask);

    QString filePath(int32_t fileIndex) const;
    WQM_FileHeader* header() const { return mergedHeader; }
    std::vector<MetaDataCategory>* metaDataCategories() { return &metaData; }
    int32_t datasetType() const { return datasetKind; }
    QString loadedFilesText() const { return filesText; }

    // Per loaded file, per row: links between items; empty until a link reader fills it.
    std::vector<std::vector<ItemLinks>> itemLinks;
    // Null until the first file is added; owned.
    WQM_FileHeader* mergedHeader = nullptr;
    // In load order; the position is the file index of PointRef.
    std::vector<WQM_FileEntry> files;
    // Entry 0 is always the placeholder "<Select Meta-Data>".
    std::vector<MetaDataCategory> metaData;
    // Set by the main window; null means nobody listens. Not owned.
    WQM_UiInterface* callback = nullptr;
    // One line per added file: its file name, ": ", its file index.
    QString filesText;
    // The merged header's long names in dimension order.
    QStringList dimensionNames;
    // Names of the dimensions the user excluded.
    QSet<QString> exclusionList;
    // 0 until the start-up code sets it; 1 single species, 2 multi-species comparison, 3 three-file
    // comparison of spatial-transcriptomics modalities.
    int32_t datasetKind = 0;
    // Where a built-in dataset's "presets.txt" and ".map" files lie; empty for the user's files.
    QString resourcePrefix;

private:
    // The merge refuses a header whose dimensions differ from the merged ones.
    bool dimensionsMatch(const WQM_FileHeader& header) const;
    void mergeHeader(const WQM_FileHeader& header);
};
