/*
 * Shows the given names in a single-selection list and reports the choice as a row number, which
 * equals the name's index in the list passed to setupUi(), because the model keeps that order and
 * editing is off.
 */
#include "app/dialogs/UI_AnalysisSelectionDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QStringListModel>

void UI_AnalysisSelectionDialog::setupUi(const QStringList& names)
{
    setWindowTitle(QStringLiteral("Select Analysis"));
    setModal(true);
    m_layout = new QGridLayout(this);
    m_layout->addWidget(
        new QLabel(QStringLiteral("Select an existing analysis, this view should be attached to.")),
        0, 0);
    // A view does not own its model, so the dialog is made its parent.
    auto* model = new QStringListModel(names, this);
    m_listView = new QListView();
    m_listView->setModel(model);
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With no names this index is invalid and nothing gets selected; OK still accepts the dialog,
    // so callers have to handle -1 from selectedRow().
    m_listView->setCurrentIndex(model->index(0, 0));
    m_layout->addWidget(m_listView, 1, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_layout->addWidget(buttons, 2, 0);
}

int UI_AnalysisSelectionDialog::selectedRow() const
{
    if (!m_listView || !m_listView->selectionModel())
        return -1;
    const QModelIndexList selected = m_listView->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}
