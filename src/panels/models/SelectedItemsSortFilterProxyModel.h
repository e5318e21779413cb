#pragma once
// The sort and filter proxy of the differential-expression tables: a wildcard gene-name filter, an
// annotation filter on the last source column (which it hides while the filter is empty), a
// negative name filter, the excluded names and an optional set of accepted names. "N/A" cells sort
// before every other value.
#include <QByteArray>
#include <QRegExp>
#include <QSortFilterProxyModel>

#include <unordered_set>

class SelectedItemsSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SelectedItemsSortFilterProxyModel(QObject* parent = nullptr);

    struct ByteArrayHash
    {
        size_t operator()(const QByteArray& b) const { return qHash(b); }
    };
    using NameSet = std::unordered_set<QByteArray, ByteArrayHash>;

    QRegExp nameFilter;
    QRegExp annotationFilter;
    QRegExp negativeFilter;
    bool exclusionOn = false;
    NameSet excludedNames;
    // When not empty, only these names are shown.
    NameSet acceptedNames;

public slots:
    void nameFilterChanged(QString text);
    void annotationFilterChanged(QString text);
    void applyExclusionListChanged(int state);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
