#pragma once
// The marker chooser of the analysis settings panels: a sortable table of every dimension with a
// check box, its annotation and, on request, statistics of the whole data set ("Global") against
// the analysis's input selection ("Local"); name and annotation searches, filters, a threshold
// slider, marker selection files and a count line. Every change of the choice reaches the bound
// analysis and the process-wide default marker choice at once.
#include "panels/markers/UI_MarkerSelectionBaseWidget.h"
#include "panels/models/QMultiColumnSortFilterProxyModel.h"

#include <QByteArray>
#include <QModelIndex>
#include <QPoint>
#include <QSet>
#include <QString>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableItemModel;
class QTableView;
class UI_ExpanderWidget;
class UI_MarkerSelectionFilteringWidget;

class UI_MarkerSelectionListWidget : public UI_MarkerSelectionBaseWidget
{
    Q_OBJECT

public:
    UI_MarkerSelectionListWidget(QWidget* parent, int32_t columnSpan);

    void rebuild(bool showSample) override;
    void showOnlySelected() override;
    void setSelection(std::vector<int32_t> dimensions) override;
    void setExclusionList(const QSet<QByteArray>& names);
    QString countText() const;

    QGridLayout* layout = nullptr;
    QTableView* tableView = nullptr;
    QTableItemModel* tableModel = nullptr;
    QMultiColumnSortFilterProxyModel proxy;
    UI_ExpanderWidget* filterSection = nullptr;
    UI_MarkerSelectionFilteringWidget* filteringWidget = nullptr;
    QLineEdit* nameSearchField = nullptr;
    QLineEdit* annotationSearchField = nullptr;
    QCheckBox* sampleBox = nullptr;
    QPushButton* nonVisibleButton = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* saveButton = nullptr;
    QLabel* countLabel = nullptr;
    QCheckBox* onlyChosenBox = nullptr;
    QCheckBox* exclusionBox = nullptr;
    QCheckBox* statisticsBox = nullptr;
    QCheckBox* zeroBox = nullptr;
    std::vector<double> thresholdSteps;
    QSlider* thresholdSlider = nullptr;
    bool useStatistics = false;
    bool vstStatistics = false;
    bool ignoreZeros = true;
    int32_t columnSpan = 2;
    // Which of the header's names the table lists; the names button switches between them.
    enum NameKind : int32_t { LongNames = 0, ShortNames = 1 };
    int32_t nameKind = LongNames;

public slots:
    void filter1Changed(QString text);
    void filter2Changed(QString text);
    void filter3Changed(QString text);
    void filter4Changed(QString text);
    void filter5Changed(QString text);
    void filter6Changed(QString text);
    void filter1AbsChanged(int state);
    void filter2AbsChanged(int state);
    void filter3AbsChanged(int state);
    void filter4AbsChanged(int state);
    void filter5AbsChanged(int state);
    void filter6AbsChanged(int state);
    void filterSelectedChanged(int state);
    void applyExclusionListChanged(int state);
    void stdevThresholdSliderChanged(int value);
    void ZeroFilteringChanged(int state);
    void ShowStatisticsChanged(int state);
    void VSTStatisticsChanged(int state);
    void searchFieldChanged(QString text);
    void annotationFieldChanged(QString text);
    void markerCheckboxClicked(QModelIndex modelIndex);
    void selectAllVisible(bool value);
    void selectOnlyVisibleMarkers();
    void switchMarkerNamesClicked();
    void selectOnlyNonVisibleMarkers();
    void loadClicked();
    void saveSelection();
    void loadSelection();
    void setDefaultClicked();
    void switchListViewMode() {}
    void customMenuRequested(QPoint pos);
    void updateListViewNrSlot();

private:
    void fillTable();
    void applyStatisticsVisibility();
    void applyChoice();
    // The choice became the analysis's and the default (after a user change).
    void publishChoice();
};
