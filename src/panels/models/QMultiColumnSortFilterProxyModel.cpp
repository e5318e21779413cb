/*
 * Decides for each source row whether it is shown, by joining all active conditions with a logical
 * and. The row-wide tests on column 0 come first, then each column's value is held against its
 * bounds and its expression.
 */
#include "panels/models/QMultiColumnSortFilterProxyModel.h"

#include <cmath>

namespace {

bool isNumeric(const QVariant& v)
{
    // Types not listed here, bool among them, are compared as text by variantLess.
    switch (static_cast<QMetaType::Type>(v.userType())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// QVariant's own ordering (deprecated in Qt 5.15): numbers by value, anything else by its text.
bool variantLess(const QVariant& a, const QVariant& b)
{
    // Both sides must be numeric: the numbers 9 and 10 order as expected, but as texts "10" comes
    // before "9".
    if (isNumeric(a) && isNumeric(b))
        return a.toDouble() < b.toDouble();
    return a.toString() < b.toString();
}

} // namespace

QMultiColumnSortFilterProxyModel::QMultiColumnSortFilterProxyModel() : QSortFilterProxyModel() {}

bool QMultiColumnSortFilterProxyModel::filterAcceptsRow(int sourceRow,
                                                        const QModelIndex& sourceParent) const
{
    if (!checkedOnly && !excludeNames && minimumValues.empty() && maximumValues.empty() &&
        regularExpressions.empty())
        return true;
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return true;
    const int n = source->columnCount(sourceParent);

    // A partly checked row is rejected too, and so is one without a check state, which converts to
    // 0.
    if (checkedOnly &&
        source->data(source->index(sourceRow, 0, sourceParent), Qt::CheckStateRole).toInt() !=
            Qt::Checked)
        return false;
    if (excludeNames &&
        excludedNames.contains(
            source->data(source->index(sourceRow, 0, sourceParent)).toString().toUtf8()))
        return false;

    bool accepted = true;
    // A condition on a column the source does not have is never looked up and so rejects nothing.
    for (int i = 0; i < n; ++i) {
        const QVariant v = source->data(source->index(sourceRow, i, sourceParent));
        const auto minimum = minimumValues.find(i);
        if (minimum != minimumValues.end()) {
            // The bound itself is excluded. With a minimum of 2 on an absolute column, -3 counts
            // as 3 and passes, while 2 fails. The upper bound below uses the signed value.
            float x = v.toFloat();
            if (absoluteColumns.count(i))
                x = std::fabs(x);
            accepted = accepted && x > minimum->second.toFloat();
        }
        const auto maximum = maximumValues.find(i);
        if (maximum != maximumValues.end())
            accepted = accepted && variantLess(v, maximum->second);
        const auto expression = regularExpressions.find(i);
        if (expression != regularExpressions.end())
            accepted = accepted && v.toString().contains(expression->second);
    }
    return accepted;
}
