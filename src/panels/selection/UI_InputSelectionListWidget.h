#pragma once
// The points of a point selection as a checkable list, searchable by name, from which the checked
// points become a new point selection.
#include <QSortFilterProxyModel>
#include <QWidget>

class QLabel;
class QListView;
class QStandardItemModel;
class WQM_DerivedDataPoints;

class UI_InputSelectionListWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UI_InputSelectionListWidget(QWidget* parent = nullptr);

    // Lists the points of `selection` (not owned), one item per point named after its cell.
    void setSelection(WQM_DerivedDataPoints* selection);
    void updateCountLabel();

    QListView* listView = nullptr;
    QStandardItemModel* model = nullptr;
    QSortFilterProxyModel proxy;
    WQM_DerivedDataPoints* listed = nullptr;
    QLabel* countLabel = nullptr;

public slots:
    void switchListViewMode();
    void searchFieldChanged(QString text);
    void selectAllClicked();
    void inverseClicked();
    void createNewSelection();
    void checkboxClicked(QModelIndex modelIndex);
};
