#pragma once
// The process-wide store of everything loaded: one entry per file, the merged header that
// describes all files together, meta-data categories, item links, the excluded dimensions, the
// dataset kind and the resource prefix of a built-in dataset. Fields are public; other parts read
// the file list, the merged header and the dimension names directly. GUI thread only.
#include "data/formats/fcs/FcsError.h"
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/manager/DerivedDataEntry.h"
#include "data/model/DatasetKind.h"
#include "data/model/ItemLinks.h"
#include "data/model/MetaDataCategory.h"
#include "data/model/PointRef.h"
#include "data/model/ValueTransform.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"
#include "data/model/WQM_Preset.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class WQM_DerivedData;
class WQM_DerivedDataClusters;
class WQM_DerivedDataExploration;
class WQM_DerivedDataPoints;
class QTextStream;
struct FileWriteResult;
class WQM_UiInterface;

class WQM_DataManager
{
public:
    // The singleton, created empty on first use. A new dataset load deletes it and asks again.
    static WQM_DataManager* instance();
    // The singleton when there is one, else null; never creates it.
    static WQM_DataManager* existingInstance();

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
    // and registers it: the reader's code when it fails (its reason in lastLoadProblem), else the
    // result of addLoadedFile. A failed load leaves the manager as it was.
    int loadCsvFile(const QString& path, int transpose, ValueTransform transform,
                    int countsPerMillion);

    // Loads one single-cell HDF5 file and registers it: the reader's code when it fails, else the
    // result of addLoadedFile. A failed or refused load leaves the manager as it was. The file's
    // meta-data categories hold one value list, file 0's: the open commands load one file into a
    // fresh manager. Unless the file is trusted, the checker process reads it first
    // (Hdf5FileCheck); a file that crashes it, stops its sanitizer or exceeds its memory or time
    // fails with 1 and a message in lastLoadProblem, as does a file the reader refuses (with the
    // reader's reason). When the checker cannot run at all the file is loaded unchecked and
    // lastCheckNote says why.
    int loadHdf5File(const QString& path, uint32_t readMode, ValueTransform transform,
                     bool countsPerMillion, Hdf5FileTrust trust = Hdf5FileTrust::Check);

    // Writes the point data set `dataSetName` (got or created with reuse) into a new single-cell
    // HDF5 file, under a data group named `label`: its cells' item names, the merged header's
    // gene names (the short names in "genes" and the long ones in "gene_names" with
    // `alternativeNames`, else the long names in "genes"), optionally the annotations, the
    // non-zero values as compressed rows (bfloat16 with `reducedPrecision`) and, with
    // `includeMetaData`, every category's labels and colours. An existing file is replaced only
    // once the new one is complete. False when the file could not be written, with the reason (the
    // system's, when a write failed) in `error` when given.
    bool exportHdf5(const QString& path, const QString& label, bool reducedPrecision,
                    bool includeMetaData, bool alternativeNames, bool annotations,
                    const QString& dataSetName, QString* error = nullptr);

    // Loads one FCS file and registers it: the reader's code when it fails (FcsUnknownError also
    // for a file that cannot be opened or is damaged), with the reader's reason in
    // lastLoadProblem, else the result of addLoadedFile.
    int loadFcsFile(const QString& path);

    // One file per cluster of the registered cluster set `name`
    // (WQM_DataManager_ClusterExports.cpp): by the path's suffix (case-sensitive), "fcs" FCS files
    // of the merged header's dimensions, "csv" the item-name lists of exportClustersCsv; other
    // suffixes write nothing. True when every file was written; `failed`, when given, gets the
    // first file that could not be written and the reason (it stays ok when nothing failed to
    // write, as for an unknown suffix).
    bool exportClusters(const QString& name, const QString& path,
                        FileWriteResult* failed = nullptr);
    bool exportClustersCsv(const QString& name, const QString& path,
                           FileWriteResult* failed = nullptr);

    // asinh(value / 5) of every dimension whose bit is set, in every file. Announces nothing.
    void applyArcsinh(int unused, std::vector<bool> dimensionMask);

    // Derived-data registry and selections (WQM_DataManager_Registry.cpp). --------------------

    // Registers `object` (owned from now on) and gives it the callback interface. An entry of the
    // same kind and name is replaced, its object deleted; when another kind holds the name, the
    // object gets the first free name + "-" + k instead, so no live object of another kind goes.
    void addDerivedData(int32_t type, const QString& name, WQM_DerivedData* object);
    // Get or create by name. With `reuse` an object of the kind registered under the name is
    // returned; otherwise, and when the name is taken, a new one gets the first free name + "-" +
    // k (1, 2, ...). "Selection" gives the global selection 0, never registered.
    WQM_DerivedDataPoints* getDerivedDataPoints(const QString& name, bool reuse);
    WQM_DerivedDataClusters* getDerivedDataClusters(const QString& name, bool reuse);
    // The registered objects of one kind, in registration order.
    std::vector<WQM_DerivedDataPoints*> listDerivedDataPoints() const;
    std::vector<WQM_DerivedDataClusters*> listDerivedDataClusters() const;
    // The same for exploration hierarchies (WQM_DataManager_Exploration.cpp).
    WQM_DerivedDataExploration* getDerivedDataExploration(const QString& name, bool reuse);
    std::vector<WQM_DerivedDataExploration*> listDerivedDataExplorations() const;
    // A new point selection holding a random subset of `source` with targets[f] points of file f,
    // registered under `name`.
    WQM_DerivedDataPoints* addDerivedDataPoints(const QString& name, WQM_DerivedDataPoints* source,
                                                const std::vector<int32_t>& targets);
    // `base`, or base + "(" + k + ")" for the first k = 1, 2, ... that no registered point data
    // set is named: the names of data sets the panels derive from another.
    QString freePointDataSetName(const QString& base) const;
    // "Selection" (0) or "Selection 2" (1), created on first use; null for other indices.
    WQM_DerivedDataPoints* getSelection(int32_t index);
    // Forgets `gone` wherever the manager or its derived data would announce to it: the user
    // interface behind it is going while the data stays.
    void detachCallback(const WQM_UiInterface* gone);
    // "Selection Per File" (0) or "Selection Per File2" (1): one cluster per loaded file, created
    // on first use; null for other indices.
    WQM_DerivedDataClusters* getSelectionPerFile(int32_t index);
    // "All Points" and, with several files, one point selection per file named by its base name.
    void createPointDataSets();
    // "All Points" without the rows that hold an infinity or a NaN.
    void createAllPointsDataSet();
    // Appends dimensions to every file: `fill`, or the file's index when fill <= -0.5 (the
    // sample-tag channel). Announces dimensionsAdded.
    void addDimensions(QStringList names, float fill);

    // The get-or-create of every kind: `create` makes an empty object of the kind.
    WQM_DerivedData* getOrCreateDerivedData(int32_t type, const QString& name, bool reuse,
                                            WQM_DerivedData* (*create)());

    // Selection files (WQM_DataManager_Selections.cpp). ----------------------------------------

    // Writes both global selections by item name as a version 2.0 selection file. False when the
    // path is empty or the file cannot be written; an existing file then stays as it was, and
    // `written`, when given, says why.
    bool saveSelections(const QString& path, FileWriteResult* written = nullptr);
    // Fills the global selections from a selection file: section k of a version 2.0 file fills
    // selection k (names ignoring ASCII letter case), a version 1.0 file fills selection
    // max(index, 0) (exact names). Each filled selection announces dataRefreshed with the manager
    // as its origin, then the manager announces selectionRefreshed and selectionRefreshFinished.
    // Returns the number of selections filled: 0 when nothing was read.
    int32_t loadSelections(int32_t index, const QString& path);

    // Meta-data conversions, presets and item links (WQM_DataManager_MetaData.cpp,
    // WQM_DataManager_Presets.cpp, WQM_DataManager_Links.cpp). ------------------------------

    // The registered cluster set of that name becomes the category of the same name: one label
    // per cluster, "NA" for the items of no cluster. Announces metaDataUpdated.
    void clustersToMetaData(const QString& name);
    // Category `categoryIndex` (1 and up) becomes the cluster set of the same name, one cluster per
    // (label, colour) pair. Announces dataRefreshed, then metaDataUpdated.
    void metaDataToClusters(int32_t categoryIndex);
    void allMetaDataToClusters();
    // Appends the presets of a "presets.txt" text (item and dimension names of the merged header),
    // gives each non-leaf preset with cells its point selection, and rebuilds the hierarchy.
    // Unknown names are reported and skipped.
    void readPresets(QTextStream& stream);
    // Cluster set "level" + j holds the presets of level j + 1. Nothing is built (with a message)
    // for a second root or a level deeper than the number of presets.
    void buildPresetHierarchy();
    WQM_Preset* findPreset(const QString& name);
    // Empty for an index out of range.
    QString presetName(uint64_t index) const;
    // Replaces the item links from a two-column file of item names: items of one file are joined
    // by their group links, items of two files by their cross links. Another shape (or an
    // unreadable file) keeps the links as they were.
    void loadLinkedSamples(const QString& path);
    // Replaces the item links from a two-column file of label pairs of the named category: the
    // items of a label are grouped around its first item, the representative, and the two
    // representatives of a pair are cross-linked.
    void loadLinkedMetaData(const QString& path, const QString& categoryName);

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
    int32_t datasetKind = NoDataset;
    // Why the last load failed (a damaged file, the reader's reason); emptied by every HDF5, FCS
    // and CSV load.
    QString lastLoadProblem;
    // Why the last HDF5 load went without the damage check; emptied by every HDF5 load.
    QString lastCheckNote;
    // The user stopped the last HDF5 load's damage check (the file was refused).
    bool lastCheckCanceled = false;
    // Where a built-in dataset's "presets.txt" and ".map" files lie; empty for the user's files.
    QString resourcePrefix;
    // Set by the map panels: selections are linked between maps (the second selection is off).
    bool linkedSelection = false;
    // The built-in dataset's presets, appended after every added file.
    std::vector<WQM_Preset> presets;
    // Registered derived data, in registration order; the objects are owned.
    std::vector<DerivedDataEntry> derivedData;
    // "Selection" and "Selection 2", and the two per-file selections; owned, created on first use.
    WQM_DerivedDataPoints* selections[2] = {nullptr, nullptr};
    WQM_DerivedDataClusters* selectionsPerFile[2] = {nullptr, nullptr};

private:
    // The presets step of every added file: reads resourcePrefix + "presets.txt".
    void loadDatasetPresets();
    // One empty ItemLinks per item of every loaded file.
    void resetItemLinks();

    // Deletes the registered objects and the selections (destruction).
    void deleteDerivedData();
    // The first name + "-" + k (k = 1, 2, ...) that no entry of any kind holds.
    QString freeDerivedDataName(const QString& name) const;
    bool derivedDataNameTaken(const QString& name) const;

    // Positions in derivedData by name, and by kind and asked-for name, each the first entry
    // that has it: get-or-create by name must not walk a registry of thousands of presets'
    // selections and levels once per name.
    struct RegistryIndex
    {
        QHash<QString, size_t> byName;
        QHash<QPair<int32_t, QString>, size_t> byAskedName;
        size_t entries = 0; // derivedData[0 .. entries) are indexed
    };
    // The index, rebuilt when derivedData changed length behind the registry's back.
    const RegistryIndex& registryIndex() const;
    // Adds the entry at `position`, the one after the last indexed.
    void indexEntry(size_t position) const;
    mutable RegistryIndex m_registryIndex;
    // Preset positions by name (the first of a name), rebuilt when presets changed length.
    mutable QHash<QString, size_t> m_presetIndex;
    mutable size_t m_indexedPresets = 0;
    // The point selection "All Points" (got or created with reuse) now holds `points`.
    void replaceAllPoints(const std::vector<PointRef>& points);

    // The merge refuses a header whose dimensions differ from the merged ones.
    bool dimensionsMatch(const WQM_FileHeader& header) const;
    void mergeHeader(const WQM_FileHeader& header);
};
