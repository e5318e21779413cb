/*
 * Lists the points of a selection with check boxes and turns the checked ones into a new point
 * set. Row r of the source model stands for point r of `listed`, and createNewSelection relies on
 * that order to get from a check mark back to its point. The search field filters only the proxy
 * between model and view, so check marks on hidden rows survive a search. Select All and Inverse
 * go through the proxy and touch the visible rows, while counting and creating go through the
 * source model and include the hidden ones.
 */
#include "panels/selection/UI_InputSelectionListWidget.h"

#include "data/derived/WQM_DerivedData.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>

UI_InputSelectionListWidget::UI_InputSelectionListWidget(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    auto* search = new QLineEdit(this);
    listView = new QListView(this);
    model = new QStandardItemModel(this);
    proxy.setSourceModel(model);
    listView->setModel(&proxy);
    countLabel = new QLabel(this);
    auto* all = new QPushButton(QStringLiteral("Select All"), this);
    auto* inverse = new QPushButton(QStringLiteral("Inverse"), this);
    auto* create = new QPushButton(QStringLiteral("Create Selection"), this);
    grid->addWidget(search, 0, 0, 1, 3);
    grid->addWidget(listView, 1, 0, 1, 3);
    grid->addWidget(countLabel, 2, 0, 1, 3);
    grid->addWidget(all, 3, 0);
    grid->addWidget(inverse, 3, 1);
    grid->addWidget(create, 3, 2);
    connect(search, &QLineEdit::textChanged, this,
            &UI_InputSelectionListWidget::searchFieldChanged);
    connect(all, &QPushButton::clicked, this, &UI_InputSelectionListWidget::selectAllClicked);
    connect(inverse, &QPushButton::clicked, this, &UI_InputSelectionListWidget::inverseClicked);
    connect(create, &QPushButton::clicked, this, &UI_InputSelectionListWidget::createNewSelection);
    // The view toggles the check box before it sends clicked, so the recount already sees the new
    // state.
    connect(listView, &QListView::clicked, this, &UI_InputSelectionListWidget::checkboxClicked);
}

// Takes a snapshot of the points: later changes to the selection do not show until this is called
// again. Null empties the list. A search text already entered keeps filtering the new rows, as
// clearing the model leaves the proxy's filter alone.
void UI_InputSelectionListWidget::setSelection(WQM_DerivedDataPoints* selection)
{
    listed = selection;
    model->clear();
    if (selection) {
        WQM_DataManager* manager = WQM_DataManager::instance();
        for (const PointRef& p : selection->points) {
            // A point whose file index is out of range, whose file has no header or whose row lies
            // beyond the names is listed by its row number, so that every point still gets a row.
            const WQM_FileHeader* header = p.file >= 0 && size_t(p.file) < manager->files.size()
                                               ? manager->files[size_t(p.file)].header()
                                               : nullptr;
            const QStringList* items = header ? &header->itemNames() : nullptr;
            auto* item = new QStandardItem(items && p.row < uint64_t(items->size())
                                               ? (*items)[int(p.row)]
                                               : QString::number(p.row));
            item->setCheckable(true);
            item->setCheckState(Qt::Unchecked);
            model->appendRow(item);
        }
    }
    updateCountLabel();
}

void UI_InputSelectionListWidget::updateCountLabel()
{
    // Counted over the source model, so hidden checked rows are included. With 100 points, a
    // search that leaves 12 and 5 checked, the label reads "100 available, 12 visible 5 selected".
    int checked = 0;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->item(r)->checkState() == Qt::Checked)
            ++checked;
    countLabel->setText(QStringLiteral("%1 available, %2 visible %3 selected")
                            .arg(model->rowCount())
                            .arg(proxy.rowCount())
                            .arg(checked));
}

void UI_InputSelectionListWidget::switchListViewMode()
{
    listView->setViewMode(listView->viewMode() == QListView::ListMode ? QListView::IconMode
                                                                      : QListView::ListMode);
}

void UI_InputSelectionListWidget::searchFieldChanged(QString text)
{
    // The pattern may match anywhere in a name, with * for any run of characters and ? for one;
    // empty text lets every row through.
    proxy.setFilterRegExp(QRegExp(text, Qt::CaseInsensitive, QRegExp::Wildcard));
    updateCountLabel();
}

void UI_InputSelectionListWidget::selectAllClicked()
{
    // Proxy rows are mapped to source rows before the item is fetched. Changing a check state does
    // not alter the text being filtered, so the row numbers hold during the loop.
    for (int r = 0; r < proxy.rowCount(); ++r)
        model->itemFromIndex(proxy.mapToSource(proxy.index(r, 0)))->setCheckState(Qt::Checked);
    updateCountLabel();
}

void UI_InputSelectionListWidget::inverseClicked()
{
    for (int r = 0; r < proxy.rowCount(); ++r) {
        QStandardItem* item = model->itemFromIndex(proxy.mapToSource(proxy.index(r, 0)));
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    updateCountLabel();
}

void UI_InputSelectionListWidget::checkboxClicked(QModelIndex)
{
    updateCountLabel();
}

void UI_InputSelectionListWidget::createNewSelection()
{
    if (!listed)
        return;
    WQM_DataManager* manager = WQM_DataManager::instance();
    const QString name = manager->freePointDataSetName(QString::fromStdString(listed->name()) +
                                                       QStringLiteral("- filtered"));
    auto* made = new WQM_DerivedDataPoints();
    // Goes by source row, so a point checked earlier is taken even if the search hides it now. The
    // second condition keeps the index within the points if the selection has shrunk since it was
    // listed.
    for (int r = 0; r < model->rowCount() && size_t(r) < listed->points.size(); ++r)
        if (model->item(r)->checkState() == Qt::Checked)
            made->points.push_back(listed->points[size_t(r)]);
    made->setName(name.toStdString());
    // Name and points are complete before the set is handed to the manager; no pointer to it is
    // kept here.
    manager->addDerivedData(WQM_DerivedData::Points, name, made);
}
