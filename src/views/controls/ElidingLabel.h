#pragma once
// A one-line label that gives up width before its neighbours do: its preferred width fits the
// whole text, its minimum only the text's first and last letters around an ellipsis (the ends
// tell "Point Size" from "Point Opacity"). Squeezed below the whole text it shows the text elided
// in the middle and offers the whole text as its tool tip. text() stays the whole text.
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
    static constexpr int keptLetters = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
};
