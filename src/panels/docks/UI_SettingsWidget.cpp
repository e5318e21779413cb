/*
 * Stores the analysis pointer and gives both virtual hooks empty default bodies.
 */
#include "panels/docks/UI_SettingsWidget.h"

UI_SettingsWidget::UI_SettingsWidget(WQM_Analysis* analysis, QWidget* parent)
    : QWidget(parent), m_analysis(analysis)
{
}

void UI_SettingsWidget::refreshInputData() {}

void UI_SettingsWidget::initUI() {}
