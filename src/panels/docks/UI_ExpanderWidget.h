#pragma once
// A framed, collapsible section: a header line (arrow and title) above one body widget. The
// collapsed state survives a body replacement.
#include <QString>
#include <QWidget>

class QGridLayout;
class UI_ExpanderWidgetHeader;

class UI_ExpanderWidget : public QWidget
{
    Q_OBJECT
public:
    // With resizeParent, every toggle resizes `parent` to its size hint.
    UI_ExpanderWidget(QWidget* parent, bool expanded, bool resizeParent);

    void setTitle(const QString& text);
    // The previous body leaves the layout but is not deleted.
    void setBody(QWidget* body);

    UI_ExpanderWidgetHeader* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    bool isCollapsed() const;

public slots:
    void hideBody(bool hide);

private:
    UI_ExpanderWidgetHeader* m_header = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_resizeTarget = nullptr;
    bool m_resizeParent = false;
    QGridLayout* m_layout = nullptr;
};
