#pragma once
// Median, mean and standard deviation of every marker over the global selection "Selection",
// refreshed on request or automatically, and saved as CSV.
#include <QWidget>

class QCheckBox;
class QPushButton;
class QTableWidget;

class UI_SelectionStatisticsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UI_SelectionStatisticsWidget(QWidget* parent = nullptr);

    // Unless forced, only while auto refresh is on.
    void updateStatistics(bool forced);
    QString csvText() const;

    QTableWidget* table = nullptr;
    QPushButton* refreshButton = nullptr;
    QCheckBox* autoRefreshBox = nullptr;

public slots:
    void saveClicked();
    void refreshClicked();
    void autoRefreshClicked();
};
