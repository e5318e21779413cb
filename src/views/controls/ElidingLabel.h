#pragma once
// A one-line label that can give up some width: its preferred width fits the whole text, its
// minimum the text's first and last letters around an ellipsis, a third of the text at each end
// (enough to read it, and the ends tell "Point Size" from "Point Opacity"). Squeezed below the
// whole text it shows the text elided in the middle and offers the whole text as its tool tip.
// text() stays the whole text.
#include <QLabel>

class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as drawn at the label's current width.
    QString shownText() const;

    // Letters at each end of the text that the minimum width keeps visible.
    int keptLetters() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
