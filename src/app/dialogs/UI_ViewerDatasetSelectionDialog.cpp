/*
 * Lays out one column of buttons in two groups and, when one is pressed, reads the dataset's name
 * back from a property of that button before accepting the dialog.
 */
#include "app/dialogs/UI_ViewerDatasetSelectionDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

namespace {

// The entry's name, kept apart from the shown text, which doubles "&" so that Qt shows it.
const char* const kNameProperty = "datasetName";

} // namespace

UI_ViewerDatasetSelectionDialog::UI_ViewerDatasetSelectionDialog(
    const std::vector<DatasetEntry>& entries, Qt::WindowFlags flags)
    : QDialog(nullptr, flags)
{
    setWindowTitle(QStringLiteral("Please select a dataset"));
    auto* layout = new QGridLayout(this);
    int row = 0;
    // Both groups share `row`, so they follow each other in the column. With two entries of kind 1
    // and one of kind 2, the headings take rows 0 and 4, the buttons rows 1, 2 and 5, and the
    // spacer row 3. An entry of another kind gets no button.
    auto addButtons = [&](int kind) {
        for (const DatasetEntry& entry : entries) {
            if (entry.kind != kind)
                continue;
            auto* button = new QPushButton(QString(entry.name).replace('&', "&&"), this);
            button->setProperty(kNameProperty, entry.name);
            button->setToolTip(entry.description);
            button->setWhatsThis(entry.description);
            // Otherwise the Enter key could press a button and choose a dataset unasked.
            button->setAutoDefault(false);
            connect(button, &QPushButton::pressed, this,
                    &UI_ViewerDatasetSelectionDialog::buttonPressed);
            layout->addWidget(button, row++, 0);
        }
    };
    layout->addWidget(new QLabel(QStringLiteral("<b>Single Species Datasets:</b>"), this), row++, 0,
                      Qt::AlignHCenter);
    addButtons(1);
    layout->addWidget(new QLabel(this), row++, 0);
    layout->addWidget(new QLabel(QStringLiteral("<b>Multi-Species Datasets:</b>"), this), row++, 0,
                      Qt::AlignHCenter);
    addButtons(2);
}

// sender() is null when this is called directly; the dialog is then accepted with the selection
// unchanged.
void UI_ViewerDatasetSelectionDialog::buttonPressed()
{
    if (auto* button = qobject_cast<QPushButton*>(sender()))
        m_selected = button->property(kNameProperty).toString();
    accept();
}
