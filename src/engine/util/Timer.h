#pragma once
// Stopwatches with which the engine times its phases, in 100-nanosecond ticks of the system clock.
#include <cstdint>

struct Timer
{
    void reset();
    // Throws std::logic_error when already running.
    void start();
    // Throws std::logic_error when not running.
    void stop();
    double elapsedSeconds() const { return double(stopTicks - startTicks) / 10000000.0; }

    int64_t startTicks = 0;
    int64_t stopTicks = 0;
    bool running = false;
    bool stopped = false;
};

// Times its own lifetime into a float of seconds.
struct ScopedTimer
{
    explicit ScopedTimer(float& target);
    ~ScopedTimer();
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    Timer timer;
    float* target;
};
