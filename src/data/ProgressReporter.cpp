/*
 * Shows the progress of one long computation at a time, in a status bar if one is set and
 * otherwise in a dialog. start takes the reporter, loop iterations on one or several threads
 * report through setItemDone, and finish gives it back. Counting works from any thread, while
 * progress updates touch widgets only where onGuiThread holds. An atomic idle flag and the owner's
 * thread id decide who waits and who is refused, so every start, even a refused one, needs its
 * finish.
 */
#include "ProgressReporter.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>

#include <omp.h>

namespace {

constexpr int kSteps = 1000;
const char* const kCancelingText = "Canceling... ";

// OpenMP thread 0 of the thread that owns the widgets: the only place where widgets are touched.
// Without a widget application (tools, benchmarks) there are none to touch.
bool onGuiThread()
{
    // The cast gives null both without an application object and with one that is not a
    // QApplication.
    const QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return omp_get_thread_num() == 0 && app && QThread::currentThread() == app->thread();
}

} // namespace

// Returns the first main window among the top-level widgets, or null, in which case the progress
// dialog is created without a parent.
QWidget* findMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (QMainWindow* window = qobject_cast<QMainWindow*>(widget))
            return window;
    return nullptr;
}

ProgressReporter* ProgressReporter::instance()
{
    // Never destroyed: its dialog must not outlive the application object at exit.
    static ProgressReporter* const reporter = new ProgressReporter;
    return reporter;
}

ProgressReporter::~ProgressReporter()
{
    delete m_dialog.data();
}

QProgressDialog* ProgressReporter::dialog() const
{
    return m_dialog;
}

bool ProgressReporter::heldByCallingThread() const
{
    return !m_idle.load() && m_owner.load() == std::this_thread::get_id();
}

bool ProgressReporter::inRefusedRun() const
{
    return m_refusedStarts > 0 && m_owner.load() == std::this_thread::get_id();
}

// Returns false at once when the caller itself holds the reporter, since it would otherwise wait
// for its own finish.
bool ProgressReporter::waitUntilIdle() const
{
    while (!m_idle.load()) {
        if (heldByCallingThread())
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Other threads wait here until the reporter is free. A nested start on the owning thread is
// refused, because waiting would never end.
bool ProgressReporter::start(uint64_t itemCount, const QString& text)
{
    for (;;) {
        // A failed exchange overwrites `expected`, so it is set again on each round. The weak form
        // may also fail while the reporter is idle; the loop then simply tries again.
        bool expected = true;
        if (m_idle.compare_exchange_weak(expected, false))
            break;
        if (heldByCallingThread()) {
            // Counts the finish calls to swallow: after an outer and a nested start it is 1, the
            // nested finish brings it back to 0, and the next finish releases the reporter.
            ++m_refusedStarts;
            return false;
        }
        std::this_thread::yield();
    }
    m_owner.store(std::this_thread::get_id());

    if (!statusBar && !dialogOff && onGuiThread())
        showDialog(text);
    setText(text);
    setItemCount(itemCount);
    QCoreApplication::processEvents();
    return true;
}

void ProgressReporter::showDialog(const QString& text)
{
    if (!m_dialog) {
        // Keep the dialog type: with flags of a plain widget it would become a child painted into
        // the main window, neither a window nor modal.
        m_dialog = new QProgressDialog(findMainWindow());
        m_dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }
    if (!canceling.load())
        m_dialog->setLabelText(text);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setCancelButton(nullptr);
    m_dialog->setMinimumDuration(150);
    m_dialog->show();
    if (m_raise)
        m_dialog->raise();
}

QProgressDialog* ProgressReporter::visibleDialog() const
{
    return dialogOff ? nullptr : m_dialog.data();
}

void ProgressReporter::setRangeAndReset(int maximum)
{
    if (!onGuiThread())
        return;
    if (statusBar) {
        statusBar->setRange(0, maximum);
        statusBar->setValue(0);
        statusBar->update();
    } else if (QProgressDialog* dialog = visibleDialog()) {
        dialog->setRange(0, maximum);
        dialog->setValue(0);
        dialog->update();
    }
}

void ProgressReporter::setItemCount(uint64_t itemCount)
{
    m_itemCount = itemCount;
    m_stepsPerItem = itemCount > 0 ? static_cast<float>(kSteps) / static_cast<float>(itemCount) : 0;
    m_doneFlags.assign(itemCount, 0);
    m_doneCount.store(0);
    // A count of 0 gives the range 0 to 0, which Qt draws as a busy indicator.
    setRangeAndReset(itemCount > 0 ? kSteps : 0);
}

void ProgressReporter::setItemDone(uint64_t index)
{
    // Items of a refused nested run must not count towards the outer run, whose flags and counter
    // are still in use.
    if (inRefusedRun()) {
        QCoreApplication::processEvents();
        return;
    }
    // Each index belongs to one loop iteration, so only one thread writes a given flag; the
    // counter saves recounting every flag on each update.
    if (index < m_doneFlags.size() && !m_doneFlags[index]) {
        m_doneFlags[index] = 1;
        m_doneCount.fetch_add(1, std::memory_order_relaxed);
    }

    if (onGuiThread()) {
        const uint64_t done = m_doneCount.load(std::memory_order_relaxed);
        // The last item is set to the full value directly instead of relying on float rounding.
        // With 3 items a step is about 333.3, so two done give 666 and three give exactly 1000.
        const int value = done == m_itemCount
                              ? kSteps
                              : static_cast<int>(static_cast<float>(done) * m_stepsPerItem);
        if (statusBar) {
            statusBar->setValue(value);
        } else if (QProgressDialog* dialog = visibleDialog()) {
            dialog->setValue(value);
            if (m_raise) {
                dialog->update();
                dialog->raise();
            }
        }
    }
    // Handlers run inside this call and may begin work that calls start again on this thread,
    // which is the nested case start refuses.
    QCoreApplication::processEvents();
}

void ProgressReporter::finish()
{
    if (inRefusedRun()) {
        --m_refusedStarts;
        return;
    }
    if (onGuiThread()) {
        if (statusBar) {
            statusBar->setValue(statusBar->maximum());
        } else if (m_dialog) {
            m_dialog->cancel();
            m_dialog->hide();
        }
    }
    // The owner is cleared before the flag is raised. The other way round, a waiting thread could
    // take the reporter and store its id, only to have it erased here.
    m_owner.store(std::thread::id());
    m_idle.store(true);
}

void ProgressReporter::setText(const QString& text)
{
    m_text = text;
    if (!onGuiThread())
        return;
    if (statusBar) {
        if (statusLabel) {
            statusLabel->setText(text);
            statusLabel->update();
        } else {
            statusBar->setFormat(text);
            statusBar->update();
        }
    } else if (QProgressDialog* dialog = visibleDialog()) {
        dialog->setLabelText(text);
        dialog->update();
    }
}

void ProgressReporter::setCanceling(bool value)
{
    // exchange returns the previous value, so a call that changes nothing leaves the texts alone.
    if (canceling.exchange(value) == value)
        return;
    if (!onGuiThread())
        return;
    m_text = QString::fromLatin1(kCancelingText);
    if (value) {
        if (statusBar)
            statusBar->setFormat(m_text);
    } else if (statusBar) {
        // Ending the cancel state only clears the shown text; the bar stays without one until the
        // next setText.
        statusBar->setFormat(QString());
    } else if (QProgressDialog* dialog = visibleDialog()) {
        dialog->setLabelText(QString());
    }
}
