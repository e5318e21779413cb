#pragma once
// The control panel of one map view: the slide-up strip filled with the map's controls. It
// chooses what the points are coloured by (a marker with its colour span, a meta-data variable,
// or a density landscape with clusters), sets point size, opacity and halo, and runs, pauses and
// restarts the map's t-SNE. It reaches its map only through its parent* signals. Three layouts
// (LayoutKind): plain maps, maps of a dataset's built-in hierarchy and two-dimensional plots.
#include "views/controls/UI_SettingsSliderWidget.h"

#include <QIcon>
#include <QStringList>

#include <utility>
#include <vector>

class QAbstractButton;
class QAbstractSlider;
class QComboBox;
class QRadioButton;
class QResizeEvent;
class QSlider;
class QSpinBox;
class QStandardItemModel;
class QVBoxLayout;
class UI_DualSliderWidget;
class UI_MaterialCheckBoxWidget;
class WrappingRowLayout;
class WQM_Analysis;
struct MetaDataCategory;

class UI_TsneSettingsSliderWidget : public UI_SettingsSliderWidget
{
    Q_OBJECT

public:
    UI_TsneSettingsSliderWidget(WQM_Analysis* analysis, int sigmaStep, QWidget* parent);

    enum LayoutKind : int { PlainMapKind = 0, BuiltInMapKind = 1, PlotKind = 2 };
    // What the points are coloured by, as parentSetMode sends it; on a plain map also the index
    // of the page that shows the mode's controls.
    enum Mode : int { SingleMarkerMode = 0, DensityClusteringMode = 1, MetaDataMode = 3 };

    // The LayoutKind the panel builds for its analysis (PlainMapKind without one).
    int analysisKind() const;
    void updateMarkerComboBox();
    void updateMetaDataComboBox(std::vector<MetaDataCategory>* categories);
    // Whether the combos already list exactly these markers, and these categories (the list
    // stored by the last updateMetaDataComboBox, with the same names).
    bool listsMarkers(const QStringList& names) const;
    bool listsMetaData(const std::vector<MetaDataCategory>* categories) const;
    // Another view asks the map to show a marker by name.
    void showMarker(const QString& markerName, int markerIndex);
    // Sends a marker's value range and its current colour span to the range slider.
    virtual void setMarkerRange(std::pair<float, float> range, std::pair<float, float> span);

    QGridLayout* pageGrid = nullptr;
    WQM_Analysis* analysis = nullptr;
    QComboBox* modeCombo = nullptr;
    UI_MaterialCheckBoxWidget* emphasisSwitch = nullptr;
    QWidget* contentArea = nullptr;
    QWidget* buttonColumn = nullptr;
    QWidget* pages[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QComboBox* metaDataCombo = nullptr;
    QStandardItemModel* metaDataModel = nullptr;
    QComboBox* valuesCombo = nullptr;
    QWidget* clusterByMetaDataButton = nullptr;
    QComboBox* markerCombo = nullptr;
    UI_DualSliderWidget* rangeSlider = nullptr;
    QSlider* sigmaSlider = nullptr;
    QSlider* secondSigmaSlider = nullptr;
    QSpinBox* sigmaField = nullptr;
    QSpinBox* secondSigmaField = nullptr;
    QAbstractButton* advancedModeChoices[4] = {nullptr, nullptr, nullptr, nullptr};
    QPushButton* restartButton = nullptr;
    QPushButton* runButton = nullptr;
    QPushButton* clusterButton = nullptr;
    UI_MaterialCheckBoxWidget* continuousSwitch = nullptr;
    QIcon restartIcon;
    QIcon runIcon;
    QIcon pauseIcon;
    // Marker index per entry of the marker combo; entry 0 ("<Select Marker>") holds -1.
    std::vector<int> markerTable;
    std::vector<MetaDataCategory>* metaDataCategories = nullptr;
    int sigmaStep = 30;
    int advancedMode = 0;
    QAbstractSlider* haloSlider = nullptr;
    // Layouts 1 and 2: the two radio buttons that choose between expression and meta-data.
    QRadioButton* expressionButton = nullptr;
    QRadioButton* metaDataButton = nullptr;
    QSlider* pointSizeSlider = nullptr;
    QSlider* pointOpacitySlider = nullptr;
    // Layout 2: the column that holds the emphasis switch and, above it, a map chooser.
    QVBoxLayout* plotChooserColumn = nullptr;

signals:
    void parentSetDarkMode(bool mode);
    void parentSetMode(int mode);
    void parentSetPointBasedMode(int mode);
    void parentSetMarker(int marker);
    void parentSelectMetaData(int index);
    void parentClusterUsingMetaData(int index);
    void parentSetLowerMarkerBoundary(int lower);
    void parentSetUpperMarkerBoundary(int upper);
    void parentSetMarkerSpan(float lower, float upper);
    void parentShowDemoData(bool show);
    void parentSetpointSize(float pointSize);
    void parentSetpointOpacity(float pointOpacity);
    void parentSetpointHaloSize(float pointHaloSize);
    void parentSetSaturation(float saturation);
    void parentSetSigma(float sigma);
    void parentReclusterWithSigma(float sigma);
    void parentSetAdvancedMode(int mode);
    void msGridSizeChangedSignal(int value);
    void computeMSOnceSignal();
    void computeMSotfSignal(int state);
    void computationStartedSignal();
    void secondarySelectionEnabledSignal(bool enabled);

public slots:
    void resizeEvent(QResizeEvent* event) override;
    void visualizationModeSelectionChanged(int index);
    void setMode(int mode);
    void radioButtonClicked();
    // mode: the check box's Qt::CheckState.
    void darkModeChecked(int mode);
    void linkedSelectionChecked(int mode);
    virtual void selectMarker(QString markerName);
    virtual void setMarker(int marker);
    void selectMetaData(QString metaDataLabel);
    void addMetaDataCategory();
    void labelSelection();
    void clusterUsingMetaData();
    void setMarkerSpan(float lower, float upper);
    void setpointSize(int pointSize);
    void setpointOpacity(int pointOpacity);
    void setpointHaloSize(int pointHaloSize);
    void saturationChanged(int saturation);
    void sigmaChanged(int sigma);
    void sigmaSliderUp();
    void setAdvancedMode();
    virtual void iterationsChanged(int value);
    virtual void exaggerationItChanged(int value);
    virtual void expDecayChanged(int value);
    void msGridSizeChanged(int value);
    virtual void restartEmbeddingPressed();
    virtual void computeEmbeddingPressed();
    void computeMSOnce();
    void computeMSotf(int state);

protected:
    // The shared controls; the multi-map panel builds its plot layout from them.
    // The three point-style sliders with their labels, a group each, made children of `owner`.
    void buildPointStyleRow(WrappingRowLayout* row, QWidget* owner);
    void buildEmphasisSwitch();
    void buildMarkerCombo();
    void buildMetaDataCombo();
    void buildRunButtons();
    void buildContentAreaAndButtonColumn();
    void buildRadioButtons();
    void buildMapLayout();
    void buildDemoMapLayout();
    void buildPlotLayout();
    void buildSliderControls();
    void buildMetaDataPage();
    void buildClusteringPage();
    void replacePanelWidgets(QWidget* page);
    void applyTextStyle(QWidget* widget);
    // False, after the warning, when the analysis has no active marker.
    bool checkActiveMarkers();
    // Runs the restart once no loop of the analysis is on the stack any more.
    void restartWhenIdle();

    // Side columns, content width and the strip's height for the current width.
    void fitContentToWidth();
    // Gives the control its laid-down minimum width (-1: the one its contents ask for), and lets
    // it go below that only on a strip too narrow for it.
    void keepMinimumWidth(QWidget* control, int width);

private:
    int m_kind = PlainMapKind;
    bool m_restartQueued = false;
    // The panel-grid column of the content area and its share of the strip's width.
    int m_contentColumn = 1;
    // Layout 0: the row in which the pages replace one another.
    WrappingRowLayout* m_pageRow = nullptr;
    std::vector<std::pair<QWidget*, int>> m_minimumWidths;
    double m_contentFraction = 0.8;
};
