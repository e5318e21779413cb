#pragma once
// The base of the analysis settings pages: ties a page to one analysis. A subclass constructor
// stores the analysis and calls initUI() only when it is not null.
#include <QWidget>

class QGridLayout;
class WQM_Analysis;

class UI_SettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UI_SettingsWidget(WQM_Analysis* analysis, QWidget* parent = nullptr);

    // Called on every settings page when new derived data were added; empty here.
    virtual void refreshInputData();
    // Builds the page's controls; empty here.
    virtual void initUI();

    WQM_Analysis* analysis() const { return m_analysis; }

protected:
    WQM_Analysis* m_analysis; // not owned
    // The grid of the scroll area a subclass builds its controls in, if any.
    QGridLayout* m_contentLayout = nullptr;
    // The subclass's marker chooser.
    QWidget* m_markerWidget = nullptr;
};
