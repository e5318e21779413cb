#pragma once
// Releases a large container off the GUI thread: the owner moves the container in and starts the
// task on a thread pool, which deletes the task after it ran. The task touches nothing but its own
// container, so nobody needs to wait for it.
#include <QRunnable>

#include <utility>

template <typename Container> class StlCleanUpRunnable : public QRunnable
{
public:
    explicit StlCleanUpRunnable(Container&& container) : m_container(std::move(container)) {}

    // Frees every element, with whatever the elements own, and leaves the container empty.
    void run() override
    {
        Container released;
        released.swap(m_container);
    }

    const Container& container() const { return m_container; }

private:
    Container m_container;
};
