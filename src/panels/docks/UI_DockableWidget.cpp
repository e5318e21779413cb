/*
 * Keeps two visibility states: the one requested through the slots or the toggle action, and the
 * one Qt reports.
 */
#include "panels/docks/UI_DockableWidget.h"

#include <QAction>
#include <QGridLayout>

UI_DockableWidget::UI_DockableWidget(QWidget* parent) : QDockWidget(parent)
{
    m_contentWidget = new QWidget(this);
    m_layout = new QGridLayout(m_contentWidget);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setWidget(m_contentWidget);
    connect(toggleViewAction(), &QAction::toggled, this, &UI_DockableWidget::setVisibility);
    connect(this, &QDockWidget::visibilityChanged, this, &UI_DockableWidget::setVisibilityChanged);
}

// The layout goes before the widget it is installed on, which would otherwise delete it first.
UI_DockableWidget::~UI_DockableWidget()
{
    delete m_layout;
    delete m_contentWidget;
}

void UI_DockableWidget::metaDataUpdated() {}

// Qt also reports false for a dock hidden behind another tab, so m_visibilityRequested is left
// alone.
void UI_DockableWidget::setVisibilityChanged(bool visible)
{
    m_visible = visible;
}

void UI_DockableWidget::setVisibility(bool visible)
{
    m_visibilityRequested = visible;
    setVisible(visible);
}

void UI_DockableWidget::toggleVisibility()
{
    m_visibilityRequested = !m_visibilityRequested;
    setVisible(m_visibilityRequested);
}
