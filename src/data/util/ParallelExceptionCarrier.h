#pragma once
// Carries the first exception thrown inside an OpenMP loop body out of the parallel region, where
// it could not propagate by itself. Bodies after a failure are skipped.
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

class ParallelExceptionCarrier
{
public:
    template <class Body> void run(Body&& body) noexcept
    {
        if (m_failed.load(std::memory_order_relaxed))
            return;
        try {
            std::forward<Body>(body)();
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_exception)
                m_exception = std::current_exception();
            m_failed.store(true, std::memory_order_relaxed);
        }
    }

    // Call after the parallel region.
    void rethrow()
    {
        if (m_exception)
            std::rethrow_exception(std::exchange(m_exception, nullptr));
    }

private:
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    std::exception_ptr m_exception;
};
