#pragma once
// How the points of one map divide over the loaded files (samples), and how global selection 1
// divides over them: counts and three percentages per sample, with a CSV export.
#include <QString>
#include <QWidget>

#include <vector>

class QGridLayout;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class WQM_DerivedDataPoints;

class UI_SampleStatisticsWidget : public QWidget
{
    Q_OBJECT

public:
    UI_SampleStatisticsWidget();

    // Refreshes the counts and percentages from the point set and global selection 1.
    void updateStatistics();
    // The CSV text of the table in its current row order.
    QString csvText() const;

    QGridLayout* layout = nullptr;
    // The map's points; set by the map widget. Not owned.
    WQM_DerivedDataPoints* pointSet = nullptr;
    QTableWidget* table = nullptr;
    // Per loaded file its seven cells, so updates do not depend on the table's sort order.
    std::vector<std::vector<QTableWidgetItem*>> items;
    QPushButton* saveButton = nullptr;

public slots:
    void saveClicked();

private:
    void initUI();
};
