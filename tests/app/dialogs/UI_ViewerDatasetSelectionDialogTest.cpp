// The start-up dataset dialog, driven as a user would: buttons under their headings, a choice on
// mouse-down, Escape to leave.
#include "app/dialogs/UI_ViewerDatasetSelectionDialog.h"

#include "app/datasets/BuiltInDatasets.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The texts of column 0, top to bottom.
QStringList cellTexts(const QDialog& dialog)
{
    // A dialog without a grid layout gives a null pointer here; the loop condition then stops at
    // once and the list comes back empty, which fails the comparison in the test.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    QStringList texts;
    for (int row = 0; grid && row < grid->rowCount(); ++row) {
        // A grid position may hold no item at all, and an item may hold no widget. Both end as a
        // null pointer, which qobject_cast passes on, so such rows are skipped.
        QWidget* widget =
            grid->itemAtPosition(row, 0) ? grid->itemAtPosition(row, 0)->widget() : nullptr;
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << "label:" + label->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            texts << "button:" + button->text();
    }
    return texts;
}

TEST(UI_ViewerDatasetSelectionDialogTest, OffersTheSingleAndMultiSpeciesDatasetsInOrder)
{
    UI_ViewerDatasetSelectionDialog dialog(builtInDatasets());
    EXPECT_EQ(dialog.windowTitle(), "Please select a dataset");
    // The double "&&" is how Qt shows one ampersand on a button, since a single one would mark a
    // shortcut letter. The empty label is the gap between the two groups.
    EXPECT_EQ(cellTexts(dialog),
              (QStringList{"label:<b>Single Species Datasets:</b>",
                           "button:Human Middle Temporal Gyrus (MTG)",
                           "button:Mouse Primary Visual Cortex (VISp) && Anterior Lateral Motor "
                           "Area (ALM)",
                           "button:Cell Diversity in the Human Cortex",
                           "button:Cell Diversity in the Mouse Cortex and Hippocampus",
                           "label:", "label:<b>Multi-Species Datasets:</b>",
                           "button:Comparison between Human, Marmoset and Mouse Subset",
                           "button:Comparison between Human, Marmoset and Mouse Full dataset"}));
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // choose a dataset the user had not picked.
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->toolTip().isEmpty());
        EXPECT_EQ(button->whatsThis(), button->toolTip());
    }
}

TEST(UI_ViewerDatasetSelectionDialogTest, APressChoosesBeforeTheButtonIsReleased)
{
    UI_ViewerDatasetSelectionDialog dialog(builtInDatasets());
    dialog.show();
    // The spy counts from its creation on, so it has to exist before the press.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QPushButton* visp = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text().startsWith("Mouse Primary"))
            visp = button;
    ASSERT_NE(visp, nullptr);
    // Only the press is sent. The dialog must be accepted at this point, without waiting for the
    // release that would complete a click.
    QTest::mousePress(visp, Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The entry's own name, with a single "&".
    EXPECT_EQ(dialog.selectedDataset(),
              "Mouse Primary Visual Cortex (VISp) & Anterior Lateral Motor Area (ALM)");
}

TEST(UI_ViewerDatasetSelectionDialogTest, EscapeRejectsWithoutAChoice)
{
    UI_ViewerDatasetSelectionDialog dialog(builtInDatasets());
    dialog.show();
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
    // An empty name is how a caller recognises that nothing was chosen.
    EXPECT_TRUE(dialog.selectedDataset().isEmpty());
}

} // namespace
