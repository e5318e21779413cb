/*
 * Checks the state rules of a timer, the scoped timer that writes its result when it is destroyed,
 * and the text that logValue() builds for a logger. Wrong calls are provoked in sequence on one
 * timer, so each step relies on the state the previous one left.
 */
#include "engine/util/Timer.h"
#include "engine/util/AlgorithmLogger.h"
#include "ExceptionFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

using enginetest::logicErrorOf;

// Keeps text and level of each call in order, so a suppressed message shows up as a missing line.
struct RecordingLogger : AlgorithmLogger
{
    std::vector<std::pair<std::string, int>> lines;
    void display(const std::string& text, int level) override { lines.emplace_back(text, level); }
};

} // namespace

TEST(TimerTest, MisuseThrowsFixedTexts)
{
    Timer timer;
    timer.reset();
    EXPECT_EQ(logicErrorOf([&] { timer.stop(); }), "Timer is not running...");
    timer.start();
    // The refused start must leave the timer running, or the stop() that follows would throw.
    EXPECT_EQ(logicErrorOf([&] { timer.start(); }), "Timer is already started...");
    timer.stop();
    EXPECT_TRUE(timer.stopped);
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(logicErrorOf([&] { timer.stop(); }), "Timer is not running...");
    timer.reset();
    EXPECT_FALSE(timer.stopped);
    EXPECT_EQ(timer.startTicks, 0);
}

TEST(TimerTest, ScopedTimerStoresElapsedSeconds)
{
    // A negative start value makes the test fail if nothing is ever stored.
    float seconds = -1.f;
    {
        // The inner block ends the timer's life before seconds is read. The limit of 0.015 leaves
        // some room below the 20 ms of sleep for clock resolution.
        ScopedTimer timer(seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(seconds, 0.015f);
}

TEST(AlgorithmLoggerTest, LogValueFormatsAndHonoursTheFlagAndMissingLogger)
{
    RecordingLogger logger;
    logValue(&logger, "Number of data points", 70000, true, 1);
    logValue(&logger, "Ignored", 1, false, 1);
    logValue(nullptr, "Nobody listens", 1, true, 1);
    // The last argument is the number of tabs after the colon, not the level: 3 gives three tabs.
    // The value is the largest 64-bit unsigned number, which would print as -1 if it passed
    // through a signed type.
    logValue(&logger, "Big", 18446744073709551615ull, true, 3);
    ASSERT_EQ(logger.lines.size(), 2u);
    EXPECT_EQ(logger.lines[0].first, "Number of data points:\t70000");
    EXPECT_EQ(logger.lines[1].first, "Big:\t\t\t18446744073709551615");
    EXPECT_EQ(logger.lines[0].second, 0);
}
