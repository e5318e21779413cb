#pragma once
// Compares, gene by gene, the mean expression of each loaded file's selected cells (the per-file
// selection "Selection Per File"): every file's mean, and the mean and largest absolute difference
// between every two files. Used by the multi-species comparison viewer, with the selected-items
// panel's gene filter, export, context menu and genome-browser link.
#include "panels/linkouts/UCSCGenomeBrowserManager.h"

#include <QByteArray>
#include <QModelIndex>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>

class QCheckBox;
class QProgressBar;
class QPushButton;
class QTableItemModel;
class QTableView;
class SelectedItemsSortFilterProxyModel;

class UI_CrossFileDifferentialExpressionWidget : public QWidget
{
    Q_OBJECT

public:
    // `parent` is the selected-items panel, whose selection changes mark the table out of date.
    explicit UI_CrossFileDifferentialExpressionWidget(QWidget* parent);

    // The table as the export writes it.
    QString csvText() const;
    // The prefix of a file's name: its base name cut before the first "-".
    static QString filePrefix(const QString& fileName);

    QTableItemModel* tableModel = nullptr;
    QTableView* tableView = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* genomeButton = nullptr;
    SelectedItemsSortFilterProxyModel* proxy = nullptr;
    QWidget* ownerPanel = nullptr;
    QString selectedGene;
    bool sharedProgressPlace = true;
    UCSCGenomeBrowserManager genomeBrowser;
    QCheckBox* allSpeciesBox = nullptr;

signals:
    void showUrl(QString label, QString url);

public slots:
    void updateStatistics();
    void selectedMarkerChanged(QModelIndex index);
    void selectionChanged(int which);
    void filterGenesInAllSpecies(bool selected);
    void openUCSCGenomeBrowser();
    void selectionUpdated();
    void customMenuRequested(QPoint pos);
    void exportCsv();

private:
    void initUI();
    void setOutOfDate();
    void setUpToDate();
    void applyAllSpeciesFilter();

    bool m_allSpeciesOnly = false;
    // Genes with a value in every file, from the last computation.
    QSet<QByteArray> m_presentEverywhere;
};
