/*
 * Serves its own copy of a list of byte strings to Qt views, one row per string, decoding the
 * UTF-8 on each read.
 */
#include "panels/models/QVectorStringModel.h"

#include <QString>

QVectorStringModel::QVectorStringModel(QObject* parent, const std::vector<QByteArray>& strings)
    : QAbstractListModel(parent), m_strings(strings)
{
}

int QVectorStringModel::rowCount(const QModelIndex& parent) const
{
    // List items have no children; otherwise a tree view would find the whole list again below
    // every row.
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_strings.size());
}

QVariant QVectorStringModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || index.column() != 0 || index.row() < 0 ||
        static_cast<size_t>(index.row()) >= m_strings.size())
        return QVariant();
    return QString::fromUtf8(m_strings[static_cast<size_t>(index.row())]);
}
