/*
 * Checks the layout of a widget's controls for tests: which controls it has, what is wrong with
 * their placement, and where a free spot lies between them. The list from controlsOf() is meant to
 * be passed on to problems() and backgroundPoint(). Rectangles are compared in the container's
 * coordinates, so the visible area must be given in those too. No state is kept between calls, and
 * the controls are borrowed pointers that must outlive the list's use.
 */
#include "ControlLayoutCheck.h"

#include "views/web/UI_DualSliderWidget.h"
#include "views/web/UI_MaterialCheckBoxWidget.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace layoutcheck {

namespace {

bool isControl(QWidget* widget)
{
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
        qobject_cast<QAbstractSlider*>(widget) || qobject_cast<UI_DualSliderWidget*>(widget) ||
        qobject_cast<UI_MaterialCheckBoxWidget*>(widget))
        return true;
    // A label counts only if it has text; blank ones used as spacers or picture holders are left
    // out.
    auto* label = qobject_cast<QLabel*>(widget);
    return label && !label->text().trimmed().isEmpty();
}

QString nameOf(QWidget* widget)
{
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    else if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        text = combo->currentText();
    else if (auto* box = qobject_cast<UI_MaterialCheckBoxWidget*>(widget))
        text = box->label()->text().trimmed();
    // Sliders have no text to show, so they appear as their class name with empty quotes.
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(widget->metaObject()->className()), text);
}

// The size below which the widget's layout would have squeezed it.
QSize minimumOf(QWidget* widget)
{
    // A policy with the shrink flag, such as Preferred, lets a layout go down to the minimum hint;
    // without it, as with Fixed or Minimum, the size hint is the floor. A hint of -1, meaning
    // none, makes the later size check pass.
    const QSize hint = widget->minimumSizeHint();
    const QSizePolicy policy = widget->sizePolicy();
    int width = policy.horizontalPolicy() & QSizePolicy::ShrinkFlag ? hint.width()
                                                                    : widget->sizeHint().width();
    int height = policy.verticalPolicy() & QSizePolicy::ShrinkFlag ? hint.height()
                                                                   : widget->sizeHint().height();
    // An explicit minimum replaces the hint even when it is smaller, as it does in Qt's layouts.
    if (widget->minimumWidth() > 0)
        width = widget->minimumWidth();
    if (widget->minimumHeight() > 0)
        height = widget->minimumHeight();
    // A maximum caps the result: a hint of 80 with a maximum width of 24 demands only 24.
    return QSize(std::min(width, widget->maximumWidth()),
                 std::min(height, widget->maximumHeight()));
}

// mapTo() requires the container to be an ancestor of the widget.
QRect rectIn(QWidget* container, QWidget* widget)
{
    return QRect(widget->mapTo(container, QPoint(0, 0)), widget->size());
}

} // namespace

std::vector<QWidget*> controlsOf(QWidget* container)
{
    std::vector<QWidget*> controls;
    for (QWidget* widget : container->findChildren<QWidget*>()) {
        // Visibility is judged relative to the container, so controls can be collected before the
        // container itself is shown. Those hidden explicitly are left out.
        if (!isControl(widget) || !widget->isVisibleTo(container))
            continue;
        bool inControl = false;
        // Parts of a compound control, such as the label inside a material check box, are dropped.
        // Otherwise each would be reported as overlapping the control that holds it.
        for (QWidget* up = widget->parentWidget(); up && up != container; up = up->parentWidget())
            inControl = inControl || isControl(up);
        if (!inControl)
            controls.push_back(widget);
    }
    return controls;
}

// Returns one sentence per problem and an empty list if the layout holds. One control can add
// several, since the checks do not exclude each other.
QStringList problems(QWidget* container, const std::vector<QWidget*>& controls,
                     const QRect& visibleArea)
{
    QStringList found;
    for (size_t i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        const QRect rect = rectIn(container, control);
        // Stricter than the test in controlsOf(): this one also fails while the container or its
        // window is hidden.
        if (!control->isVisible())
            found << nameOf(control) + QStringLiteral(" does not show");
        if (!visibleArea.contains(rect))
            found << nameOf(control) + QStringLiteral(" at (%1, %2, %3 x %4) reaches outside "
                                                      "(%5, %6, %7 x %8)")
                                           .arg(rect.x())
                                           .arg(rect.y())
                                           .arg(rect.width())
                                           .arg(rect.height())
                                           .arg(visibleArea.x())
                                           .arg(visibleArea.y())
                                           .arg(visibleArea.width())
                                           .arg(visibleArea.height());
        const QSize minimum = minimumOf(control);
        if (control->width() < minimum.width() || control->height() < minimum.height())
            found << nameOf(control) + QStringLiteral(" is %1 x %2, below its minimum %3 x %4")
                                           .arg(control->width())
                                           .arg(control->height())
                                           .arg(minimum.width())
                                           .arg(minimum.height());
        // Starting at i + 1 names each pair once and keeps a control from meeting itself.
        // Rectangles that only touch, such as x 0 to 9 and x 10 to 19, do not intersect.
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (rect.intersects(rectIn(container, controls[j])))
                found << nameOf(control) + QStringLiteral(" overlaps ") + nameOf(controls[j]);
    }
    return found;
}

// Searches from the bottom row upwards and from left to right in steps of 3 pixels. For an area of
// 100 x 50 at the origin the first point tried is (2, 47), as bottom() is 49.
QPoint backgroundPoint(QWidget* container, const std::vector<QWidget*>& controls,
                       const QRect& visibleArea)
{
    for (int y = visibleArea.bottom() - 2; y > visibleArea.top(); y -= 3)
        for (int x = visibleArea.left() + 2; x < visibleArea.right(); x += 3) {
            const QPoint point(x, y);
            bool free = true;
            // Each control is widened by 2 pixels on every side, so the point keeps a small
            // distance from its edge.
            for (QWidget* control : controls)
                free = free && !rectIn(container, control).adjusted(-2, -2, 2, 2).contains(point);
            if (free)
                return point;
        }
    // A null point means no free spot was found. In an area whose top is not negative, a found
    // point has y above 0 and cannot be mistaken for it.
    return QPoint();
}

} // namespace layoutcheck
