/*
 * Shows one table row per loaded file and turns the edited target counts into a derived point data
 * set. updateTable() fills selected and targets, both indexed by file like the table rows;
 * cellEdited() keeps each target within its selected count, and downsample() hands the targets to
 * the data manager. The source has to be set before the table can be filled or a data set made.
 */
#include "panels/downsampling/UI_SelectiveDownsamplingWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"

#include <QDebug>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QUrl>

#include <algorithm>

namespace {

QTableWidgetItem* numberItem(int32_t value, bool editable)
{
    auto* item = new QTableWidgetItem(QString::number(value));
    item->setTextAlignment(int(Qt::AlignRight | Qt::AlignVCenter));
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

UI_SelectiveDownsamplingWidget::UI_SelectiveDownsamplingWidget() : UI_DockableWidget(nullptr)
{
    setWindowTitle(QStringLiteral("Downsampling"));
    table = new QTableWidget(1, 3, contentWidget());
    const QStringList titles{"Filename", "Selected", "Target"};
    table->setHorizontalHeaderLabels(titles);
    const QFontMetrics metrics{QFont()};
    // Widens a column when its title needs more room than the default width; it never narrows one.
    for (int c = 0; c < 3; ++c)
        table->setColumnWidth(
            c, std::max(table->columnWidth(c), metrics.horizontalAdvance(titles[c])));
    table->setSelectionMode(QAbstractItemView::NoSelection);
    connect(table, &QTableWidget::cellChanged, this, &UI_SelectiveDownsamplingWidget::cellEdited);
    gridLayout()->addWidget(table, 0, 0);
    auto* button = new QPushButton(QStringLiteral("Downsample"), contentWidget());
    connect(button, &QPushButton::clicked, this, &UI_SelectiveDownsamplingWidget::downsample);
    gridLayout()->addWidget(button, 1, 0);
}

void UI_SelectiveDownsamplingWidget::updateTable()
{
    if (!source)
        return;
    WQM_DataManager* manager = WQM_DataManager::instance();
    const size_t files = manager->files.size();
    // Filling cells would otherwise emit cellChanged and run cellEdited() for rows that are still
    // being built.
    const QSignalBlocker blocker(table);
    table->setRowCount(int(files));
    // Runs before fileCounts is copied, so that the copy is taken after the update.
    source->updateFileIndices();
    selected = source->fileCounts;
    // Pads both vectors with zeros to one entry per file, so the loops below can index them by
    // file; targets typed earlier are kept.
    selected.resize(files, 0);
    targets.resize(files, 0);
    // A new source may hold fewer points than the targets asked of the old one.
    for (size_t i = 0; i < files; ++i)
        targets[i] = std::min(targets[i], selected[i]);
    const QFontMetrics metrics{QFont()};
    for (size_t i = 0; i < files; ++i) {
        const WQM_FileHeader* header = manager->files[i].header();
        const QString name =
            header ? QUrl(header->fileName()).fileName(QUrl::FullyDecoded) : QString();
        auto* nameItem = new QTableWidgetItem(name);
        nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
        // The table takes ownership of the item and deletes the one it replaces.
        table->setItem(int(i), 0, nameItem);
        table->setColumnWidth(
            0, std::max(table->columnWidth(0), metrics.horizontalAdvance(name) + 21));
        table->setItem(int(i), 1, numberItem(selected[i], false));
        table->setColumnWidth(
            1, std::max(table->columnWidth(1),
                        metrics.horizontalAdvance(QString::number(selected[i])) + 21));
        table->setItem(int(i), 2, numberItem(targets[i], true));
    }
}

// Normalises an edited target: text that is not a number and values below 1 become 0, and larger
// values are cut to the selected count. With 500 points selected, typing 800 gives 500 and typing
// -3 gives 0.
void UI_SelectiveDownsamplingWidget::cellEdited(int row, int column)
{
    if (column != 2 || row < 0 || size_t(row) >= targets.size() || !table->item(row, 2))
        return;
    bool ok = false;
    int value = table->item(row, 2)->text().toInt(&ok);
    if (!ok)
        value = 0;
    int32_t target = std::min(value, selected[size_t(row)]);
    if (target < 1)
        target = 0;
    targets[size_t(row)] = target;
    // Changing the text emits cellChanged and enters this slot again; the second pass writes the
    // same text, which emits nothing, so the recursion ends.
    table->item(row, 2)->setText(QString::number(target));
}

void UI_SelectiveDownsamplingWidget::downsample()
{
    // Summed in 64 bits because several 32-bit counts together can exceed the 32-bit range.
    int64_t total = 0;
    for (int32_t t : targets)
        total += t;
    if (total <= 0 || !source) {
        qDebug().noquote() << "Can not downsample to 0 total points!\n";
        return;
    }
    WQM_DataManager* manager = WQM_DataManager::instance();
    const QString name = manager->freePointDataSetName(QString::fromStdString(source->name()) +
                                                       QStringLiteral("-downsampled"));
    manager->addDerivedDataPoints(name, source, targets);
}
