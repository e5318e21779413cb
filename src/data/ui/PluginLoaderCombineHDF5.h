#pragma once
// "Open Multiple HDF5 Files": loads several single-cell HDF5 files together, with one combined
// gene list (WQM_CombinedHDF5Loader does the reading), into a fresh data manager. The shell creates
// one on its stack for each multi-file load: the multi-species comparison start-up calls
// loadFiles() directly, the open command open().
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/model/MetaDataCategory.h"
#include "data/model/ValueTransform.h"
#include "data/ui/PluginLoaderBase.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QFileDialog;

class PluginLoaderCombineHDF5 : public PluginLoaderBase
{
    Q_OBJECT
public:
    PluginLoaderCombineHDF5(WQM_DataManager** holder, WQM_UiInterface* callback);

    // The dialog open() shows: a non-native file dialog for several existing "*.h5" files with
    // the rows "Combine Genes: ", "Conversion:" and "Single dataset". The caller owns it.
    QFileDialog* createOpenDialog();
    // What open() does once the user accepted `dialog` (a dialog of createOpenDialog()).
    void loadFromDialog(QFileDialog* dialog);

    // Reads every path (at least one), combining the genes by `geneMode` (0 intersection, 1 exact
    // match, 2 union, 3 union of names tagged with their file, 4 by position, as the comparison
    // start-up loads), as one entry per file or as one entry. Only when every file was read is
    // the caller's data manager replaced (resetDataManager) and filled; a file that cannot be
    // read, or gene names that don't match exactly, leave it as it was, with a warning naming
    // the problem. 0 on success, else an FcsError code: 4 for genes that don't match or an entry
    // the data manager refused (the others are still registered, but no point data sets are
    // made and nothing is announced), 1 for a file that cannot be read (see lastError()).
    // Unless the files are trusted, the checker process reads them together first
    // (Hdf5FileCheck); damaged files fail with 1 and a warning that says so.
    int loadFiles(const QStringList& paths, int geneMode, ValueTransform transform,
                  bool singleDataset, Hdf5FileTrust trust = Hdf5FileTrust::Check);

    // Deletes the manager the caller holds, takes the process-wide one (created when none) and
    // stores it through the holder; a manager without callback interface gets the loader's, and
    // its loaded-files text is cleared.
    void resetDataManager();
    // The manager stored through the holder (null without a holder).
    WQM_DataManager* dataManager() const;
    // "All Points" (alone with `allPointsOnly`, else with one point data set per file), then,
    // when no built-in dataset was chosen at start-up, the notice "Finished Loading Files".
    void finishLoading(bool allPointsOnly);

    const QString& lastError() const { return m_lastError; }

public slots:
    void open() override;

private:
    // The dataset kind and meta-data list of the manager that resetDataManager() will leave in
    // use, found without changing anything.
    void managerAfterReset(int32_t& datasetKind, std::vector<MetaDataCategory>& categories) const;

    QString m_lastError;
};

// The process-wide list of loader plug-ins; one "Open Multiple HDF5 Files" loader without holder
// or interface is registered at start-up.
std::vector<std::shared_ptr<PluginLoaderBase>>& loaderPlugins();
// Appends a loader to loaderPlugins(); returns 42.
int registerLoaderPlugin(std::shared_ptr<PluginLoaderBase> plugin);
