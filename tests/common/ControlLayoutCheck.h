#pragma once
// What a user would find wrong with a row of controls: one that does not show, reaches outside
// the area that shows it, is squeezed below its minimum size, or lies over another control.
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace layoutcheck {

// The controls inside `container` that a user sees and uses: buttons, combo boxes, sliders,
// labels with text and the web controls, each counted once (a control inside a control, such as
// the line edit of an editable combo, is part of it). Widgets hidden on purpose are left out.
std::vector<QWidget*> controlsOf(QWidget* container);

// One line per problem with `controls`, empty when there is none. `visibleArea` is the part of
// `container` that shows, in its coordinates (a panel partly below its map shows only its top).
QStringList problems(QWidget* container, const std::vector<QWidget*>& controls,
                     const QRect& visibleArea);

// A point of `container` on its background: over none of `controls` and inside `visibleArea`;
// a null point when there is none.
QPoint backgroundPoint(QWidget* container, const std::vector<QWidget*>& controls,
                       const QRect& visibleArea);

} // namespace layoutcheck
