#pragma once
// Fills a global selection with the points of a data set that satisfy a list of
// marker-threshold conditions.
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QTableWidget;
class QVectorStringModel;

class UI_SelectionQueryWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UI_SelectionQueryWidget(QWidget* parent = nullptr);

    QComboBox* dataCombo = nullptr;
    QComboBox* targetCombo = nullptr;
    QTableWidget* conditions = nullptr;
    QPushButton* removeButton = nullptr;
    QLabel* statusLabel = nullptr;
    bool autoApply = false;
    QVectorStringModel* markerModel = nullptr;
    QStringList comparisons;

public slots:
    void refreshDataSelectionComboBox();
    void AddCondition();
    void RemoveCondition();
    void ApplyConditions();
    void AutoApplyConditions();
    void ConditionSelectionChanged();
    void AutoUpdateChanged(int state);
    void showEvent(QShowEvent* event) override;
};
