/*
 * Decides which rows and columns of a source table are shown and how they sort. Qt calls the three
 * overrides, which read the public filter fields; the slots set a field and then call invalidate()
 * so that Qt asks again. The name sets and the negative filter have no slot here, so code that
 * assigns them directly must call invalidate() itself for the view to follow.
 */
#include "panels/models/SelectedItemsSortFilterProxyModel.h"

namespace {

const QString kNotAvailable = QStringLiteral("N/A");

bool isNotAvailable(const QVariant& v)
{
    return v.userType() == QMetaType::QString && v.toString() == kNotAvailable;
}

QRegExp wildcard(const QString& text)
{
    // Used with contains(), so the pattern need not cover the whole name: "cd4" finds both "CD4"
    // and "xCD40".
    return QRegExp(text, Qt::CaseInsensitive, QRegExp::Wildcard);
}

} // namespace

SelectedItemsSortFilterProxyModel::SelectedItemsSortFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool SelectedItemsSortFilterProxyModel::filterAcceptsRow(int sourceRow,
                                                         const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return true;
    const QString name = source->data(source->index(sourceRow, 0, sourceParent)).toString();
    // This runs for every source row, so the UTF-8 conversion is skipped unless a name set is
    // going to be searched.
    const bool needBytes = exclusionOn || !acceptedNames.empty();
    const QByteArray bytes = needBytes ? name.toUtf8() : QByteArray();
    if (exclusionOn && excludedNames.count(bytes))
        return false;
    if (!acceptedNames.empty() && !acceptedNames.count(bytes))
        return false;
    if (!nameFilter.isEmpty() && !name.contains(nameFilter))
        return false;
    if (!annotationFilter.isEmpty()) {
        const int last = source->columnCount(sourceParent) - 1;
        const QString annotation =
            source->data(source->index(sourceRow, last, sourceParent)).toString();
        if (!annotation.contains(annotationFilter))
            return false;
    }
    if (!negativeFilter.isEmpty() && name.contains(negativeFilter))
        return false;
    return true;
}

bool SelectedItemsSortFilterProxyModel::filterAcceptsColumn(int sourceColumn,
                                                            const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return true;
    if (sourceColumn == source->columnCount(sourceParent) - 1)
        return annotationFilter.isEmpty();
    return true;
}

bool SelectedItemsSortFilterProxyModel::lessThan(const QModelIndex& left,
                                                 const QModelIndex& right) const
{
    const bool leftNa = isNotAvailable(left.data());
    const bool rightNa = isNotAvailable(right.data());
    // Two "N/A" cells count as equal, which keeps the order strict as sorting requires. In
    // descending order they come last.
    if (leftNa || rightNa)
        return leftNa && !rightNa;
    return QSortFilterProxyModel::lessThan(left, right);
}

void SelectedItemsSortFilterProxyModel::nameFilterChanged(QString text)
{
    nameFilter = wildcard(text);
    invalidate();
}

void SelectedItemsSortFilterProxyModel::annotationFilterChanged(QString text)
{
    annotationFilter = wildcard(text);
    // Runs filterAcceptsColumn again too, so the last column appears or vanishes with the filter
    // text.
    invalidate();
}

void SelectedItemsSortFilterProxyModel::applyExclusionListChanged(int state)
{
    // A partially checked box counts as off.
    const bool on = state == Qt::Checked;
    if (on == exclusionOn)
        return;
    exclusionOn = on;
    invalidate();
}
