/*
 * Lets the map show through a list and mirrors its items by two separate means. The constructor
 * sets the transparency and the scroll bar style once, while viewOptions supplies the item
 * alignment whenever the view asks for it.
 */
#include "panels/metadata/MetaDataListWidget.h"

namespace {

const char* const kStyleSheet =
    "QScrollBar:vertical {    border: 1px solid #999999;    background:white;    width:10px;    "
    "    margin: 0px 0px 0px 0px;}QScrollBar::handle:vertical {    background: "
    "qlineargradient(x1:0, y1:0, x2:1, y2:0,    stop: 0 rgb(60, 150, 250), stop: 0.5 rgb(60, 150, "
    "250), stop:1 rgb(60, 150, 250));    min-height: 0px;}QScrollBar::add-line:vertical {    "
    "background: qlineargradient(x1:0, y1:0, x2:1, y2:0,    stop: 0 rgb(60, 150, 250), stop: 0.5 "
    "rgb(60, 150, 250),  stop:1 rgb(60, 150, 250));    height: 0px;    subcontrol-position: "
    "bottom;    subcontrol-origin: margin;}QScrollBar::sub-line:vertical {    background: "
    "qlineargradient(x1:0, y1:0, x2:1, y2:0,    stop: 0  rgb(60, 150, 250), stop: 0.5 rgb(60, 150, "
    "250),  stop:1 rgb(60, 150, 250));    height: 0 px;    subcontrol-position: top;    "
    "subcontrol-origin: margin;}";

} // namespace

MetaDataListWidget::MetaDataListWidget(QWidget* parent) : QListWidget(parent)
{
    // The items are painted on the viewport, a child widget with its own background, so the list
    // and the viewport both have to give up filling theirs.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QString::fromLatin1(kStyleSheet));
}

QStyleOptionViewItem MetaDataListWidget::viewOptions() const
{
    // Starting from the base class's options keeps the font, palette and icon size; only the two
    // placements differ.
    QStyleOptionViewItem options = QListWidget::viewOptions();
    options.displayAlignment = Qt::AlignRight;
    options.decorationPosition = QStyleOptionViewItem::Right;
    return options;
}
