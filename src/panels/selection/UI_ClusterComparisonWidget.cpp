/*
 * Shows, for two clusters of one cluster data set, a table row per marker with both means, the
 * signed difference of the means and the gap between their non-zero shares. Data sets arrive
 * through dataRefreshed, which adds their names to a combo box; choosing a name runs selectData,
 * which refills both cluster lists and hands on to clusterSelectionChanged and fillTable. All of
 * these steps work on `current`, the data set on display. An empty table model is the sign that
 * fillTable must size it anew; otherwise the rows are overwritten in place.
 */
#include "panels/selection/UI_ClusterComparisonWidget.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/manager/WQM_DataManager.h"
#include "panels/models/QTableItemModel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QTableView>

#include <cmath>

UI_ClusterComparisonWidget::UI_ClusterComparisonWidget(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    dataCombo = new QComboBox(this);
    clusterA = new QComboBox(this);
    clusterB = new QComboBox(this);
    tableView = new QTableView(this);
    tableModel = new QTableItemModel(tableView, false, 5);
    tableModel->columnTitles = {"Marker", "\nMean", "\nMean", "Mean\nDifference",
                                "Non-Zero\nDifference"};
    tableView->setModel(tableModel);
    // The view stays disabled until fillTable finds marker names to show.
    tableView->setEnabled(false);
    grid->addWidget(dataCombo, 0, 0, 1, 2);
    grid->addWidget(clusterA, 1, 0);
    grid->addWidget(clusterB, 1, 1);
    grid->addWidget(tableView, 2, 0, 1, 2);
    connect(dataCombo, &QComboBox::currentTextChanged, this,
            &UI_ClusterComparisonWidget::selectData);
    connect(clusterA, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UI_ClusterComparisonWidget::clusterSelectionChanged);
    connect(clusterB, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UI_ClusterComparisonWidget::clusterSelectionChanged);
}

// The pointer is only compared by address, so a refresh of some other kind of data falls through
// without effect. Adding the first name makes the combo box select it, which fires
// currentTextChanged and so selectData: the first data set appears without a click.
void UI_ClusterComparisonWidget::dataRefreshed(void* data)
{
    // Listeners tell the kinds apart by comparing with what the registry holds.
    for (WQM_DerivedDataClusters* clusters : WQM_DataManager::instance()->listDerivedDataClusters())
        if (clusters == data) {
            const QString name = QString::fromStdString(clusters->name());
            if (dataCombo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                dataCombo->addItem(name);
            return;
        }
}

void UI_ClusterComparisonWidget::selectData(QString text)
{
    // Choosing the data set already on display keeps both cluster choices and the table as they
    // are.
    if (current && QString::fromStdString(current->name()) == text)
        return;
    {
        // Clearing a combo box changes its index to -1 and would run clusterSelectionChanged,
        // filling the table from the data set being left while the lists are half empty.
        const QSignalBlocker blockA(clusterA), blockB(clusterB);
        clusterA->clear();
        clusterB->clear();
    }
    tableModel->beginResetModel();
    // Zero rows here make the next fillTable take its reset path and size the table again.
    tableModel->setRowCount(0);
    tableModel->endResetModel();
    current = WQM_DataManager::instance()->getDerivedDataClusters(text, true);
    {
        // The first item added to an empty combo box becomes current by itself; unblocked, that
        // would fill the table before both lists are complete.
        const QSignalBlocker blockA(clusterA), blockB(clusterB);
        for (int32_t i = 0; i < current->clusterCount(); ++i) {
            const QString name = QString::fromStdString(current->clusterName(i));
            clusterA->addItem(name);
            clusterB->addItem(name);
        }
    }
    if (current->clusterCount() > 0) {
        clusterA->setCurrentIndex(0);
        clusterB->setCurrentIndex(0);
        // The indices usually stand at 0 already from adding the items, so setCurrentIndex sends
        // no signal and the table has to be filled by this direct call.
        clusterSelectionChanged(0);
    }
}

void UI_ClusterComparisonWidget::clusterSelectionChanged(int)
{
    tableModel->columnTitles[1] = clusterA->currentIndex() >= 0
                                      ? clusterA->currentText() + QStringLiteral("\nMean")
                                      : QString();
    tableModel->columnTitles[2] = clusterB->currentIndex() >= 0
                                      ? clusterB->currentText() + QStringLiteral("\nMean")
                                      : QString();
    // The titles were written straight into the model's vector, so the view learns of the change
    // in columns 1 and 2 only through this signal.
    emit tableModel->headerDataChanged(Qt::Horizontal, 1, 2);
    fillTable();
}

void UI_ClusterComparisonWidget::fillTable()
{
    if (!current)
        return;
    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    const QStringList names = header ? header->longNames() : QStringList();
    const size_t n = size_t(names.size());
    if (n == 0) {
        tableModel->beginResetModel();
        tableModel->setRowCount(0);
        tableModel->endResetModel();
        tableView->setEnabled(false);
        return;
    }
    tableView->setEnabled(true);
    // The statistics must exist before the rows are built, since `record` below reads them by
    // cluster and marker index.
    current->computeMarkerStatistics();
    const bool reset = tableModel->rowCount() == 0;
    if (reset) {
        tableModel->beginResetModel();
        tableModel->setRowCount(n);
    }
    const int a = clusterA->currentIndex(), b = clusterB->currentIndex();
    // Gives null for an unset combo box (index -1), for a cluster without statistics and for one
    // with fewer records than markers. The mean then shows as 0 and both difference cells stay
    // blank.
    auto record = [this, n](int cluster, size_t i) -> const WQM_MarkerStatistics* {
        if (cluster < 0 || size_t(cluster) >= current->statistics.size() ||
            current->statistics[size_t(cluster)].size() < n)
            return nullptr;
        return &current->statistics[size_t(cluster)][i];
    };
    // A cluster without points has a share of 0, which avoids dividing by zero.
    auto nonZeroShare = [](const WQM_MarkerStatistics* s) {
        return s && s->count > 0 ? double(s->nonZeroCount) / double(s->count) : 0.0;
    };
    for (size_t i = 0; i < n; ++i) {
        const WQM_MarkerStatistics* sa = record(a, i);
        const WQM_MarkerStatistics* sb = record(b, i);
        std::vector<QVariant> cells(5);
        cells[0] = names[int(i)];
        cells[1] = sa ? sa->mean : 0.0;
        cells[2] = sb ? sb->mean : 0.0;
        if (sa && sb) {
            // Second cluster minus first: means of 2.0 and 5.0 give 3.0, and swapping the clusters
            // gives -3.0. The next cell has no sign: shares of 30/100 and 80/100 give 0.5 either
            // way round.
            cells[3] = sb->mean - sa->mean;
            cells[4] = std::fabs(nonZeroShare(sb) - nonZeroShare(sa));
        } else {
            cells[3] = QString();
            cells[4] = QString();
        }
        tableModel->setRow(i, cells, 0, false);
    }
    if (reset) {
        tableModel->setGreyedOut(false);
        tableModel->endResetModel();
    }
}
