#include "views/controls/WrappingRowLayout.h"

#include "views/controls/ElidingLabel.h"

#include <QWidget>

#include <algorithm>

namespace {

struct Entry
{
    QLayoutItem* item;
    int group;
    int minimum;
    int preferred;
    bool elides;
    bool expands;
};

// Takes up to `deficit` from the entries that `select` picks, in proportion to the room each has
// above its minimum; returns what is still missing.
template <class Select>
int shrink(std::vector<Entry>& row, std::vector<int>& widths, int deficit, Select select)
{
    long long room = 0;
    for (size_t i = 0; i < row.size(); ++i)
        if (select(row[i]))
            room += widths[i] - row[i].minimum;
    if (room <= 0 || deficit <= 0)
        return deficit;
    const long long taken = std::min<long long>(deficit, room);
    long long given = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        if (!select(row[i]))
            continue;
        const long long share = (widths[i] - row[i].minimum) * taken / room;
        widths[i] -= int(share);
        given += share;
    }
    // The rounding remainder, one pixel at a time.
    for (size_t i = 0; i < row.size() && given < taken; ++i)
        if (select(row[i]) && widths[i] > row[i].minimum) {
            --widths[i];
            ++given;
        }
    return deficit - int(taken);
}

} // namespace

WrappingRowLayout::WrappingRowLayout(QWidget* parent) : QLayout(parent) {}

WrappingRowLayout::~WrappingRowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrappingRowLayout::addGroup(std::initializer_list<QWidget*> widgets, Qt::Alignment alignment)
{
    const int group = m_nextGroup++;
    for (QWidget* widget : widgets) {
        addChildWidget(widget);
        auto* item = new QWidgetItem(widget);
        item->setAlignment(alignment);
        m_items.append(item);
        m_groups.push_back(group);
    }
    invalidate();
}

void WrappingRowLayout::addLayoutGroup(QLayout* layout, Qt::Alignment alignment)
{
    addChildLayout(layout);
    layout->setAlignment(alignment);
    m_items.append(layout);
    m_groups.push_back(m_nextGroup++);
    invalidate();
}

bool WrappingRowLayout::replaceGroupWidget(QWidget* from, QWidget* to)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->widget() != from)
            continue;
        addChildWidget(to);
        auto* item = new QWidgetItem(to);
        item->setAlignment(m_items[i]->alignment());
        delete m_items[i];
        m_items[i] = item;
        invalidate();
        return true;
    }
    return false;
}

void WrappingRowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    m_groups.push_back(m_nextGroup++);
    invalidate();
}

int WrappingRowLayout::count() const
{
    return m_items.size();
}

QLayoutItem* WrappingRowLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem* WrappingRowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    m_groups.erase(m_groups.begin() + index);
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations WrappingRowLayout::expandingDirections() const
{
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty() && (item->expandingDirections() & Qt::Horizontal))
            return Qt::Horizontal;
    return {};
}

int WrappingRowLayout::horizontalGap() const
{
    const int gap = spacing();
    return gap >= 0 ? gap : 6;
}

int WrappingRowLayout::verticalGap() const
{
    return m_verticalSpacing >= 0 ? m_verticalSpacing : horizontalGap();
}

int WrappingRowLayout::arrange(const QRect& area, std::vector<Placed>* placed) const
{
    const int gap = horizontalGap();
    std::vector<Entry> entries;
    for (int i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items[i];
        if (item->isEmpty())
            continue;
        const int minimum = item->minimumSize().width();
        entries.push_back({item, m_groups[size_t(i)], minimum,
                           std::max(minimum, item->sizeHint().width()),
                           qobject_cast<ElidingLabel*>(item->widget()) != nullptr,
                           (item->expandingDirections() & Qt::Horizontal) != 0});
    }

    // Rows by the groups' minimum widths: a group moves on only when its minimum does not fit.
    std::vector<std::pair<size_t, size_t>> rows;
    size_t rowBegin = 0;
    int rowMinimum = 0;
    for (size_t begin = 0; begin < entries.size();) {
        size_t end = begin;
        int groupMinimum = 0;
        while (end < entries.size() && entries[end].group == entries[begin].group) {
            groupMinimum += entries[end].minimum + (end > begin ? gap : 0);
            ++end;
        }
        if (begin > rowBegin && rowMinimum + gap + groupMinimum > area.width()) {
            rows.emplace_back(rowBegin, begin);
            rowBegin = begin;
            rowMinimum = groupMinimum;
        } else {
            rowMinimum += (begin > rowBegin ? gap : 0) + groupMinimum;
        }
        begin = end;
    }
    if (rowBegin < entries.size())
        rows.emplace_back(rowBegin, entries.size());

    int y = area.y();
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<Entry> row(entries.begin() + long(rows[r].first),
                               entries.begin() + long(rows[r].second));
        const int available = area.width() - gap * int(row.size() - 1);
        std::vector<int> widths;
        int preferred = 0;
        for (const Entry& entry : row) {
            widths.push_back(entry.preferred);
            preferred += entry.preferred;
        }
        if (available >= preferred) {
            // Only the first row spreads over the width: a control that wrapped keeps its
            // preferred width instead of stretching alone across the row.
            const int expanding =
                r > 0 ? 0 : int(std::count_if(row.begin(), row.end(), [](const Entry& e) {
                    return e.expands;
                }));
            const int extra = available - preferred;
            for (size_t i = 0; i < row.size() && expanding > 0; ++i)
                if (row[i].expands)
                    widths[i] += extra / expanding + (int(i) < extra % expanding ? 1 : 0);
            for (size_t i = 0; i < row.size(); ++i)
                widths[i] = std::min(widths[i], row[i].item->maximumSize().width());
        } else {
            int deficit = preferred - available;
            // The other controls give what they can spare above their minimum, as a box layout
            // would; the eliding labels give the rest.
            deficit = shrink(row, widths, deficit, [](const Entry& e) { return !e.elides; });
            shrink(row, widths, deficit, [](const Entry& e) { return e.elides; });
        }

        std::vector<int> heights;
        int rowHeight = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            QLayoutItem* item = row[i].item;
            const int wanted = item->hasHeightForWidth() ? item->heightForWidth(widths[i])
                                                         : item->sizeHint().height();
            heights.push_back(std::max(wanted, item->minimumSize().height()));
            rowHeight = std::max(rowHeight, heights.back());
        }
        if (placed) {
            int x = area.x();
            for (size_t i = 0; i < row.size(); ++i) {
                QLayoutItem* item = row[i].item;
                const Qt::Alignment vertical = item->alignment() & Qt::AlignVertical_Mask;
                int height = heights[i];
                int top = y + (rowHeight - height) / 2;
                if (vertical & Qt::AlignTop) {
                    top = y;
                } else if (vertical & Qt::AlignBottom) {
                    top = y + rowHeight - height;
                } else if (!vertical) {
                    // As a grid cell does: the control takes the row's height where it may.
                    height = std::min(rowHeight, std::max(height, item->maximumSize().height()));
                    top = y + (rowHeight - height) / 2;
                }
                placed->push_back({item, QRect(x, top, widths[i], height)});
                x += widths[i] + gap;
            }
        }
        y += rowHeight + (r + 1 < rows.size() ? verticalGap() : 0);
    }
    return y - area.y();
}

int WrappingRowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return arrange(QRect(0, 0, width - margins.left() - margins.right(), 0), nullptr) +
           margins.top() + margins.bottom();
}

QSize WrappingRowLayout::minimumSize() const
{
    const int gap = horizontalGap();
    int width = 0, height = 0, groupWidth = 0, group = -1;
    for (int i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items[i];
        if (item->isEmpty())
            continue;
        const QSize minimum = item->minimumSize();
        if (m_groups[size_t(i)] != group) {
            group = m_groups[size_t(i)];
            groupWidth = 0;
        } else {
            groupWidth += gap;
        }
        groupWidth += minimum.width();
        width = std::max(width, groupWidth);
        height = std::max(height, minimum.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

QSize WrappingRowLayout::sizeHint() const
{
    const int gap = horizontalGap();
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint().expandedTo(item->minimumSize());
        width += hint.width() + (shown++ > 0 ? gap : 0);
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

void WrappingRowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    std::vector<Placed> placed;
    arrange(contentsRect(), &placed);
    for (const Placed& p : placed)
        p.item->setGeometry(p.geometry);
}
