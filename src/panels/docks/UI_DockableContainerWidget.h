#pragma once
// A dock whose content is a tab widget of pages ("Settings", "Extended Settings"). Pages are
// added, never removed, through this class.
#include "panels/docks/UI_DockableWidget.h"

#include <QString>

class QTabWidget;

class UI_DockableContainerWidget : public UI_DockableWidget
{
    Q_OBJECT
public:
    using UI_DockableWidget::UI_DockableWidget;

    // The first call puts the tab widget below whatever the grid already holds.
    void addTab(QWidget* page, const QString& title);
    QTabWidget* tabWidget() const { return m_tabWidget; }

private:
    QTabWidget* m_tabWidget = nullptr;
};
