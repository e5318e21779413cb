/*
 * Creates the tab widget when the first page arrives and appends each page to it.
 */
#include "panels/docks/UI_DockableContainerWidget.h"

#include <QGridLayout>
#include <QTabWidget>

void UI_DockableContainerWidget::addTab(QWidget* page, const QString& title)
{
    if (!m_tabWidget) {
        m_tabWidget = new QTabWidget(this);
        m_layout->addWidget(m_tabWidget, m_layout->rowCount(), 0);
    }
    m_tabWidget->addTab(page, title);
}
