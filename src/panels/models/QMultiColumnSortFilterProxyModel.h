#pragma once
// A sort and filter proxy that combines per-column conditions: checked rows only, names on an
// exclusion list, lower bounds (optionally on absolute values), upper bounds and regular
// expressions. The owner edits the public fields and then calls invalidateFilter(); a condition
// holds while its map entry exists. Sorting is the base class's.
#include <QByteArray>
#include <QRegExp>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QVariant>

#include <cstdint>
#include <map>
#include <set>

class QMultiColumnSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    QMultiColumnSortFilterProxyModel();

    using QSortFilterProxyModel::invalidateFilter;

    bool checkedOnly = false;
    std::map<int32_t, QVariant> minimumValues;
    std::map<int32_t, QVariant> maximumValues;
    std::set<int32_t> absoluteColumns;
    std::map<int32_t, QRegExp> regularExpressions;
    bool excludeNames = false;
    QSet<QByteArray> excludedNames;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
