#pragma once
// The settings page of a template classification: its active markers, the two distance limits
// and the " Upsample " command.
#include "panels/docks/UI_SettingsWidget.h"

class QDoubleSpinBox;
class QPushButton;
class UI_MarkerSelectionListWidget;

class UI_TemplateSettingsWidget : public UI_SettingsWidget
{
    Q_OBJECT

public:
    UI_TemplateSettingsWidget(QWidget* parent, WQM_Analysis* analysis);

    void initUI() override;

    QGridLayout* contentGrid = nullptr;
    QPushButton* upsampleButton = nullptr;
    QDoubleSpinBox* singleDistanceBox = nullptr;
    QDoubleSpinBox* totalDistanceBox = nullptr;
    UI_MarkerSelectionListWidget* markerChooser = nullptr;

signals:
    void computationFinished();

public slots:
    void maxSingleDifferenceChanged(double value);
    void maxTotalDifferenceChanged(double value);
    void compute();
};
