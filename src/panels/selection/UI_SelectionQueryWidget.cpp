/*
 * Builds a marker query in a table and copies the matching points of a data set into a global
 * selection. Each table row holds its condition in three cell widgets, and a point must meet all
 * usable rows. The widgets are the only store of the conditions: ApplyConditions reads them afresh
 * on each run. Edits pass through AutoApplyConditions, which either runs the query or marks the
 * status as out of date. The constructor leaves the data set list empty;
 * refreshDataSelectionComboBox fills it.
 */
#include "panels/selection/UI_SelectionQueryWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "panels/models/QVectorStringModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>

// The order of the comparison texts is a contract: ApplyConditions uses the index in the combo box
// to pick from an array in the same order. Index 2 is "==" in both places, so a change here needs
// the same change there.
UI_SelectionQueryWidget::UI_SelectionQueryWidget(QWidget* parent)
    : QWidget(parent), comparisons({"<", "<=", "==", "!=", ">=", ">"})
{
    auto* grid = new QGridLayout(this);
    dataCombo = new QComboBox(this);
    targetCombo = new QComboBox(this);
    // The position in this list is passed to getSelection(), so "Selection" stands for index 0 and
    // "Selection 2" for index 1.
    targetCombo->addItems({"Selection", "Selection 2"});
    conditions = new QTableWidget(0, 3, this);
    conditions->setHorizontalHeaderLabels({"Marker", "Comparison", "Threshold"});
    auto* add = new QPushButton(QStringLiteral("Add Condition"), this);
    removeButton = new QPushButton(QStringLiteral("Remove Condition"), this);
    removeButton->setEnabled(false);
    auto* apply = new QPushButton(QStringLiteral("Apply"), this);
    auto* autoBox = new QCheckBox(QStringLiteral("Auto Apply"), this);
    statusLabel = new QLabel(this);
    grid->addWidget(dataCombo, 0, 0, 1, 2);
    grid->addWidget(targetCombo, 0, 2, 1, 2);
    grid->addWidget(conditions, 1, 0, 1, 4);
    grid->addWidget(add, 2, 0);
    grid->addWidget(removeButton, 2, 1);
    grid->addWidget(apply, 2, 2);
    grid->addWidget(autoBox, 2, 3);
    grid->addWidget(statusLabel, 3, 0, 1, 4);
    connect(add, &QPushButton::clicked, this, &UI_SelectionQueryWidget::AddCondition);
    connect(removeButton, &QPushButton::clicked, this, &UI_SelectionQueryWidget::RemoveCondition);
    connect(apply, &QPushButton::clicked, this, &UI_SelectionQueryWidget::ApplyConditions);
    connect(autoBox, &QCheckBox::stateChanged, this, &UI_SelectionQueryWidget::AutoUpdateChanged);
    connect(conditions, &QTableWidget::itemSelectionChanged, this,
            &UI_SelectionQueryWidget::ConditionSelectionChanged);
}

void UI_SelectionQueryWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

// Rebuilds the list and restores the earlier choice by name, since positions can shift when data
// sets come or go. If that name has gone, setCurrentText() finds no match and the first entry,
// made current while filling, stays.
void UI_SelectionQueryWidget::refreshDataSelectionComboBox()
{
    const QString remembered = dataCombo->currentText();
    dataCombo->clear();
    for (WQM_DerivedDataPoints* points : WQM_DataManager::instance()->listDerivedDataPoints())
        dataCombo->addItem(QString::fromStdString(points->name()));
    // With nothing remembered the last entry is chosen: index 2 of three data sets, or -1, no
    // choice, when the list is empty.
    if (!remembered.isEmpty())
        dataCombo->setCurrentText(remembered);
    else
        dataCombo->setCurrentIndex(dataCombo->count() - 1);
}

// Adds a row of cell widgets for one condition. Without a file header there are no marker names to
// offer, so nothing is added.
void UI_SelectionQueryWidget::AddCondition()
{
    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    if (!header)
        return;
    // Created with the first condition and shared by all rows. It keeps the header's order,
    // because ApplyConditions takes the index in the marker combo box as the column to read.
    if (!markerModel) {
        std::vector<QByteArray> names;
        for (const QString& name : header->longNames())
            names.push_back(name.toUtf8());
        markerModel = new QVectorStringModel(this, names);
    }
    const int row = conditions->rowCount();
    conditions->insertRow(row);
    auto* marker = new QComboBox(conditions);
    marker->setModel(markerModel);
    auto* comparison = new QComboBox(conditions);
    comparison->addItems(comparisons);
    auto* threshold = new QLineEdit(conditions);
    threshold->setValidator(new QDoubleValidator(threshold));
    conditions->setCellWidget(row, 0, marker);
    conditions->setCellWidget(row, 1, comparison);
    conditions->setCellWidget(row, 2, threshold);
    // The signals are connected after the widgets have been filled, so setting up a row starts no
    // query; the call at the end accounts for the new row once.
    connect(marker, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UI_SelectionQueryWidget::AutoApplyConditions);
    connect(comparison, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UI_SelectionQueryWidget::AutoApplyConditions);
    connect(threshold, &QLineEdit::editingFinished, this,
            &UI_SelectionQueryWidget::AutoApplyConditions);
    AutoApplyConditions();
}

// Removes one row per click, that of the first selected index, even when the selection spans
// several rows. Later rows move up, which needs no bookkeeping because no row numbers are stored.
void UI_SelectionQueryWidget::RemoveCondition()
{
    const QModelIndexList indexes = conditions->selectionModel()
                                        ? conditions->selectionModel()->selectedIndexes()
                                        : QModelIndexList();
    if (indexes.isEmpty())
        return;
    conditions->removeRow(indexes.first().row());
    AutoApplyConditions();
}

void UI_SelectionQueryWidget::ConditionSelectionChanged()
{
    removeButton->setEnabled(conditions->selectionModel() &&
                             conditions->selectionModel()->hasSelection());
}

void UI_SelectionQueryWidget::AutoApplyConditions()
{
    if (autoApply)
        ApplyConditions();
    else
        statusLabel->setText(QStringLiteral("out of date"));
}

// Only stores the mode. Ticking the box runs no query by itself; the next edit or a click on Apply
// does.
void UI_SelectionQueryWidget::AutoUpdateChanged(int state)
{
    autoApply = state == Qt::Checked;
}

// Reads all conditions first, then tests each source point against them. If the source or the
// target is not found, the target and the status text stay as they were.
void UI_SelectionQueryWidget::ApplyConditions()
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    WQM_DerivedDataPoints* source = manager->getDerivedDataPoints(dataCombo->currentText(), true);
    WQM_DerivedDataPoints* target = manager->getSelection(targetCombo->currentIndex());
    if (!source || !target)
        return;

    struct Condition
    {
        int marker;
        int comparison;
        double threshold;
    };
    std::vector<Condition> rows;
    for (int r = 0; r < conditions->rowCount(); ++r) {
        auto* marker = qobject_cast<QComboBox*>(conditions->cellWidget(r, 0));
        auto* comparison = qobject_cast<QComboBox*>(conditions->cellWidget(r, 1));
        auto* threshold = qobject_cast<QLineEdit*>(conditions->cellWidget(r, 2));
        if (!marker || !comparison || !threshold)
            continue;
        const int c = comparison->currentIndex();
        // The index must fit the six results computed per point below. A row with no comparison
        // chosen (-1) is ignored and does not reject points.
        if (c < 0 || c > 5)
            continue;
        // Text that is not a number, an empty field included, gives a threshold of 0.
        rows.push_back({marker->currentIndex(), c, threshold->text().toDouble()});
    }

    target->points.clear();
    for (const PointRef& p : source->points) {
        if (p.file < 0 || size_t(p.file) >= manager->files.size())
            continue;
        const WQM_HybridNonSparseDataContainer* container =
            manager->files[size_t(p.file)].container().get();
        // Starts as true, so with no usable condition each point with a valid file index is taken.
        bool passes = true;
        for (const Condition& row : rows) {
            // Unlike a row without a comparison, a marker or point that the container cannot
            // supply rejects the point, and the check comes before the read.
            if (!container || row.marker < 0 || uint32_t(row.marker) >= container->columnCount() ||
                p.row >= container->rowCount()) {
                passes = false;
                break;
            }
            const double value = double(container->get(p.row, uint32_t(row.marker)));
            const double t = row.threshold;
            // Same order as the comparison texts. For a value of 3 and a threshold of 5 the
            // results are true, true, false, true, false, false, so "<" keeps the point and ">"
            // drops it. A NaN value meets only "!=".
            const bool holds[6] = {value < t,  value <= t,
                                   value == t, value != t || std::isnan(value),
                                   value >= t, value > t};
            if (!holds[row.comparison]) {
                passes = false;
                break;
            }
        }
        if (passes)
            target->points.push_back(p);
    }
    statusLabel->setText(QString::number(target->points.size()) + QStringLiteral(" selected"));
    target->setOutOfDate();
    if (WQM_UiInterface* ui = target->callback) {
        // Set before the two notifications, so the source of the change is already in place when
        // they run.
        target->origin = this;
        ui->dataRefreshed(target);
        ui->selectionRefreshFinished(target);
    }
}
