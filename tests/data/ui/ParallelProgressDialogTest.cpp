/*
 * Drives the progress dialog of a parallel loop through a full run, an exception and the loss of
 * its parent window. The tests follow the QProgressDialog through a QPointer or dialog(), both of
 * which read as null once the dialog is gone, while doneCount() keeps counting without it.
 */
#include "data/ui/ParallelProgressDialog.h"

#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <omp.h>

#include <memory>
#include <stdexcept>

TEST(ParallelProgressDialogTest, ShowsFinishedItemsOfAParallelLoop)
{
    QMainWindow window;
    QPointer<QProgressDialog> dialog;
    const int64_t n = 5000;
    {
        ParallelProgressDialog progress(n, "synchronizing data and meta-data ", &window);
        dialog = progress.dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), &window);
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_EQ(dialog->minimum(), 0);
        EXPECT_EQ(dialog->maximum(), n);
        EXPECT_EQ(dialog->labelText(), "synchronizing data and meta-data ");
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(dialog->findChildren<QPushButton*>().isEmpty());

        // Only OpenMP thread 0, the thread that created the dialog, touches these two and reads
        // the dialog, so they need no lock although the loop shares them.
        int lastSeen = -1;
        bool monotone = true;
#pragma omp parallel for schedule(dynamic, 1)
        for (int64_t i = 0; i < n; ++i) {
            progress.setItemDone(static_cast<uint64_t>(i));
            // Once the value reaches the maximum the dialog resets itself (value -1) and hides.
            if (omp_get_thread_num() == 0 && dialog->value() >= 0) {
                monotone = monotone && dialog->value() >= lastSeen;
                lastSeen = dialog->value();
            }
        }
        EXPECT_EQ(progress.doneCount(), static_cast<uint64_t>(n));
        EXPECT_TRUE(monotone);
        progress.close();
        EXPECT_TRUE(dialog->wasCanceled());
    }
    // The parent window is still alive here, so it was the end of progress that deleted the
    // dialog.
    EXPECT_TRUE(dialog.isNull());
}

TEST(ParallelProgressDialogTest, LeavesWithoutCloseAndSurvivesItsParent)
{
    QPointer<QProgressDialog> dialog;
    try {
        ParallelProgressDialog progress(3, QString(), nullptr);
        dialog = progress.dialog();
        progress.setItemDone(0);
        progress.setItemDone(7); // beyond the items: ignored
        EXPECT_EQ(progress.doneCount(), 1u);
        throw std::runtime_error("loop failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(dialog.isNull());

    auto window = std::make_unique<QMainWindow>();
    ParallelProgressDialog progress(2, "label", window.get());
    // Destroying the window deletes the dialog as its child. The calls after it run without a
    // dialog, and item 0 still raises the count to 1.
    window.reset();
    EXPECT_EQ(progress.dialog(), nullptr);
    progress.setItemDone(0);
    progress.close();
    EXPECT_EQ(progress.doneCount(), 1u);
}
