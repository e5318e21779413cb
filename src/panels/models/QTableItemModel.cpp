/*
 * Holds a table of QVariant cells in memory, optionally with a check box in column 0, and serves
 * it to Qt's views. The owner sets the row count first and then fills the rows with setRow, which
 * reports only the span of columns that changed. User clicks and setCheckState both go through
 * setData, so check states are tested and announced in one place. The same rows can be written out
 * as tab-separated text for the clipboard.
 */
#include "panels/models/QTableItemModel.h"

#include <QBrush>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>

namespace {
const QString kHiddenTitle = QStringLiteral("_hidden_");
}

QTableItemModel::QTableItemModel(QObject* parent, bool checkColumn, uint64_t columnCount)
    : QAbstractTableModel(parent), columnTitles(columnCount), m_checkColumn(checkColumn),
      m_columnCount(columnCount)
{
}

int QTableItemModel::rowCount(const QModelIndex& parent) const
{
    // A table has no children below its cells.
    if (parent.isValid())
        return 0;
    return static_cast<int>(rows.size());
}

int QTableItemModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_columnCount);
}

// Comparing the model turns away indexes that belong to another model, such as a sort proxy placed
// on top, whose row numbers need not match this table's.
bool QTableItemModel::validCell(const QModelIndex& index) const
{
    return index.row() >= 0 && index.column() >= 0 && index.model() == this &&
           static_cast<uint64_t>(index.row()) < rows.size() && index.column() < columnCount();
}

QVariant QTableItemModel::data(const QModelIndex& index, int role) const
{
    if (!validCell(index))
        return QVariant();
    const Row& row = rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        if (static_cast<size_t>(index.column()) < row.cells.size())
            return row.cells[static_cast<size_t>(index.column())];
        return QVariant();
    case Qt::CheckStateRole:
        if (m_checkColumn && index.column() == 0)
            return QVariant(static_cast<int>(row.checkState));
        return QVariant();
    case Qt::BackgroundRole:
        if (m_greyedOut)
            return QBrush(QColor(227, 227, 227, 255));
        return QVariant();
    default:
        return QVariant();
    }
}

bool QTableItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!validCell(index))
        return false;
    Row& row = rows[static_cast<size_t>(index.row())];
    if (m_checkColumn && role == Qt::CheckStateRole) {
        if (index.column() != 0)
            return false;
        const uint32_t state = value.toUInt();
        // An unchanged state returns false and sends no signal, so views and listeners are not
        // disturbed by a repeated value.
        if (state == row.checkState)
            return false;
        row.checkState = state;
        emit dataChanged(index, index, {});
        return true;
    }
    if (role == Qt::EditRole) {
        if (row.cells.size() < m_columnCount)
            row.cells.resize(m_columnCount);
        row.cells[static_cast<size_t>(index.column())] = value;
        return true;
    }
    return false;
}

Qt::ItemFlags QTableItemModel::flags(const QModelIndex& index) const
{
    // The root index carries no item flags, as Qt's models expect.
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    // ItemIsEditable is not added, so views open no editor on a cell even though setData accepts
    // the edit role.
    Qt::ItemFlags result = QAbstractTableModel::flags(index) | Qt::ItemIsEnabled;
    if (m_checkColumn && index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant QTableItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section < 0 || role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    const uint64_t s = static_cast<uint64_t>(section);
    // The section just past the last column has a title of its own: with 4 columns, sections 0 to
    // 3 come from columnTitles and section 4 gives this text.
    if (s == m_columnCount)
        return QStringLiteral("\nIndex");
    if (s < m_columnCount && s < columnTitles.size())
        return columnTitles[s];
    return QVariant();
}

void QTableItemModel::setRowCount(uint64_t count)
{
    if (rows.size() == count)
        return;
    rows.resize(count);
    // Rows added by resize have no cells yet. Existing cells keep their values, and rows with
    // another length are brought to the column count.
    for (Row& row : rows)
        if (row.cells.size() != m_columnCount)
            row.cells.resize(m_columnCount);
}

void QTableItemModel::setRow(uint64_t r, const std::vector<QVariant>& values, uint32_t checkState,
                             bool silent)
{
    if (r >= rows.size())
        return;
    Row& row = rows[r];
    if (row.cells.size() != m_columnCount)
        row.cells.resize(m_columnCount);

    // m_columnCount means that nothing has changed yet. If the values differ in columns 1 and 3 of
    // 5, first and last end as 1 and 3, and one signal covers 1 to 3; a changed check state makes
    // the span start at 0.
    uint64_t first = m_columnCount;
    uint64_t last = m_columnCount;
    if (m_checkColumn && checkState != row.checkState) {
        row.checkState = checkState;
        first = last = 0;
    }
    const QVariant missing;
    for (uint64_t i = 0; i < m_columnCount; ++i) {
        // A short list clears the remaining cells, since each column without a value is compared
        // with and set to an invalid QVariant.
        const QVariant& value = i < values.size() ? values[i] : missing;
        if (row.cells[i] != value) {
            row.cells[i] = value;
            if (first == m_columnCount)
                first = i;
            last = i;
        }
    }
    // With silent set the data still changes, but the caller has to see to it that the views are
    // refreshed.
    if (!silent && first < m_columnCount)
        emit dataChanged(index(static_cast<int>(r), static_cast<int>(first)),
                         index(static_cast<int>(r), static_cast<int>(last)), {});
}

void QTableItemModel::setCheckState(uint64_t row, uint32_t state)
{
    // A row out of range yields an invalid index, which setData rejects; a table without a check
    // column rejects the call as well.
    setData(index(static_cast<int>(row), 0), state, Qt::CheckStateRole);
}

void QTableItemModel::setGreyedOut(bool greyedOut)
{
    if (m_greyedOut == greyedOut)
        return;
    // The grey background applies to every cell, so the views are made to refresh as a whole and
    // not by a range of cells.
    emit layoutAboutToBeChanged();
    m_greyedOut = greyedOut;
    emit layoutChanged();
}

QString QTableItemModel::tabSeparatedText() const
{
    std::vector<uint64_t> shown;
    // Columns titled with the hidden marker are left out of the header and the rows alike; a
    // column without a title is kept and gets an empty pair of quotes.
    for (uint64_t i = 0; i < m_columnCount; ++i)
        if (i >= columnTitles.size() || columnTitles[i] != kHiddenTitle)
            shown.push_back(i);

    QString text;
    for (size_t k = 0; k < shown.size(); ++k) {
        if (k > 0)
            text += QLatin1Char('\t');
        QString title = shown[k] < columnTitles.size() ? columnTitles[shown[k]] : QString();
        // A line break inside a title would split the header line, so "a", break, "b" is written
        // as "a_b".
        title.replace(QLatin1Char('\n'), QLatin1Char('_'));
        text += QLatin1Char('"') + title + QLatin1Char('"');
    }
    text += QLatin1Char('\n');
    for (const Row& row : rows) {
        for (size_t k = 0; k < shown.size(); ++k) {
            if (k > 0)
                text += QLatin1Char('\t');
            // A row with too few cells leaves the field empty but still gets its tabs, so later
            // columns stay aligned with the header.
            if (shown[k] < row.cells.size())
                text += row.cells[shown[k]].toString();
        }
        text += QLatin1Char('\n');
    }
    return text;
}

void QTableItemModel::copyToClipboard() const
{
    QGuiApplication::clipboard()->setText(tabSeparatedText(), QClipboard::Clipboard);
}
