/*
 * Lays out an arrow and a title in one row and turns a mouse press into a request to toggle. The
 * press only emits headerClicked with the inverse of hidden; the receiver has to update hidden and
 * the arrow's style sheet together.
 */
#include "panels/docks/UI_ExpanderWidgetHeader.h"

#include "panels/docks/PanelResources.h"

#include <QGridLayout>
#include <QLabel>

UI_ExpanderWidgetHeader::UI_ExpanderWidgetHeader(QWidget* parent) : QWidget(parent)
{
    initPanelResources();
    setObjectName(QStringLiteral("UI_ExpanderWidgetHeader"));
    arrowStyleSheets[0] = QStringLiteral("QWidget {border-image: url(:/Icons/openArrowDrop) 0 0 0 "
                                         "0 stretch stretch; border-width: 0px;}");
    arrowStyleSheets[1] = QStringLiteral("QWidget {border-image: url(:/Icons/closeArrowDrop) 0 0 "
                                         "0 0 stretch stretch; border-width: 0px;}");
    arrow = new QWidget(this);
    arrow->setFixedSize(10, 10);
    // The expanded look matches the initial value of hidden, which is false.
    arrow->setStyleSheet(arrowStyleSheets[1]);
    title = new QLabel(QStringLiteral("Text"), this);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(arrow, 0, 0, Qt::AlignCenter);
    layout->addWidget(title, 0, 1, Qt::AlignCenter);
    layout->setColumnStretch(0, 0);
    // The title column takes the spare width, so the arrow stays at the left edge.
    layout->setColumnStretch(1, 1);

    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral(
        "#UI_ExpanderWidgetHeader {border: 1px solid #B9B9B9; background-color: #DBDBDB}"));
}

void UI_ExpanderWidgetHeader::mousePressEvent(QMouseEvent* /*event*/)
{
    emit headerClicked(!hidden);
}
