#pragma once
// A one-column list model over a fixed list of UTF-8 names (marker names).
#include <QAbstractListModel>
#include <QByteArray>

#include <vector>

class QVectorStringModel : public QAbstractListModel
{
public:
    QVectorStringModel(QObject* parent, const std::vector<QByteArray>& strings);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<QByteArray> m_strings;
};
