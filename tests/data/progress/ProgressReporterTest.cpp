/*
 * Checks how a progress reporter turns counted items into what the user sees. A run opens with
 * start, counts through setItemDone and closes with finish, and the effect is read back from a
 * registered bar, a label or the dialog the reporter makes itself. Runs can also compete: a start
 * from another thread blocks until the first run ends, while one on the thread that already holds
 * the run is refused yet still needs its own finish. ProgressRun ties start and finish to a scope.
 */
#include "data/progress/ProgressReporter.h"
#include "data/ui/ProgressWidgets.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <omp.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// Each test uses a reporter of its own so that runs and the once-created dialog do not leak
// between tests; the program itself uses ProgressReporter::instance().
struct Registered
{
    ProgressReporter reporter;
    QProgressBar bar;
    Registered() { reporter.statusBar = &bar; }
};

} // namespace

TEST(ProgressReporterTest, StatusBarShowsThousandStepsPerRun)
{
    struct Case
    {
        uint64_t items;
        std::vector<int> values;
    };
    // The bar shows 1000 * done / items rounded down: with 7 items the second gives 2000 / 7 =
    // 285, and the last one reaches exactly 1000.
    const Case cases[] = {
        {1, {1000}},
        {3, {333, 666, 1000}},
        {4, {250, 500, 750, 1000}},
        {7, {142, 285, 428, 571, 714, 857, 1000}},
    };
    // One bar serves all the cases, so the zero expected after each start also shows that the 1000
    // left by the previous run is cleared.
    Registered r;
    for (const Case& c : cases) {
        ASSERT_TRUE(r.reporter.start(c.items, "Computing "));
        EXPECT_EQ(r.bar.minimum(), 0);
        EXPECT_EQ(r.bar.maximum(), 1000);
        EXPECT_EQ(r.bar.value(), 0);
        std::vector<int> shown;
        for (uint64_t i = 0; i < c.items; ++i) {
            r.reporter.setItemDone(i);
            shown.push_back(r.bar.value());
        }
        EXPECT_EQ(shown, c.values) << c.items << " items";
        r.reporter.finish();
        EXPECT_TRUE(r.reporter.isIdle());
    }
    EXPECT_EQ(r.reporter.dialog(), nullptr); // a registered bar replaces the dialog
}

TEST(ProgressReporterTest, EmptyRunAndRepeatedOrStrayItems)
{
    Registered r;
    r.reporter.start(0, "Nothing ");
    EXPECT_EQ(r.bar.minimum(), 0);
    EXPECT_EQ(r.bar.maximum(), 0);
    r.reporter.setItemDone(0); // beyond the run: ignored
    EXPECT_EQ(r.reporter.doneCount(), 0u);
    r.reporter.finish();

    r.reporter.start(4, "Twice ");
    r.reporter.setItemDone(2);
    // The value follows the number of distinct items, not their index: item 2 reported twice is
    // one of four, so 250.
    r.reporter.setItemDone(2);
    EXPECT_EQ(r.reporter.doneCount(), 1u);
    EXPECT_EQ(r.bar.value(), 250);
    r.reporter.finish();
    EXPECT_EQ(r.bar.value(), r.bar.maximum());
}

TEST(ProgressReporterTest, ParallelLoopCountsEveryItem)
{
    Registered r;
    const int64_t n = 20000;
    r.reporter.start(n, "Parallel ");
    int lastSeen = 0;
    bool monotone = true;
#pragma omp parallel for schedule(dynamic)
    // Iterations are handed out dynamically, so items can be reported out of order and from
    // several threads at once; the count must still come out exact.
    for (int64_t i = 0; i < n; ++i) {
        r.reporter.setItemDone(static_cast<uint64_t>(i));
        // Thread 0 is the one that called start and created the bar. Only it reads the bar inside
        // the loop and touches lastSeen and monotone, so these shared variables need no lock.
        if (omp_get_thread_num() == 0) {
            monotone = monotone && r.bar.value() >= lastSeen;
            lastSeen = r.bar.value();
        }
    }
    EXPECT_EQ(r.reporter.doneCount(), static_cast<uint64_t>(n));
    EXPECT_TRUE(monotone);
    EXPECT_LE(r.bar.value(), 1000);
    r.reporter.finish();
    EXPECT_EQ(r.bar.value(), 1000);
}

TEST(ProgressReporterTest, TextsGoToTheLabelOrTheBarFormat)
{
    Registered r;
    r.bar.setFormat("%p%");
    QLabel label;
    r.reporter.statusLabel = &label;
    r.reporter.start(2, "Loading data ");
    EXPECT_EQ(label.text(), "Loading data ");
    EXPECT_EQ(r.bar.format(), "%p%");
    r.reporter.finish();

    r.reporter.statusLabel = nullptr;
    r.reporter.start(2, "Computing Statistics ");
    EXPECT_EQ(r.bar.format(), "Computing Statistics ");
    r.reporter.setText("Other ");
    EXPECT_EQ(r.bar.format(), "Other ");
    EXPECT_EQ(r.reporter.text(), "Other ");
    r.reporter.finish();
}

TEST(ProgressReporterTest, CancelingChangesTheBarOnlyOnAChange)
{
    Registered r;
    EXPECT_FALSE(r.reporter.canceling.load());
    r.reporter.setCanceling(true);
    EXPECT_TRUE(r.reporter.canceling.load());
    EXPECT_EQ(r.bar.format(), "Canceling... ");
    EXPECT_EQ(r.reporter.text(), "Canceling... ");

    // Serves as a marker: a repeated setCanceling(true) that acted again would overwrite it with
    // the canceling text.
    r.bar.setFormat("later text");
    r.reporter.setCanceling(true);
    EXPECT_EQ(r.bar.format(), "later text");

    r.reporter.setCanceling(false);
    EXPECT_FALSE(r.reporter.canceling.load());
    EXPECT_EQ(r.bar.format(), "");
}

TEST(ProgressReporterTest, DialogWhenNoBarIsRegistered)
{
    ProgressReporter reporter;
    reporter.start(3, "Downloading ");
    QProgressDialog* dialog = reporter.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog->findChildren<QPushButton*>().isEmpty());
    EXPECT_EQ(dialog->labelText(), "Downloading ");
    EXPECT_EQ(dialog->maximum(), 1000);
    reporter.setItemDone(0);
    EXPECT_EQ(dialog->value(), 333);
    reporter.finish();
    // finish hides the dialog but keeps the object, so the pointer taken above stays valid for the
    // next run.
    EXPECT_FALSE(dialog->isVisible());

    // The dialog is reused by later runs.
    reporter.start(2, "Again ");
    EXPECT_EQ(reporter.dialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->labelText(), "Again ");
    reporter.setCanceling(true);
    EXPECT_EQ(dialog->labelText(), "Again "); // the dialog keeps its label while canceling
    reporter.setCanceling(false);
    EXPECT_EQ(dialog->labelText(), "");
    reporter.finish();
}

TEST(ProgressReporterTest, DialogBelongsToTheMainWindowAndOutlivesItSafely)
{
    ProgressReporter reporter;
    auto window = std::make_unique<QMainWindow>();
    QWidget stray; // a top-level widget that is not a main window
    EXPECT_EQ(findMainWindow(), window.get());

    reporter.start(1, "Loading ");
    ASSERT_NE(reporter.dialog(), nullptr);
    EXPECT_EQ(reporter.dialog()->parentWidget(), window.get());
    reporter.finish();

    window.reset(); // takes the dialog along
    EXPECT_EQ(findMainWindow(), nullptr);
    // The reporter must notice that Qt deleted the dialog with its parent; a stale pointer would
    // make the next start use freed memory.
    EXPECT_EQ(reporter.dialog(), nullptr);
    reporter.start(1, "Loading ");
    ASSERT_NE(reporter.dialog(), nullptr);
    EXPECT_EQ(reporter.dialog()->parentWidget(), nullptr);
    reporter.finish();
}

TEST(ProgressReporterTest, DialogSwitchedOffStillCounts)
{
    ProgressReporter reporter;
    reporter.dialogOff = true;
    reporter.start(5, "Quiet ");
    for (uint64_t i = 0; i < 3; ++i)
        reporter.setItemDone(i);
    EXPECT_EQ(reporter.doneCount(), 3u);
    EXPECT_EQ(reporter.itemCount(), 5u);
    EXPECT_EQ(reporter.dialog(), nullptr);
    reporter.finish();
    EXPECT_TRUE(reporter.isIdle());
}

TEST(ProgressReporterTest, StartWaitsForTheRunOfAnotherThread)
{
    ProgressReporter reporter;
    // The second thread calls start and finish too, and Qt widgets may be used only on the GUI
    // thread, so no dialog may come into play.
    reporter.dialogOff = true;
    EXPECT_TRUE(reporter.isIdle());
    ASSERT_TRUE(reporter.start(1, "First "));
    EXPECT_FALSE(reporter.isIdle());

    std::atomic<bool> started{false};
    std::thread other([&] {
        started = reporter.start(1, "Second ");
        reporter.finish();
    });
    // Gives the other thread time to reach its blocked start. If it is slower, the check below
    // still passes, so a short wait cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(started.load());
    // Has to come before join: the other thread cannot get past start until this run ends.
    reporter.finish();
    other.join();
    EXPECT_TRUE(started.load());
    EXPECT_TRUE(reporter.isIdle());
    EXPECT_TRUE(reporter.waitUntilIdle());
}

TEST(ProgressReporterTest, ReenteredStartIsRefusedWithoutHarmingTheRun)
{
    Registered r;
    ASSERT_TRUE(r.reporter.start(2, "Outer "));
    EXPECT_FALSE(r.reporter.waitUntilIdle()); // would never return on this thread

    // As if event processing inside the outer loop started another run.
    EXPECT_FALSE(r.reporter.start(3, "Inner "));
    // Until the refused start has its matching finish, calls belong to the inner run: these items
    // are dropped and the outer count stays at 0 of 2.
    r.reporter.setItemDone(0);
    r.reporter.setItemDone(1);
    r.reporter.finish();
    EXPECT_FALSE(r.reporter.isIdle());
    EXPECT_EQ(r.reporter.doneCount(), 0u);
    EXPECT_EQ(r.reporter.itemCount(), 2u);

    // Item 0 was not marked by the dropped call, so it counts now: 1 of 2 gives 500.
    r.reporter.setItemDone(0);
    EXPECT_EQ(r.bar.value(), 500);
    r.reporter.setItemDone(1);
    r.reporter.finish();
    EXPECT_TRUE(r.reporter.isIdle());
    EXPECT_TRUE(r.reporter.start(1, "Next "));
    r.reporter.finish();
}

// A run whose start is refused still finishes with its scope, so the run it was started inside
// ends with its own finish.
TEST(ProgressReporterTest, ARefusedRunEndsWithItsScopeAndTheOuterRunCanEnd)
{
    Registered r;
    ASSERT_TRUE(r.reporter.start(2, "Outer "));
    {
        // The destructor calls finish even though start was refused; without that, the outer run's
        // own finish would be taken for the inner one's.
        ProgressRun inner(&r.reporter, 3, "Inner ");
        EXPECT_FALSE(inner.started());
        r.reporter.setItemDone(0);
    }
    EXPECT_FALSE(r.reporter.isIdle());
    EXPECT_EQ(r.reporter.itemCount(), 2u);
    r.reporter.setItemDone(0);
    EXPECT_EQ(r.bar.value(), 500);
    r.reporter.finish();
    EXPECT_TRUE(r.reporter.isIdle());

    ProgressRun next(&r.reporter, 1, "Next ");
    EXPECT_TRUE(next.started());
}

TEST(ProgressReporterTest, ProcessWideInstance)
{
    ProgressReporter* reporter = ProgressReporter::instance();
    EXPECT_EQ(reporter, ProgressReporter::instance());
    EXPECT_TRUE(reporter->isIdle());
    EXPECT_TRUE(reporter->raiseFlag());
    reporter->setRaiseFlag(false);
    EXPECT_FALSE(reporter->raiseFlag());
    // The instance outlives this test, so the flag goes back to the value found.
    reporter->setRaiseFlag(true);
}

TEST(ProgressReporterTest, ARunEndsWithItsScopeEvenWhenTheWorkThrows)
{
    Registered r;
    r.reporter.setRaiseFlag(true);
    try {
        // The last argument turns the raise flag off for the run; leaving the scope, here through
        // the exception, turns it on again and calls finish.
        ProgressRun run(&r.reporter, 4, "Loading ", false);
        EXPECT_FALSE(r.reporter.isIdle());
        EXPECT_FALSE(r.reporter.raiseFlag());
        r.reporter.setItemDone(0);
        throw std::runtime_error("the file ran out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(r.reporter.isIdle());
    EXPECT_TRUE(r.reporter.raiseFlag());
    EXPECT_EQ(r.bar.value(), r.bar.maximum());

    // A run finished early is not finished again by its scope: the next run stays open.
    {
        ProgressRun first(&r.reporter, 2, "First ");
        first.finish();
        EXPECT_TRUE(r.reporter.isIdle());
        // Opened directly on the reporter, so no scope closes it: only a second finish from the
        // destructor of first could end it before the check.
        r.reporter.start(3, "Second ");
    }
    EXPECT_FALSE(r.reporter.isIdle());
    r.reporter.finish();
}

TEST(ProgressReporterTest, SwitchingTheDialogOffTakesItDown)
{
    QMainWindow window;
    ProgressReporter reporter;
    // A run without items is enough to create the dialog, and finish only hides it, so there is
    // one to take down.
    reporter.start(0, "Loading ");
    reporter.finish();
    ASSERT_NE(reporter.dialog(), nullptr);
    switchProgressDialogOff(reporter);
    EXPECT_EQ(reporter.dialog(), nullptr);
    EXPECT_TRUE(reporter.dialogOff);
    reporter.start(1, "Quiet ");
    EXPECT_EQ(reporter.dialog(), nullptr);
    reporter.finish();
}
