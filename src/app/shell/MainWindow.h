#pragma once
// The application's only top-level window and the owner of what the user creates: analyses,
// view docks and settings pages, deleted in list order when the window goes. The form's
// commands are trimmed to the viewer: the File menu keeps "Open Meta-Data File ...", the Help
// menu gains the manual, web-site and update entries, and the menu bar stays hidden until a
// dataset is shown. The workflows (built-in viewer, comparison viewer, file commands, analysis
// creation) add their slots in MainWindow_<concern>.cpp files.
#include "data/ui/ProgressBarRegistration.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QStringList;
class QCloseEvent;
class QDialog;
class QDockWidget;
class QProgressBar;
class QWidget;
class QByteArray;
class UI_2DMarkerPlotWidget;
class UI_AboutDialog;
class UI_DockableContainerWidget;
class UI_DockableWidget;
class UI_ExpanderWidget;
class UI_FileInfoWidget;
class UI_Interface;
class UI_SelectedItemsWidget;
class UI_Settings;
class UI_SettingsWidget;
class WQM_Analysis;
class WQM_DataManager;
class WQM_DerivedDataExploration;
class WQM_TsneAnalysis;
class UI_TsneWidget;
struct ComparisonPlan;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Enables the export and new-analysis commands from the action-state flags.
    void updateActionStates();
    // The name itself when no analysis has it, else the name followed by "(k)" for the first
    // free k from 2.
    QString uniqueAnalysisName(const QString& name) const;
    // Right dock area, horizontally; shows the selected-items dock if it is hidden. Callers add
    // the dock to viewDocks.
    void addViewDock(UI_DockableWidget* dock);
    // The built-in dataset to start: its resource folder (recorded in the data manager), the
    // file beside the executable, its catalogue key and fallback location (kept when null).
    void setDatasetSource(const QString& resourcePrefix, const QString& dataFilePath,
                          const QString* datasetKey, const QString* fallbackUrl);
    // Calls metaDataUpdated() on every view dock.
    void refreshAllViews();
    // A progress bar in the status bar, registered with the progress reporter (as a panel's bar
    // is: not while this thread holds a run).
    void createStatusProgressBar();
    // Waits for the progress reporter, unregisters the bar (the one it replaced is registered
    // again) and removes the status bar.
    void removeStatusProgressBar();
    // Fetches the dataset file through the catalogue or the fallback location: a DownloadResult
    // (DatasetDownload.h).
    int downloadDataset();
    // Loads the file at dataFilePath into the data manager, checked unless it is the stand-in
    // the build made.
    int loadDatasetFile();
    // `text`, then the first line of the last load's reason when there is one.
    QString withLoadReason(const QString& text) const;
    // A message in the status bar (made for it when there is none) for half a minute.
    void showStatusNote(const QString& text);
    static void showNotAvailable(QWidget* parent);

    Ui::MainWindow* form = nullptr;
    UI_Settings* settings = nullptr;
    UI_Interface* hub = nullptr;
    UI_FileInfoWidget* fileInfoDock = nullptr;
    UI_DockableContainerWidget* settingsDock = nullptr;
    UI_SelectedItemsWidget* selectedItemsPanel = nullptr;
    QDockWidget* selectedItemsDock = nullptr;
    WQM_DataManager* dataManager = nullptr;
    std::vector<WQM_Analysis*> analyses;
    std::vector<UI_DockableWidget*> viewDocks;
    std::vector<UI_SettingsWidget*> settingsPanels;
    QDialog* postLoadDialog = nullptr;
    QCheckBox* sampleTagCheckBox = nullptr;
    QCheckBox* asinhCheckBox = nullptr;
    UI_ExpanderWidget* asinhExpander = nullptr;
    UI_AboutDialog* aboutDialog = nullptr;
    bool canExport = true;
    bool hasData = false;
    bool canNewTsne = false;
    bool canNewHsne = false;
    QString dataFilePath;
    QString datasetKey;
    QString fallbackUrl;
    // Where downloadDataset() reads the catalogue.
    QString catalogueUrl;

    // Data files, side files and the views opened from the window (MainWindow_Files.cpp,
    // MainWindow_AuxFiles.cpp, MainWindow_Views.cpp). -----------------------------------------
public slots:
    // Each open command replaces the data manager: the analyses, view docks and settings pages
    // of the old data go first. A file that fails the HDF5 check leaves everything as it was.
    void openFileFCS();
    void openFileCSV();
    void openFileHDF5();
    // Adds "HumanMTG-subset.h5" from the application directory to the current data manager.
    void downloadSampleData();
    // Shows the arcsinh marker chooser of the post-load dialog when checked.
    void asinhCheckBoxClicked(bool checked);
    void asinhCheckBoxClicked();

    void openFileMetaData();
    void saveToHDF5();
    void openFileExclusionList();
    void openFileMarkerAnnotation();
    void openLinkedSamples();
    void openLinkedMetaData();
    void classifyData();

    // The "File Information" dock, made once, shown and hidden in turn.
    void fileInfoViewTriggered();
    void heatMapViewTriggered();
    void heatMapViewClusterClusterTriggered();
    // which: 0 the sunburst page, 1 the icicle page.
    void hierarchyViewTriggered(int which);
    void sunburstTriggered();
    void hierarchyViewTriggered();
    void icicleTriggered();
    // A further map dock of an existing t-SNE analysis ("Select Analysis" when there are
    // several).
    void scatterPlotViewTriggered();

public:
    // The follow-up of the sample data: "All Points" rebuilt, the announcements, the post-load
    // dialog (kept, hidden, afterwards).
    void sampleDataLoaded();

private:
    enum class PostLoadKind { Fcs, Table, SampleData };
    // The "Succes" dialog and what its choices ask for: arcsinh (FCS), the sample-tag channel
    // with its legend in `legendFolder`, a new t-SNE analysis.
    void runPostLoadDialog(PostLoadKind kind, const QString& legendFolder);
    // Steps shared by the three open commands after the dialog: the old data's analyses and
    // views go, a fresh data manager takes the old one's place.
    void replaceDataManager();
    void releaseDataViews();
    // The FCS and CSV commands once their dialog is answered: the folder is remembered and its
    // marker states read, the data replaced and every file loaded with `load` (an error code
    // stops at that file).
    void openChosenFiles(QStringList paths, PostLoadKind kind,
                         const std::function<int(const QString&)>& load);
    // Point data sets, announcements, action states and the file information after a load.
    void finishOpenedFiles(bool announce);
    void showLoadError(const QString& path, int code, const QString& problem);
    void rebuildMarkerChoosers();

signals:
    void scatterplotAdded(void* dock);

    // ===== Comparison viewer and dataset switch (MainWindow_Comparison.cpp,
    // MainWindow_DatasetSwitch.cpp) =====
public:
    // Same length and equal but for the case of ASCII letters.
    static bool equalsIgnoreCase(const std::string& a, const std::string& b);
    // The variables of a species comparison that the first loaded file does not carry.
    QStringList missingComparisonVariables() const;

public slots:
    // The plots of a comparison dataset with their shared panel, the meta-data tree and, for
    // species, the cross-species differential expression.
    void runComparisonViewer();
    // One two-dimensional plot, named by the user, with its own axis and data-set controls.
    void scatterplot2DTriggered();
    // One plot per loaded file, without controls and without axes.
    void comparisonViewerTriggered();
    // Lets the user switch to another built-in dataset while the program runs. Everything of the
    // dataset shown before goes first, with the data manager it used.
    void startViewer();

private:
    // The steps of runComparisonViewer, in its order; the plan holds what the dataset kind chose
    // and what the steps before built.
    // False, after a warning naming them, when the first file lacks a species comparison's
    // variables.
    bool comparisonVariablesPresent();
    void createComparisonAnalyses(ComparisonPlan& plan);
    void createComparisonPanel(ComparisonPlan& plan);
    // The meta-data tree and, for species, the files' class groups it selects.
    void createClassTree(ComparisonPlan& plan);
    void createComparisonPlotDocks(ComparisonPlan& plan);
    void dockComparisonPanel(ComparisonPlan& plan);
    void addCrossSpeciesTab(ComparisonPlan& plan);
    void connectPlotDock(UI_2DMarkerPlotWidget* dock, bool metaData);
    // The point data sets of each file's cells by class, named after the file's plot.
    void buildClassGroups(const QStringList& titles, const QByteArray& categoryName);
    // Switches once no analysis loop is on the stack any more.
    void switchDataset(const QString& name);
    // Deletes every analysis, view dock, settings page, comparison dock and the selected-items
    // panel, then the data manager they read.
    void removeDataset();
    // Deletes every analysis (a running one when its loop ends), view dock and settings page.
    void deleteAnalysesAndViews();
    // The panel and tree docks of the comparison viewer.
    std::vector<QDockWidget*> m_comparisonDocks;
    // ===== end of comparison viewer and dataset switch =====

public slots:
    void advertiseNewData();
    void advertiseNewDimensions();
    // Deletion in two steps: named t-SNE analyses are marked and stopped; each one announces
    // readyForDeletion when idle, and deleteAnalysis then removes it with its docks.
    void removeAnalyses(const QStringList* analysisNames);
    void deleteAnalysis(void* analysis);
    void checkForUpdatesTriggered();
    void aboutTriggered();
    void imageViewTriggered();
    void hierarchyBuilderTriggered();
    void metaDataExplorerTriggered();
    void openViewerWebsite();
    void openMoviesWebsite();
    void openControlOverview();
    void openManual();

    // Commands of the product this viewer derives from; the viewer offers none of them.
    void newHsneLevelTriggered();
    void newHSNELevelTriggeredFromCluster();
    void exportSpadeTree();
    void settingsViewTriggered();
    void graphConfigurationTriggered();
    void graphClusteringTriggered();
    void webViewTriggered();
    void spadeViewTriggered();
    void newSpadeAnalysisTriggered();
    void newHsneAnalysisTriggered(int numscales, WQM_Analysis* parent);
    void newHsneAnalysisTriggered(int numscales);
    void newHsneAnalysisTriggered();
    void startComparisonViewer();
    void activeMarkerChanged(int markerIdx, int viewId);

public slots:
    // Built-in viewer (MainWindow_Viewer.cpp): the dataset file is fetched and loaded, then the
    // map hierarchy of its presets is built, one map per inner preset, with the "Hierarchy View".
    // Names are 8-bit strings; the forms without a level use level 0.
    void runViewer();
    void startDemoAnalysis();
    void CreateDemoClusters(const std::string& name, int demoLevel = 0);
    void CreateDemoAnalysis(const std::string& name, int demoLevel = 0);
    // The map titled `name` loads resource prefix + name + ".map"; a missing file makes it
    // compute at once.
    void LoadMap(const std::string& name);
    void LoadMaps(const std::string& name, int demoLevel = 0);

    // Analysis creation (MainWindow_Analyses.cpp): a t-SNE analysis with its map dock wired to
    // the hub, and for maps the user names a settings page in the "Settings" dock.
    void newTsneAnalysisTriggered(WQM_Analysis* parent = nullptr);
    // A map of one cluster of the parent map. Maps of the built-in hierarchy get no name question.
    void newTsneTriggeredFromCluster(WQM_DerivedDataExploration* exploration, QString oldName,
                                     QString clusterName, int clusterId, QString parentName,
                                     int activeMarker);
    // A drill-down from a view: the newest t-SNE analysis of that parent name gets the map.
    void newAnalysisTriggeredFromCluster(WQM_DerivedDataExploration* exploration, QString oldName,
                                         QString clusterName, int clusterId, QString parentName,
                                         int activeMarker);
    WQM_TsneAnalysis* newHierarchyBuilderTsneAnalysis();
    void newAnalysisOnSelection(int analysisType, QString derivedDataName, WQM_Analysis* parent,
                                int option);
    // Shows and raises the docks titled `name`; with a marker index, only the first, coloured by
    // that marker.
    void raiseView(QString name, int setMarkerIdx);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void trimMenus();
    void connectFormActions();
    void createDockWidgets();
    void showStartupImage();
    void connectUiInterface();

    QProgressBar* m_statusProgressBar = nullptr;
    // The status bar's progress bar registered with the progress reporter, from
    // createStatusProgressBar() to removeStatusProgressBar().
    std::optional<ProgressBarRegistration> m_statusBarRegistration;

    // Built-in viewer and analysis creation.
    // A map of one cluster: its analysis name, or empty when none was made. A map of the
    // built-in hierarchy computes only with `computeBuiltIn`; a user's map always does.
    std::string createClusterMap(const QString& oldName, const QString& clusterName, int clusterId,
                                 const QString& parentName, bool computeBuiltIn);
    void connectMapDock(UI_TsneWidget* dock, bool milestones, bool metaData);
    // The name the user gives a new analysis (`proposal` made unique is offered), made unique;
    // empty when the question is cancelled.
    QString askAnalysisName(const QString& proposal);
    // Initialises `analysis` under `name`, keeps it and gives it a map dock (tabbed behind
    // `tabbedBehind` when there is one) wired to the hub and to the map's own commands. The
    // caller shows the dock.
    UI_TsneWidget* addTsneMap(WQM_TsneAnalysis* analysis, const QString& name, bool milestones,
                              bool metaData, UI_DockableWidget* tabbedBehind = nullptr);
    // Loads `file` + ".map" into the map dock titled `title`.
    void loadMapInto(const std::string& title, const std::string& file);
    // loadMapInto() for the map of `preset` in the hierarchy being built, as a step of the
    // status bar's progress while startDemoAnalysis shows one.
    void showDemoMap(const std::string& title, const std::string& preset);
    // The title each preset's map got in the current hierarchy (unique among the analyses).
    std::string demoMapTitle(const std::string& preset) const;
    std::vector<std::pair<std::string, std::string>> m_demoMapTitles;
    // Set once the window was closed: the maps still queued to compute are not started, so the
    // program can end.
    bool m_closed = false;
};
