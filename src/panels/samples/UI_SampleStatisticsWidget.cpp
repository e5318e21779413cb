/*
 * Shows event counts and selection percentages per loaded file in a sortable table and exports
 * them as CSV. initUI creates the cells once and keeps their pointers in items, by file index and
 * column; updateStatistics then only rewrites the values of columns 2 to 6. Since the pointers
 * follow their cells when sorting moves rows, updates reach the right file in whatever order the
 * table stands. Saving reads the cells back through the table's model.
 */
#include "panels/samples/UI_SampleStatisticsWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/UI_Settings.h"
#include "panels/models/TableExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTextStream>
#include <QUrl>

#include <algorithm>

namespace {

// The order fixes the column numbers used as plain indices in initUI and updateStatistics.
const char* const kTitles[7] = {"Idx",
                                "Filename",
                                "Total events",
                                "in selection",
                                "% in selection",
                                "% of selection",
                                "% of selection normalized"};

int textWidth(const QFontMetrics& metrics, const QString& text)
{
    const QRect box = metrics.boundingRect(text);
    // right() - left() is one less than the width, so a text 50 pixels wide gives 49 + 36 = 85.
    return box.right() - box.left() + 36;
}

QTableWidgetItem* makeItem(const QVariant& value, Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem;
    // Numbers stay numbers in the variant, so they sort by value, with 9 before 10, and not as
    // text.
    item->setData(Qt::DisplayRole, value);
    item->setTextAlignment(int(alignment | Qt::AlignVCenter));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A quotient whose divisor is 0 is undefined: its cell stays empty (and sorts as 0).
QVariant percentage(float numerator, float divisor)
{
    if (divisor == 0.0f)
        return QVariant();
    // For example, 25 of 200 gives 12.5.
    return QVariant(numerator * 100.0f / divisor);
}

} // namespace

UI_SampleStatisticsWidget::UI_SampleStatisticsWidget()
{
    initUI();
}

void UI_SampleStatisticsWidget::initUI()
{
    layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table = new QTableWidget(0, 7, this);
    QStringList titles;
    for (const char* title : kTitles)
        titles << QString::fromLatin1(title);
    table->setHorizontalHeaderLabels(titles);
    saveButton = new QPushButton(QStringLiteral("Save ..."), this);
    layout->addWidget(table, 0, 0);
    layout->addWidget(saveButton, 1, 0);
    connect(saveButton, &QPushButton::clicked, this, &UI_SampleStatisticsWidget::saveClicked);

    const QFontMetrics metrics{QFont()};
    for (int c = 0; c < 7; ++c) {
        const QRect box = metrics.boundingRect(titles[c]);
        table->setColumnWidth(c, std::max(table->columnWidth(c), box.width()));
    }

    const WQM_DataManager* manager = WQM_DataManager::instance();
    const int fileCount = int(manager->files.size());
    table->setRowCount(fileCount);
    if (fileCount > 0)
        table->setColumnWidth(0, textWidth(metrics, titles[0]));
    items.assign(size_t(fileCount), {});
    for (int i = 0; i < fileCount; ++i) {
        // A file without a header still gets its row, with an empty name and 0 events, so items
        // keeps one entry per file.
        const WQM_FileHeader* header = manager->files[size_t(i)].header();
        const QString name = header ? QUrl(header->fileName()).fileName() : QString();
        table->setColumnWidth(1, std::max(table->columnWidth(1), textWidth(metrics, name)));
        std::vector<QTableWidgetItem*>& row = items[size_t(i)];
        row.push_back(makeItem(i + 1, Qt::AlignRight));
        row.push_back(makeItem(name, Qt::AlignLeft));
        row.push_back(makeItem(header ? header->eventCount() : 0, Qt::AlignRight));
        for (int c = 3; c < 7; ++c)
            row.push_back(makeItem(0, Qt::AlignRight));
    }
    // Filled with sorting off: otherwise every inserted cell could move its row.
    table->setSortingEnabled(false);
    // setItem passes ownership to the table; items only keeps the pointers for later updates.
    for (int i = 0; i < fileCount; ++i)
        for (int c = 0; c < 7; ++c)
            table->setItem(i, c, items[size_t(i)][size_t(c)]);
    // Sorts at once by the header's current column, so from here on a table row is no longer a
    // file index.
    table->setSortingEnabled(true);
}

void UI_SampleStatisticsWidget::updateStatistics()
{
    if (!pointSet)
        return;
    WQM_DataManager* manager = WQM_DataManager::instance();
    WQM_DerivedDataPoints* selection = manager->getSelection(0);
    pointSet->updateFileIndices();
    selection->updateFileIndices();
    const float selected = float(selection->points.size());

    // Refreshing cells of a sorted table would move rows under our feet; sort once afterwards.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    std::vector<QVariant> inSelection(items.size());
    float sum = 0.0f;
    for (size_t i = 0; i < items.size(); ++i) {
        // The counts may cover fewer files than the table has; the rest read as 0.
        const int t = i < pointSet->fileCounts.size() ? pointSet->fileCounts[i] : 0;
        const int s = i < selection->fileCounts.size() ? selection->fileCounts[i] : 0;
        // Say two files hold 100 and 300 events, with 50 and 30 selected. Column 4 shows 50 and
        // 10, and column 5 shows 62.5 and 37.5, the shares of the 80 selected.
        inSelection[i] = percentage(float(s), float(t));
        items[i][2]->setData(Qt::DisplayRole, t);
        items[i][3]->setData(Qt::DisplayRole, s);
        items[i][4]->setData(Qt::DisplayRole, inSelection[i]);
        items[i][5]->setData(Qt::DisplayRole, percentage(float(s), selected));
        if (inSelection[i].isValid())
            sum += inSelection[i].toFloat();
    }
    // Needs a second pass, as the divisor is the sum over all files. With 50 and 10 the sum is 60,
    // which gives about 83.3 and 16.7, so file size no longer weighs in. With nothing selected the
    // sum is 0 and the column stays empty.
    for (size_t i = 0; i < items.size(); ++i)
        items[i][6]->setData(Qt::DisplayRole, inSelection[i].isValid()
                                                  ? percentage(inSelection[i].toFloat(), sum)
                                                  : QVariant());
    table->setSortingEnabled(sorting);
}

QString UI_SampleStatisticsWidget::csvText() const
{
    QStringList lines;
    lines << QStringLiteral("Idx, Filename, Total events, in selection, % in selection, "
                            "% of selection, % of selection normalized");
    // Sorting moves the rows of the table's own model, so the lines come out in the order on
    // screen. With no files loaded, only the title line is left.
    lines << tableLines(table->model(), QStringLiteral(", "));
    return lines.join(QLatin1Char('\n'));
}

void UI_SampleStatisticsWidget::saveClicked()
{
    saveTableText(this, tr("Table files (*.csv)"), QStringLiteral("csv"), csvText());
}
