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
    // Owned; null until the first initializeGL of a widget with an analysis.
    WQM_PointRenderer* _renderer = nullptr;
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
    // Marker coloured in marker mode; -1 none.
    int _currentMarker = -1;
    // 0 marker values, 3 meta-data, 4 preset level; others draw the density landscape.
    int _colorMode = 0;
    // Renderer draw mode of the point colourings.
    int _pointDrawMode = 0;
    // Category coloured in meta-data mode; 0, the placeholder entry, means none.
    int _metaDataIndex = 0;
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
