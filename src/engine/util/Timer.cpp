/*
 * Measures phases with the system clock; a timer alternates between start and stop, and the scoped
 * one does both from its constructor and destructor.
 */
#include "engine/util/Timer.h"

#include <chrono>
#include <stdexcept>

namespace {
int64_t currentTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

void Timer::reset()
{
    startTicks = 0;
    stopTicks = 0;
    running = false;
    stopped = false;
}

void Timer::start()
{
    if (running)
        throw std::logic_error("Timer is already started...");
    startTicks = currentTicks();
    running = true;
}

void Timer::stop()
{
    if (!running)
        throw std::logic_error("Timer is not running...");
    stopTicks = currentTicks();
    running = false;
    stopped = true;
}

ScopedTimer::ScopedTimer(float& target) : target(&target)
{
    timer.reset();
    timer.start();
}

ScopedTimer::~ScopedTimer()
{
    // The timer is a public member and may have been stopped already; stopping it again would
    // throw from a destructor, which ends the program.
    if (timer.running)
        timer.stop();
    *target = float(timer.elapsedSeconds());
}
