#include "data/ui/ProgressBarRegistration.h"

#include "data/progress/ProgressReporter.h"

#include <QProgressBar>
#include <gtest/gtest.h>

#include <memory>

// A bar takes the reporter over while no run is in progress and gives it back to the bar it
// replaced; inside a run of this thread it leaves that run its bar; a bar that is already
// registered stays so.
TEST(ProgressBarRegistrationTest, ABarTakesOverOnlyWhenNoRunIsInProgress)
{
    struct Case
    {
        const char* name;
        bool outerRun;      // a run of this thread is in progress
        bool alreadyOurs;   // the panel's bar is the one registered
        bool registered;    // isRegistered()
        bool oursMeanwhile; // the panel's bar shows the runs of the scope
    };
    const Case cases[] = {
        {"idle", false, false, true, true},
        {"inside another run", true, false, false, false},
        {"already registered", false, true, true, true},
        {"already registered, inside its own run", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressReporter reporter;
        QProgressBar before, panelBar;
        QProgressBar* const previous = c.alreadyOurs ? &panelBar : &before;
        reporter.statusBar = previous;
        if (c.outerRun) {
            ASSERT_TRUE(reporter.start(2, "Outer "));
        }
        {
            ProgressBarRegistration registration(&reporter, &panelBar);
            EXPECT_EQ(registration.isRegistered(), c.registered);
            EXPECT_EQ(reporter.statusBar == &panelBar, c.oursMeanwhile);
            if (!c.outerRun) {
                ProgressRun run(&reporter, 4, "Panel ");
                reporter.setItemDone(0);
                EXPECT_EQ((c.oursMeanwhile ? panelBar : before).value(), 250);
            }
        }
        EXPECT_EQ(reporter.statusBar, previous);
        if (c.outerRun) {
            reporter.setItemDone(0);
            EXPECT_EQ(previous->value(), 500);
            reporter.finish();
        }
        EXPECT_TRUE(reporter.isIdle());
    }

    // A bar deleted while registered gives the reporter back all the same.
    ProgressReporter reporter;
    QProgressBar before;
    reporter.statusBar = &before;
    {
        auto bar = std::make_unique<QProgressBar>();
        ProgressBarRegistration registration(&reporter, bar.get());
        bar.reset();
    }
    EXPECT_EQ(reporter.statusBar, &before);
}
