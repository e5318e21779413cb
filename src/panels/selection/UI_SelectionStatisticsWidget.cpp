/*
 * Shows per-marker figures of global selection 0 in a table whose rows are fixed at construction
 * from the file header. Refreshes from the button, the check box or outside callers meet in
 * updateStatistics, which has the selection compute its figures and then copies them into the
 * cells. Export takes the text from the table, not from the selection.
 */
#include "panels/selection/UI_SelectionStatisticsWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "panels/models/TableExport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QTextStream>

// The first row is the selection itself, so marker i sits in row i + 1. Without a header only that
// first row exists.
UI_SelectionStatisticsWidget::UI_SelectionStatisticsWidget(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    const QStringList names = header ? header->longNames() : QStringList();
    table = new QTableWidget(names.size() + 1, 3, this);
    table->setHorizontalHeaderLabels({"Median", "Mean", "Stdev"});
    QStringList rows{QStringLiteral("Selection")};
    rows << names;
    table->setVerticalHeaderLabels(rows);
    refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    autoRefreshBox = new QCheckBox(QStringLiteral("Auto Refresh"), this);
    auto* save = new QPushButton(QStringLiteral("Save ..."), this);
    grid->addWidget(table, 0, 0, 1, 3);
    grid->addWidget(refreshButton, 1, 0);
    grid->addWidget(autoRefreshBox, 1, 1);
    grid->addWidget(save, 1, 2);
    connect(refreshButton, &QPushButton::clicked, this,
            &UI_SelectionStatisticsWidget::refreshClicked);
    connect(autoRefreshBox, &QCheckBox::clicked, this,
            &UI_SelectionStatisticsWidget::autoRefreshClicked);
    connect(save, &QPushButton::clicked, this, &UI_SelectionStatisticsWidget::saveClicked);
}

// An unforced call does nothing while the box is unticked, which spares the computation until
// someone asks for it.
void UI_SelectionStatisticsWidget::updateStatistics(bool forced)
{
    if (!forced && !autoRefreshBox->isChecked())
        return;
    WQM_DerivedDataPoints* selection = WQM_DataManager::instance()->getSelection(0);
    selection->computeMedians();
    selection->computeStatistics(false);
    const int n = table->rowCount() - 1;
    for (int i = 0; i < n; ++i) {
        // A marker beyond the end of the computed medians or statistics shows 0.00, so shorter
        // results never cause a read past their end.
        const double median =
            size_t(i) < selection->medians.size() ? double(selection->medians[size_t(i)]) : 0.0;
        const WQM_MarkerStatistics* s =
            size_t(i) < selection->statistics.size() ? &selection->statistics[size_t(i)] : nullptr;
        const double values[3] = {median, s ? s->mean : 0.0, s ? s->standardDeviation : 0.0};
        // setItem() takes ownership of the new item and deletes the one it replaces. Values are
        // rounded to two decimals: 12.3456 becomes 12.35.
        for (int c = 0; c < 3; ++c)
            table->setItem(i + 1, c, new QTableWidgetItem(QString::number(values[c], 'f', 2)));
    }
}

void UI_SelectionStatisticsWidget::refreshClicked()
{
    updateStatistics(true);
}

// The button is disabled while automatic refresh is on. Ticking the box also forces an update at
// once, so the table does not wait for the next change; unticking keeps the figures shown.
void UI_SelectionStatisticsWidget::autoRefreshClicked()
{
    refreshButton->setEnabled(!autoRefreshBox->isChecked());
    if (autoRefreshBox->isChecked())
        updateStatistics(true);
}

QString UI_SelectionStatisticsWidget::csvText() const
{
    return tableLines(table->model(), QStringLiteral(", ")).join(QLatin1Char('\n'));
}

// Saves the figures as they stand in the table, with their two decimals, and computes nothing
// anew.
void UI_SelectionStatisticsWidget::saveClicked()
{
    saveTableText(this, tr("Table files (*.csv)"), QStringLiteral("csv"), csvText());
}
