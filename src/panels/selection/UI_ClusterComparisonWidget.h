#pragma once
// Compares two clusters of one cluster data set marker by marker: their means, the difference of
// the means and the difference of the shares of non-zero values.
#include <QWidget>

class QComboBox;
class QTableItemModel;
class QTableView;
class WQM_DerivedDataClusters;

class UI_ClusterComparisonWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UI_ClusterComparisonWidget(QWidget* parent = nullptr);

    QComboBox* dataCombo = nullptr;
    QComboBox* clusterA = nullptr;
    QComboBox* clusterB = nullptr;
    QTableItemModel* tableModel = nullptr;
    QTableView* tableView = nullptr;
    WQM_DerivedDataClusters* current = nullptr;

public slots:
    void dataRefreshed(void* data);

private slots:
    void selectData(QString text);
    void clusterSelectionChanged(int index);

private:
    void fillTable();
};
