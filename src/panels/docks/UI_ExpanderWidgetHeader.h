#pragma once
// The clickable header line of an expander: an arrow and a title. A click asks for the opposite
// of the current state; the state itself changes only when the expander applies it.
#include <QString>
#include <QWidget>

class QLabel;

class UI_ExpanderWidgetHeader : public QWidget
{
    Q_OBJECT
public:
    explicit UI_ExpanderWidgetHeader(QWidget* parent = nullptr);

    bool hidden = false;
    QWidget* arrow = nullptr;
    QLabel* title = nullptr;
    // Index 0 the collapsed look, index 1 the expanded look.
    QString arrowStyleSheets[2];

signals:
    void headerClicked(bool hide);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
