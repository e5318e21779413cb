/*
 * Places one text browser in the dock's grid and replaces its whole content on each new text.
 */
#include "panels/docks/UI_FileInfoWidget.h"

#include <QGridLayout>
#include <QTextBrowser>

void UI_FileInfoWidget::initUI()
{
    setWindowTitle(QStringLiteral("File Information"));
    // A repeated call reuses the browser and keeps its text.
    if (!m_textBrowser)
        m_textBrowser = new QTextBrowser(this);
    m_layout->addWidget(m_textBrowser, 0, 0);
}

void UI_FileInfoWidget::setText(const QString& text)
{
    // Before initUI there is nowhere to show the text.
    if (!m_textBrowser)
        return;
    m_textBrowser->clear();
    m_textBrowser->setText(text);
}
