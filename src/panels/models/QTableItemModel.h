#pragma once
// A fixed-width table of QVariant cells with column titles, an optional check box in column 0, a
// grey "out of date" look and a tab-separated copy to the clipboard. Owners size it once inside a
// model reset and then update rows in place, so views keep their selection and scroll position.
#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

class QTableItemModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Row
    {
        std::vector<QVariant> cells;
        uint32_t checkState = 0; // a Qt::CheckState value
    };

    QTableItemModel(QObject* parent, bool checkColumn, uint64_t columnCount);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Emits nothing: the owner brackets it with beginResetModel() and endResetModel(). Rows that
    // survive keep their cells and check state.
    void setRowCount(uint64_t count);
    // Replaces the cells that differ (and the check state, with a check column) and, unless
    // silent, emits one dataChanged over the changed span of the row. Missing values count as
    // invalid cells; a row outside the table is ignored.
    void setRow(uint64_t row, const std::vector<QVariant>& values, uint32_t checkState,
                bool silent);
    void setCheckState(uint64_t row, uint32_t state);
    void setGreyedOut(bool greyedOut);
    bool greyedOut() const { return m_greyedOut; }
    bool hasCheckColumn() const { return m_checkColumn; }

    // The whole table, in the model's own row order, as tab-separated text: a header line of the
    // quoted titles (line feeds as "_") and one line per row; columns titled "_hidden_" are left
    // out.
    QString tabSeparatedText() const;
    void copyToClipboard() const;

    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endResetModel;

    std::vector<Row> rows;
    // One per column; owners assign them directly after construction.
    std::vector<QString> columnTitles;

private:
    bool validCell(const QModelIndex& index) const;

    bool m_checkColumn;
    uint64_t m_columnCount;
    bool m_greyedOut = false;
};
