#pragma once
// The panel that compares the two global selections and lists the cells of one of them: a
// differential-expression page (the seven-column table, a gene filter, the compute button, a
// progress bar and a CSV export) and, except for multi-species comparisons, a "Selected Cells"
// page with the cell names of the shown selection. Map docks call notifySelectionChanged() after
// they rewrite a global selection; the table then shows itself out of date until recomputed.
#include "panels/diffexp/SelectionDifferentialExpression.h"

#include <QByteArray>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QTabWidget>

#include <cstdint>
#include <memory>

class QComboBox;
class QGraphicsColorizeEffect;
class QIODevice;
class QLineEdit;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QThread;
class QTableItemModel;
class SelectedItemsSortFilterProxyModel;
class UCSCGenomeBrowserManager;

class UI_SelectedItemsWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit UI_SelectedItemsWidget(QWidget* parent = nullptr);
    ~UI_SelectedItemsWidget() override;

    // Called by a map dock after it rewrote global selection `which`.
    void notifySelectionChanged(int which);
    // Multi-species comparisons: creates the genome-browser link-out and shows its button.
    void enableGenomeBrowser();

    QTableItemModel* tableModel() const { return m_tableModel; }
    QTableItemModel* cellListModel() const { return m_cellListModel; }
    SelectedItemsSortFilterProxyModel* proxy() const { return m_proxy; }
    QTableView* tableView() const { return m_tableView; }
    QListView* cellListView() const { return m_cellListView; }
    QComboBox* selectionChooser() const { return m_selectionChooser; }
    QPushButton* computeButton() const { return m_computeButton; }
    QPushButton* genomeButton() const { return m_genomeButton; }
    UCSCGenomeBrowserManager* genomeBrowser() const { return m_genomeBrowser.get(); }
    QProgressBar* progressBar() const { return m_progressBar; }
    QString selectedGene() const { return m_selectedGene; }
    int shownSelection() const { return m_shownSelection; }
    const DifferentialExpressionThresholds& thresholds() const { return m_thresholds; }
    bool sharedProgressPlace() const { return m_sharedProgressPlace; }

    static const QString outOfDateText;

signals:
    void markerSelected(QByteArray markerName);
    void selectionChanged(int which);
    void showUrl(QString url);

public slots:
    void selectionUpdated();
    void customMenuRequested(QPoint pos);
    void setFirstTabAsCurrent();
    void setLastTabAsCurrent();
    void HandleUrl(QString label, QString url);
    // The differential-expression computation.
    void zeroFilteredChanged();
    void updateSelection();
    void loadSelection();
    void saveSelections();
    void markerStatisticsUpdateContinuouslyStateChanged(int state);
    void selectedMarkerChanged(QModelIndex index);
    void saveTable();
    void saveMarkerNamesThresholdChanged(QString text);
    void selectionIDChanged(int id);
    void markerStatisticsSelectionChanged(int id);
    void backgroundThreadFinished();
    void exclusionListUpdated();
    void addAnalysis(void* analysis);
    void removeAnalysis(void* analysis);
    void selectedAnalysisChanged(int idx);
    void openUCSCGenomeBrowser();
    void openUCSCGenomeBrowserForGene(QString geneName);

private:
    void initUI();
    QWidget* buildStatisticsPage();
    QWidget* buildCellPage();
    void setOutOfDate();
    void setUpToDate();
    void resetColumnTitles();
    // The context menu of the table: its actions carry their command (a URL template) as data.
    QMenu* buildContextMenu(const QString& gene);
    // Writes the table as the proxy shows it; false when a write failed.
    bool writeTable(QIODevice& file) const;

    QComboBox* m_selectionChooser = nullptr;
    QTableItemModel* m_cellListModel = nullptr;
    QListView* m_cellListView = nullptr;
    QTableView* m_tableView = nullptr;
    QTableItemModel* m_tableModel = nullptr;
    // A background worker nothing starts; kept so its finish slot has something to release.
    QThread* m_workerThread = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QGraphicsColorizeEffect* m_progressEffect = nullptr;
    QString m_selectedGene;
    QPushButton* m_computeButton = nullptr;
    QPushButton* m_genomeButton = nullptr; // multi-species comparisons only
    bool m_continuousUpdate = false;
    int m_exportRowLimit = 0;
    // Until the first update fills the selection chooser.
    static constexpr int kNoSelectionShown = -1;
    int m_shownSelection = kNoSelectionShown;
    DifferentialExpressionThresholds m_thresholds;
    bool m_sharedProgressPlace = true;
    SelectedItemsSortFilterProxyModel* m_proxy = nullptr;
    std::shared_ptr<UCSCGenomeBrowserManager> m_genomeBrowser;
};
