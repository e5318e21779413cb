#pragma once
// The "File Information" dock: a text browser showing the summary of the loaded files.
#include "panels/docks/UI_DockableWidget.h"

#include <QString>

class QTextBrowser;

class UI_FileInfoWidget : public UI_DockableWidget
{
    Q_OBJECT
public:
    using UI_DockableWidget::UI_DockableWidget;

    void initUI();
    void setText(const QString& text);
    QTextBrowser* textBrowser() const { return m_textBrowser; }

private:
    QTextBrowser* m_textBrowser = nullptr;
};
