#pragma once
// A row of controls that wraps when its width runs out. Controls are added in groups that always
// share a row (a label with its slider, say). While every group fits, the row is laid out as a
// box layout would: each control at its preferred width, extra width to the controls that expand
// (on the first row only). Short of that the controls give up width down to the minimum they
// need, then eliding labels (ElidingLabel) shorten their texts; only when the groups' minimum
// widths do not fit does a group move to a new row. The height the rows need for a width is the
// layout's height for that width.
#include <QLayout>
#include <QList>

#include <initializer_list>
#include <vector>

class WrappingRowLayout : public QLayout
{
    Q_OBJECT

public:
    explicit WrappingRowLayout(QWidget* parent = nullptr);
    ~WrappingRowLayout() override;

    // The widgets stay together on one row. `alignment` places them vertically in their row
    // (centred by default).
    void addGroup(std::initializer_list<QWidget*> widgets, Qt::Alignment alignment = {});
    // A group laid out by a layout of its own (a column of controls, a grid).
    void addLayoutGroup(QLayout* layout, Qt::Alignment alignment = {});
    void setVerticalSpacing(int spacing) { m_verticalSpacing = spacing; }
    // Puts `to` where `from` is, in the same group and with the same alignment; `from` stays a
    // child of the layout's widget. False when `from` is not in this layout itself.
    bool replaceGroupWidget(QWidget* from, QWidget* to);

    // Each item added this way is a group of its own.
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Placed
    {
        QLayoutItem* item;
        QRect geometry;
    };
    // spacing(), else the style's horizontal layout spacing; the vertical gap defaults to it.
    int horizontalGap() const;
    int verticalGap() const;
    // Lays the visible items out in `area`; returns the height used.
    int arrange(const QRect& area, std::vector<Placed>* placed) const;

    QList<QLayoutItem*> m_items;
    // Group number of every item, in item order.
    std::vector<int> m_groups;
    int m_nextGroup = 0;
    int m_verticalSpacing = -1;
};
