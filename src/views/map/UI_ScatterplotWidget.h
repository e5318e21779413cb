#pragma once
// The interactive map of one analysis: an OpenGL widget that draws the analysis's embedding through
// a point renderer of its own, carries the map's control panels as children, and turns left-button
// gestures into edits of the renderer's two point selections, announced with Qt signals. It knows
// nothing of the data manager's global selections: the dock that holds it converts between the
// two.
//
// Split by concern: UI_ScatterplotWidget.cpp (construction, GL life cycle, input, screenshots),
// UI_ScatterplotWidget_Menu.cpp (context menu, selection and cluster files, meta-data legend),
// UI_ScatterplotWidget_Display.cpp (colouring and display commands) and
// UI_ScatterplotWidget_Hover.cpp (cluster highlight and point information under the cursor).
//
// The docks read and write the public fields directly. Every call into the renderer outside
// initializeGL, resizeGL and paintGL makes the widget's context current first.
#include "data/model/PointRef.h"
#include "views/renderer/WQM_PointRenderer.h"

#include <QMatrix4x4>
#include <QOpenGLWidget>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class GLContextGuard;
class MetaDataListWidget;
class QKeyEvent;
class QMouseEvent;
class QSurface;
class UI_ColormapSelectionWidget;
class UI_ProgressSpinnerWidget;
class UI_SampleSelectionWidget;
class UI_SampleStatisticsWidget;
class UI_ScatterplotOverlayWidget;
class UI_TsneSettingsSliderWidget;
class WQM_Analysis;
struct MetaDataCategory;

class UI_ScatterplotWidget : public QOpenGLWidget
{
    Q_OBJECT

public:
    // Without `externalPanel` the widget makes a control panel of its own; a panel shared by
    // several maps is handed in and reaches every one of them through its signals.
    UI_ScatterplotWidget(WQM_Analysis* analysis, QWidget* parent,
                         UI_TsneSettingsSliderWidget* externalPanel = nullptr);
    ~UI_ScatterplotWidget() override;

    // Makes the widget's context current for one scope, with the widget's framebuffer bound,
    // and puts back whatever was current before. Not current before the first initializeGL.
    class ContextScope
    {
    public:
        explicit ContextScope(UI_ScatterplotWidget* widget);
        ~ContextScope();
        ContextScope(const ContextScope&) = delete;
        ContextScope& operator=(const ContextScope&) = delete;
        bool isCurrent() const;

    private:
        std::unique_ptr<GLContextGuard> m_guard;
    };

    // Renders the map offscreen at screenshotSide pixels square and writes it as a PNG to `path`
    // (an existing file is replaced). A picture that cannot be rendered or saved is reported to
    // the user and false returned; nothing is written for a picture that could not be rendered.
    // With `log`, a saved picture is noted on the debug stream.
    bool saveScreenshot(const QString& path, bool log);

    // --- Context menu, selection and cluster files, legend (UI_ScatterplotWidget_Menu.cpp) ---
    // The file commands ask through the prompt layer, starting in "dataExportDefaultFilePath",
    // and report a file that could not be written or read.
    // Both global selections into a selection file.
    void saveSelections();
    // Global selections from a selection file; announces selection 1 when anything was read.
    void loadSelections();
    // The current density clusters, one FCS file per cluster.
    void saveClusters();
    // Registers a copy of global selection 1 as a new point data set and asks for an analysis
    // of `type` on it (newAnalysisOnSelection).
    void startAnalysisOnSelection(int type);
    // Lists the labels of category `categoryIndex` that this map's points carry (the smallest and
    // the largest value of a numeric one); hides the legend for 0 or an unknown category.
    void showMetaDataLegend(int categoryIndex);
    // The points of the analysis in embedding order; empty for analyses without a point list.
    const std::vector<PointRef>& analysisPoints() const;

    // Item data roles of the legend's entries: the label as the category stores it, and its
    // colour text. Selections by label match these, never the shown text or the icon.
    static constexpr int legendLabelRole = Qt::UserRole;
    static constexpr int legendColorRole = Qt::UserRole + 1;

    static constexpr int screenshotSide = 4096;

    // Not owned.
    WQM_Analysis* _analysis = nullptr;
    // Null until the first initializeGL of a widget with an analysis.
    std::unique_ptr<WQM_PointRenderer> _renderer;
    // The data manager's category list, set by the dock when it is not empty; not owned.
    std::vector<MetaDataCategory>* _metaDataCategories = nullptr;
    // Whole-number device pixel ratio of the widget's screen.
    float _devicePixelRatio = 1.0f;
    QMatrix4x4 _projection;
    QMatrix4x4 _view;
    QMatrix4x4 _model;
    UI_TsneSettingsSliderWidget* _settingsPanel = nullptr;
    UI_ColormapSelectionWidget* _colormapPanel = nullptr;
    UI_ProgressSpinnerWidget* _spinner = nullptr;
    // Made without parent; the panel's extended-settings dock shows them as tabs.
    UI_SampleSelectionWidget* _sampleSelection = nullptr;
    UI_SampleStatisticsWidget* _sampleStatistics = nullptr;
    // What the points are coloured by (_colorMode): the panel's modes
    // (UI_TsneSettingsSliderWidget::Mode) and the preset clusters of a built-in map's level. Any
    // mode without a name of its own draws the density landscape.
    enum ColorMode : int {
        MarkerColorMode = 0,
        DensityColorMode = 1,
        MetaDataColorMode = 3,
        PresetColorMode = 4
    };
    static constexpr int NoMarker = -1;
    // The category list's placeholder entry: no category, the points show their samples' colours.
    static constexpr int NoMetaDataCategory = 0;

    // Marker coloured in marker mode, or NoMarker.
    int _currentMarker = NoMarker;
    int _colorMode = MarkerColorMode;
    // Renderer draw mode of the point colourings.
    int _pointDrawMode = WQM_PointRenderer::PointsDrawMode;
    // Category coloured in meta-data mode, or NoMetaDataCategory.
    int _metaDataIndex = NoMetaDataCategory;
    bool _darkMode = false;
    // A left-button selection gesture is in progress.
    bool _pressed = false;
    // Logical pixels; y from the bottom edge.
    int _pressX = 0;
    int _pressY = 0;
    // false selection 1, true selection 2.
    bool _targetSelection = false;
    bool _secondarySelectionEnabled = true;
    // Set when the context menu opens, cleared by the next left-button release.
    bool _menuShown = false;
    // The renderer's span tables, set by loadData; not owned.
    std::vector<std::pair<float, float>>* _markerSpans = nullptr;
    std::vector<std::pair<float, float>>* _markerSpanLimits = nullptr;
    // The renderer selection the last edit produced; the dock reads them.
    PointSelection* _selection1 = nullptr;
    PointSelection* _selection2 = nullptr;
    // Filled by the dock, in dimension order.
    QStringList _markerNames;
    // Created on first use.
    MetaDataListWidget* _metaDataLegend = nullptr;
    // Category the legend shows.
    int _legendCategory = 0;
    // The panel came from the constructor.
    bool _externalPanel = false;
    // Set by the two-dimensional plot dock: the colormap panel and the legend never show.
    bool _legendsHidden = false;

    // ===== Colouring, display and hover (UI_ScatterplotWidget_Display.cpp,
    // UI_ScatterplotWidget_Hover.cpp) =====
    // Binds the renderer to the analysis (positions, values of `markerCount` markers, sample ids)
    // and takes its span tables; the sample statistics page follows the analysis's input.
    void loadData(int markerCount);
    // One flag per map point (non-zero selected) for selection 0 or 1. Unless the change came from
    // this view, the renderer rebuilds that selection from the flags.
    void setSelectionFlags(const std::vector<int16_t>* flags, bool fromThisView,
                           int selectionIndex);
    // Colours the map by the marker of that name (exact match) through the panel's marker choice.
    void highlightMarker(const QString& markerName);

    // The box with what is known of the cell under the cursor; child.
    UI_ScatterplotOverlayWidget* _hoverOverlay = nullptr;

public slots:
    // Colour map and its discrete flag of the current draw mode (points or landscape).
    void colormapChanged(int idx);
    void colormapdiscreteChanged(bool isDiscrete);
    void pointSizeChanged(float value);
    void pointOpacityChanged(float value);
    void pointHaloSizeChanged(float value);
    // The sample page's visibility flags: hides and shows the points of whole files.
    void sampleSelectionUpdated();
    // Recolours when the points show sample colours; otherwise changes nothing.
    void sampleColorsUpdated();
    // A ColorMode; any mode without a name draws the density landscape.
    void setMode(int mode);
    void setDarkMode(bool mode);
    // The renderer draw mode of the point colourings.
    void setPointBasedMode(int mode);
    // Colours by the marker's values; a negative marker colours by sample (or, on a map of the
    // built-in hierarchy, by preset cluster).
    void setMarker(int marker);
    // Colours a map of the built-in hierarchy by the preset clusters of its level; with
    // `drawThumbnail` renders the map's thumbnails in those colours and goes back to the mode
    // shown before. Other maps ignore it.
    void showDemoData(bool drawThumbnail);
    // Colours by a meta-data category: numeric ones through the colour map over the category's
    // range, others by label colour; 0 colours by sample (preset clusters on built-in maps).
    void showMetaData(int index);
    // Makes the category the one shown, also in the hover box.
    void selectMetaData(int index);
    // Gives a t-SNE analysis its own cluster set from the category's clusters.
    void clusterUsingMetaData(int index);
    // Value span of the colour map. In meta-data mode only `force` (the category's own bounds)
    // changes it; otherwise they edit the current marker's span.
    void setLowerMarkerBoundary(float lower, bool force = false);
    void setUpperMarkerBoundary(float upper, bool force = false);
    // An empty span (lower not below upper) puts back the marker's stored span.
    void setMarkerSpan(float lower, float upper);
    // Marks the density out of date; the value is not used.
    void setSaturation(float saturation);
    void setSigma(float sigma);
    // As setSigma, then the density, the walks and the clustering run again at once, with the
    // cluster thumbnails.
    void reclusterWithSigma(float sigma);
    void setAdvancedMode(int mode);
    // Turning it off keeps the last landscape until something else changes.
    void setOtfClustering(int active);
    // One density clustering now, and the cluster thumbnails.
    void cluster();
    void setMsGrid(int value);
    void computationStarted();
    // On a map of the built-in hierarchy: its cluster set exists and the preset colouring shows.
    void computationFinished();

private:
    // The connections of the colouring and display commands: a panel's signals, the colormap
    // panel's and the sample page's.
    void connectDisplayCommands(UI_TsneSettingsSliderWidget* panel);
    void connectDisplayChildren();
    // The hover step of a move without a pressed button (widget coordinates).
    void hoverAt(const QPoint& pos);
    // Where the hover box goes for the pointer at `pos`: beside the pointer, on its other side
    // where the map ends or the map's own panel begins, and never outside the map's rows above
    // that panel.
    QPoint hoverBoxPosition(const QPoint& pos) const;
    // The colormap panel at the map's top right edge, by how much of it shows.
    void placeColormapPanel();
    // A value label of the colormap panel shows `value` (never "-0.00").
    void showSpanLabel(bool high, float value);
    // Hands the renderer one colour id per point and three colour bytes per id; `idsAreFiles`
    // when the ids are the points' file indices.
    void applyColourIds(std::vector<int32_t> ids, std::vector<uint8_t> colours, bool idsAreFiles,
                        bool forceRecluster);
    // The renderer's visibility flag of every colour id from the sample page's file flags.
    std::vector<bool> visibleColourIds() const;
    // The colouring by ids (sample, label or preset cluster) shown, once more: after a new binding,
    // which gives every point its file as colour id, and in a new context.
    void reapplyIdColouring();

    // What a dock asked for before the first initializeGL made the renderer; done once it exists.
    void applyPendingDisplay();
    // Marker count of a binding asked for before the renderer existed; -1 none.
    int m_pendingMarkerCount = -1;
    // A preset colouring asked for before the renderer existed: -1 none, else drawThumbnail.
    int m_pendingPresetColouring = -1;

    // ColourIdsAreFiles: the colour ids are file indices; n > 0: id = file x n + label;
    // UnsplitColourIds: labels that could not be split by file (every id shown).
    static constexpr int ColourIdsAreFiles = 0;
    static constexpr int UnsplitColourIds = -1;
    int m_colourIdsPerFile = ColourIdsAreFiles;
    int m_colourIdCount = 0;

public:
    // ===== end of colouring, display and hover =====

signals:
    void selectionUpdated();
    void secondarySelectionUpdated();
    void selectionFinished();
    void secondarySelectionFinished();
    void newAnalysisOnSelection(int type, QString derivedDataName, WQM_Analysis* parent,
                                int option);

public slots:
    // Releases the renderer's GL objects before the context goes.
    void cleanup();
    void updatePixelRatio();
    // Asks where to save a screenshot, then saves it.
    void takeScreenshot();
    void secondarySelectionEnabled(bool enabled);
    // The right-button menu at `pos` (widget coordinates).
    void showContextMenu(QPoint pos);
    // Selects the cells that carry the legend's selected labels (Alt: selection 2).
    void metaDataSelectionChanged();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The hover box goes when the pointer leaves the map, and with the map (floating or docking
    // the dock hides it for a moment).
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The pointer on the map's own settings panel is off the map: the panel keeps its mouse
    // events to itself, so the map learns of it here.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initUI();
    // The connections every panel of this map gets, its own or a shared one.
    void connectPanel(UI_TsneSettingsSliderWidget* panel);
    // Logical pixels (y from the bottom edge) to the renderer's device pixels.
    int toDevice(int logical) const;
    // The y of a widget position measured from the bottom edge.
    int bottomBasedY(const QPoint& pos) const { return height() - pos.y(); }
    // The selection the target of the current gesture names.
    PointSelection*& targetSelectionPointer();
    void emitUpdated(bool target);
    void emitFinished(bool target);

    bool m_initialised = false;
    // The surface the widget's context draws on, known from initializeGL on.
    QSurface* m_surface = nullptr;
    // The sample pages live in the panel's dock once it exists, which may go first.
    QPointer<QWidget> m_samplePages[2];
};
