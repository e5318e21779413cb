/*
 * Draws a one-line label elided to its present width, while its minimum size leaves room for both
 * ends of the text.
 */
#include "views/controls/ElidingLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setToolTip(text);
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    const int letters = keptLetters();
    // Seven letters keep 3 at each end, and the ellipsis makes 7 again, so shortening gains
    // nothing.
    if (text().size() <= 2 * letters + 1)
        return whole;
    const QString kept = text().left(letters) + QChar(0x2026) + text().right(letters);
    const QMargins margins = contentsMargins();
    const int width =
        fontMetrics().horizontalAdvance(kept) + margins.left() + margins.right() + 2 * margin() + 1;
    return QSize(std::min(width, whole.width()), whole.height());
}

// A third rounded up, but at least 3: ten letters keep 4.
int ElidingLabel::keptLetters() const
{
    return std::max(3, (int(text().size()) + 2) / 3);
}

QString ElidingLabel::shownText() const
{
    const int room = contentsRect().width() - 2 * margin();
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(room, 0));
}

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}
