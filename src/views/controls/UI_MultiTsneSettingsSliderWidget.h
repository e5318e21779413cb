#pragma once
// One control panel shared by the maps of the comparison viewer. It lives in a dock of its own
// instead of sliding over a map, and every map widget connects its parent* signals, so one choice
// reaches every map. With range accumulation the maps share one colour span: the union of the
// spans they report for the marker now shown. A chooser above the controls switches all plots to
// a cell-class subset (or, for the cross-modality data, shows the plots of one file).
#include "views/controls/UI_TsneSettingsSliderWidget.h"

#include <QList>

#include <vector>

class QComboBox;
class QDockWidget;

class UI_MultiTsneSettingsSliderWidget : public UI_TsneSettingsSliderWidget
{
    Q_OBJECT

public:
    // The layout is that of the first analysis's panel; `analyses` is not owned.
    UI_MultiTsneSettingsSliderWidget(std::vector<WQM_Analysis*> analyses, bool accumulateRange,
                                     int sigmaStep, QWidget* parent);

    // The docks the chooser shows and hides: for the cross-modality data one dock per loaded
    // file, then a second one per file in the same order. Not owned.
    void setViews(const QList<QDockWidget*>& views);

    // The panel fills its own dock: it only takes the dock's size and never moves.
    void fitToParent(QSize parentSize) override;
    // Widens the shared span by a map's span (when accumulating) and sends the result to every
    // map; without accumulation it sends (0, 0), which lets every map keep its own span.
    void setMarkerRange(std::pair<float, float> range, std::pair<float, float> span) override;

    int currentMarker = -2;
    float spanLower = 0.0f;
    float spanUpper = 0.0f;
    std::vector<WQM_Analysis*> analyses;
    QList<QDockWidget*> views;
    bool accumulateRange = false;
    QComboBox* mapChooser = nullptr;

public slots:
    void iterationsChanged(int value) override;
    void exaggerationItChanged(int value) override;
    void expDecayChanged(int value) override;
    void restartEmbeddingPressed() override;
    void computeEmbeddingPressed() override;
    void markerChanged(int marker);
    // Points every plot at its subset's point data set and at the subset's layout variables
    // "_<subset>_X" and "_<subset>_Y".
    void selectSubset(QString subset);
    // Shows the docks of the file whose plot has this title, or every dock for "Overview".
    void selectFile(QString name);

private:
    void resetSpan();
    void buildMapChooser();
    // Runs one of the base panel's commands once for every analysis of the list.
    template <class Command> void forEachAnalysis(Command command);
};
