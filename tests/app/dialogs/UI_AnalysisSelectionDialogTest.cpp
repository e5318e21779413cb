/*
 * Checks a modal dialog that lists analysis names and reports the chosen one by its row. setupUi()
 * must come first, as it fills the list and selects row 0; before it, and whenever the selection
 * is empty, the row is -1. The choice is read from the list's selection, while OK and Cancel
 * settle the dialog's result.
 */
#include "app/dialogs/UI_AnalysisSelectionDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(UI_AnalysisSelectionDialogTest, ListsTheNamesWithTheFirstSelected)
{
    UI_AnalysisSelectionDialog dialog;
    EXPECT_EQ(dialog.selectedRow(), -1);
    dialog.setupUi({"Overview", "tSNE Analysis", "tSNE Analysis(2)"});
    EXPECT_EQ(dialog.windowTitle(), "Select Analysis");
    EXPECT_TRUE(dialog.isModal());
    ASSERT_NE(dialog.findChild<QLabel*>(), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(),
              "Select an existing analysis, this view should be attached to.");
    QListView* list = dialog.listView();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(dialog.selectedRow(), 0);

    list->setCurrentIndex(list->model()->index(2, 0));
    EXPECT_EQ(dialog.selectedRow(), 2);
    // Clearing the selection leaves the view's current index in place, so the -1 shows that the
    // row follows the selection and not the current item.
    list->clearSelection();
    EXPECT_EQ(dialog.selectedRow(), -1);
}

TEST(UI_AnalysisSelectionDialogTest, OkAcceptsAndCancelRejects)
{
    for (const QDialogButtonBox::StandardButton button :
         {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
        UI_AnalysisSelectionDialog dialog;
        dialog.setupUi({"A"});
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(button)->click();
        EXPECT_EQ(dialog.result(),
                  button == QDialogButtonBox::Ok ? QDialog::Accepted : QDialog::Rejected);
    }
}
