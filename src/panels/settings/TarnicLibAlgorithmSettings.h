#pragma once
// The k-nearest-neighbour rows of a t-SNE map's "Parameters" section: the kNN library, its
// distance metric and two library parameters, written straight into the analysis.
#include <QWidget>

class QComboBox;
class QGridLayout;
class QLabel;
class QSpinBox;
class WQM_Analysis;

class TarnicLibAlgorithmSettings : public QWidget
{
    Q_OBJECT

public:
    // Appends four rows to `grid` (a grid of its own, installed nowhere, when null). Throws
    // std::out_of_range for an analysis that is not a t-SNE map.
    TarnicLibAlgorithmSettings(WQM_Analysis* analysis, QGridLayout* grid, QWidget* parent);

    WQM_Analysis* analysis = nullptr;
    QComboBox* libraryList = nullptr;
    QComboBox* metricList = nullptr;
    QLabel* parameter1Label = nullptr;
    QLabel* parameter2Label = nullptr;
    QSpinBox* parameter1Box = nullptr;
    QSpinBox* parameter2Box = nullptr;

public slots:
    void algorithmChanged(int index);
    void metricChanged(int index);
    void parameterP1Changed(int index);
    void parameterP2Changed(int index);

private:
    void libraryStep();
    void metricStep();
    void parameterStep();
    void fillMetrics(int32_t libraryCode);
};
