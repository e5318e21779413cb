/*
 * The constructor swaps the reporter's bar and notes whether it did; the destructor undoes only
 * that.
 */
#include "data/ui/ProgressBarRegistration.h"

#include "data/progress/ProgressReporter.h"

#include <QProgressBar>

ProgressBarRegistration::ProgressBarRegistration(ProgressReporter* reporter, QProgressBar* bar)
    : m_reporter(reporter), m_bar(bar)
{
    if (m_reporter->statusBar == bar) {
        // m_replacing stays false, so the destructor leaves the bar registered.
        m_registered = true;
        return;
    }
    if (!m_reporter->waitUntilIdle())
        return;
    m_replaced = m_reporter->statusBar;
    m_reporter->statusBar = bar;
    m_registered = true;
    m_replacing = true;
}

ProgressBarRegistration::~ProgressBarRegistration()
{
    if (!m_replacing)
        return;
    // A run of another thread may still be showing in the bar.
    m_reporter->waitUntilIdle();
    // A different bar registered in the meantime is left in place.
    if (m_reporter->statusBar == m_bar)
        m_reporter->statusBar = m_replaced;
}
