#include "views/controls/WrappingRowLayout.h"

#include "views/controls/ElidingLabel.h"

#include <QApplication>
#include <QStyle>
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
int shrink(const std::vector<Entry>& row, std::vector<int>& widths, int deficit, Select select)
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

// The items that show, in item order, with the widths they ask for.
std::vector<Entry> visibleEntries(const QList<QLayoutItem*>& items, const std::vector<int>& groups)
{
    std::vector<Entry> entries;
    for (int i = 0; i < items.size(); ++i) {
        QLayoutItem* item = items[i];
        if (item->isEmpty())
            continue;
        const int minimum = item->minimumSize().width();
        entries.push_back({item, groups[size_t(i)], minimum,
                           std::max(minimum, item->sizeHint().width()),
                           qobject_cast<ElidingLabel*>(item->widget()) != nullptr,
                           (item->expandingDirections() & Qt::Horizontal) != 0});
    }
    return entries;
}

// The rows as [begin, end) ranges of `entries`, by the groups' minimum widths: a group moves on
// only when its minimum does not fit beside the row's.
std::vector<std::pair<size_t, size_t>> breakRows(const std::vector<Entry>& entries, int width,
                                                 int gap)
{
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
        if (begin > rowBegin && rowMinimum + gap + groupMinimum > width) {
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
    return rows;
}

// Hands `extra` to the expanding entries in equal shares, the first `extra % count` of them one
// pixel more, so that the row ends exactly at its width; a control stops at its maximum.
void spread(const std::vector<Entry>& row, std::vector<int>& widths, int extra)
{
    const int expanding =
        int(std::count_if(row.begin(), row.end(), [](const Entry& e) { return e.expands; }));
    int rank = 0;
    for (size_t i = 0; i < row.size() && expanding > 0; ++i)
        if (row[i].expands)
            widths[i] += extra / expanding + (rank++ < extra % expanding ? 1 : 0);
    for (size_t i = 0; i < row.size(); ++i)
        widths[i] = std::min(widths[i], row[i].item->maximumSize().width());
}

// The entries' widths in a row whose gaps leave `available` pixels.
std::vector<int> rowWidths(const std::vector<Entry>& row, int available, bool firstRow)
{
    std::vector<int> widths;
    int preferred = 0;
    for (const Entry& entry : row) {
        widths.push_back(entry.preferred);
        preferred += entry.preferred;
    }
    if (available >= preferred) {
        // Only the first row spreads over the width: a control that wrapped keeps its preferred
        // width instead of stretching alone across the row.
        spread(row, widths, firstRow ? available - preferred : 0);
    } else {
        // The other controls give what they can spare above their minimum, as a box layout
        // would; the eliding labels give the rest.
        const int deficit =
            shrink(row, widths, preferred - available, [](const Entry& e) { return !e.elides; });
        shrink(row, widths, deficit, [](const Entry& e) { return e.elides; });
    }
    return widths;
}

// The height each entry needs at its width.
std::vector<int> rowHeights(const std::vector<Entry>& row, const std::vector<int>& widths)
{
    std::vector<int> heights;
    for (size_t i = 0; i < row.size(); ++i) {
        QLayoutItem* item = row[i].item;
        const int wanted =
            item->hasHeightForWidth() ? item->heightForWidth(widths[i]) : item->sizeHint().height();
        heights.push_back(std::max(wanted, item->minimumSize().height()));
    }
    return heights;
}

// The entries side by side from `topLeft`, each placed in the row's height by its alignment.
std::vector<QRect> rowGeometries(const std::vector<Entry>& row, const std::vector<int>& widths,
                                 const std::vector<int>& heights, QPoint topLeft, int rowHeight,
                                 int gap)
{
    std::vector<QRect> geometries;
    const int y = topLeft.y();
    int x = topLeft.x();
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
        geometries.emplace_back(x, top, widths[i], height);
        x += widths[i] + gap;
    }
    return geometries;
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
    if (gap >= 0)
        return gap;
    // No spacing set and none from a parent layout: the style's, as a box layout takes it.
    const QWidget* widget = parentWidget();
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const int metric = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
    if (metric >= 0)
        return metric;
    // A style that spaces controls by their kind answers for two plain controls.
    return std::max(style->layoutSpacing(QSizePolicy::DefaultType, QSizePolicy::DefaultType,
                                         Qt::Horizontal, nullptr, widget),
                    0);
}

int WrappingRowLayout::verticalGap() const
{
    return m_verticalSpacing >= 0 ? m_verticalSpacing : horizontalGap();
}

int WrappingRowLayout::arrange(const QRect& area, std::vector<Placed>* placed) const
{
    const int gap = horizontalGap();
    const std::vector<Entry> entries = visibleEntries(m_items, m_groups);
    const std::vector<std::pair<size_t, size_t>> rows = breakRows(entries, area.width(), gap);
    int y = area.y();
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<Entry> row(entries.begin() + long(rows[r].first),
                                     entries.begin() + long(rows[r].second));
        const std::vector<int> widths =
            rowWidths(row, area.width() - gap * int(row.size() - 1), r == 0);
        const std::vector<int> heights = rowHeights(row, widths);
        const int rowHeight = std::max(0, *std::max_element(heights.begin(), heights.end()));
        if (placed) {
            const std::vector<QRect> geometries =
                rowGeometries(row, widths, heights, QPoint(area.x(), y), rowHeight, gap);
            for (size_t i = 0; i < row.size(); ++i)
                placed->push_back({row[i].item, geometries[i]});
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
