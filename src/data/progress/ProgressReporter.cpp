/*
 * Counts the items of one run at a time per reporter and passes the progress to an installed
 * display. A run is claimed by switching m_idle to false and recording the calling thread in
 * m_owner; finish() undoes both. In between, any thread may mark items, but only the GUI thread
 * forwards values and texts. ProgressRun wraps the pair so that an early exit also gives the run
 * back.
 */
#include "data/progress/ProgressReporter.h"

#include <QCoreApplication>
#include <QThread>

#include <omp.h>

#include <atomic>

namespace {

constexpr int kSteps = 1000;
const char* const kCancelingText = "Canceling... ";

std::atomic<ProgressDisplay*> g_display{nullptr};

// The display, when one is installed and the caller is OpenMP thread 0 of the thread that owns
// the widgets: the only place where widgets are touched.
ProgressDisplay* guiDisplay()
{
    ProgressDisplay* display = g_display.load();
    const QCoreApplication* app = QCoreApplication::instance();
    // The OpenMP number alone is not enough: a thread outside any parallel region also has number
    // 0, so the thread itself is compared too.
    if (!display || !app || omp_get_thread_num() != 0 || QThread::currentThread() != app->thread())
        return nullptr;
    return display;
}

// Counts the items of a loop when nothing shows them.
class CountingLoopProgress final : public LoopProgress
{
public:
    // Both calls do nothing; they spare callers a null check when no display is installed.
    void setItemDone(uint64_t) override {}
    void close() override {}
};

} // namespace

ProgressDisplay* ProgressReporter::setDisplay(ProgressDisplay* display)
{
    return g_display.exchange(display);
}

ProgressDisplay* ProgressReporter::display()
{
    return g_display.load();
}

std::unique_ptr<LoopProgress> ProgressReporter::loop(uint64_t itemCount, const QString& label)
{
    if (ProgressDisplay* display = g_display.load())
        return display->loop(itemCount, label);
    return std::make_unique<CountingLoopProgress>();
}

ProgressReporter* ProgressReporter::instance()
{
    // Never destroyed: its dialog must not outlive the application object at exit.
    static ProgressReporter* const reporter = new ProgressReporter;
    return reporter;
}

ProgressReporter::~ProgressReporter()
{
    // Uses the display directly, not through guiDisplay(), because the reporter may be destroyed
    // on any thread.
    if (ProgressDisplay* display = g_display.load())
        display->released(*this);
}

bool ProgressReporter::heldByCallingThread() const
{
    return !m_idle.load() && m_owner.load() == std::this_thread::get_id();
}

bool ProgressReporter::inRefusedRun() const
{
    return m_refusedStarts > 0 && m_owner.load() == std::this_thread::get_id();
}

bool ProgressReporter::waitUntilIdle() const
{
    while (!m_idle.load()) {
        if (heldByCallingThread())
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool ProgressReporter::start(uint64_t itemCount, const QString& text)
{
    for (;;) {
        // Reset in every round, because a failed exchange overwrites it with the value found. The
        // weak form may also fail while the reporter is idle; the loop then simply tries again.
        bool expected = true;
        if (m_idle.compare_exchange_weak(expected, false))
            break;
        if (heldByCallingThread()) {
            // Each refusal has to be matched by one ignored finish(): after two nested refusals,
            // two finish() calls bring the count back to 0 and the third ends the outer run.
            ++m_refusedStarts;
            return false;
        }
        std::this_thread::yield();
    }
    // Stored before any event is processed, so a start() re-entered from processEvents() below is
    // recognised as coming from the holder and refused instead of waiting for itself.
    m_owner.store(std::this_thread::get_id());

    if (ProgressDisplay* display = guiDisplay())
        display->started(*this, text);
    setText(text);
    setItemCount(itemCount);
    QCoreApplication::processEvents();
    return true;
}

void ProgressReporter::setRangeAndReset(int maximum)
{
    if (ProgressDisplay* display = guiDisplay())
        display->rangeReset(*this, maximum);
}

void ProgressReporter::setItemCount(uint64_t itemCount)
{
    m_itemCount = itemCount;
    // With 4000 items each is worth 0.25 of the 1000 steps, so 10 finished items show as 2.
    m_stepsPerItem = itemCount > 0 ? static_cast<float>(kSteps) / static_cast<float>(itemCount) : 0;
    m_doneFlags.assign(itemCount, 0);
    m_doneCount.store(0);
    setRangeAndReset(itemCount > 0 ? kSteps : 0);
}

void ProgressReporter::setItemDone(uint64_t index)
{
    if (inRefusedRun()) {
        QCoreApplication::processEvents();
        return;
    }
    // Each index belongs to one loop iteration, so only one thread writes a given flag; the
    // counter saves recounting every flag on each update.
    if (index < m_doneFlags.size() && !m_doneFlags[index]) {
        // A repeated index finds its flag set and is not counted twice; an index beyond the item
        // count is ignored.
        m_doneFlags[index] = 1;
        m_doneCount.fetch_add(1, std::memory_order_relaxed);
    }

    if (ProgressDisplay* display = guiDisplay()) {
        const uint64_t done = m_doneCount.load(std::memory_order_relaxed);
        // The product is cut to an integer, so 2 of 3 items show as 666. The full count is set
        // outright, since rounding could leave it at 999.
        const int value = done == m_itemCount
                              ? kSteps
                              : static_cast<int>(static_cast<float>(done) * m_stepsPerItem);
        display->valueChanged(*this, value);
    }
    QCoreApplication::processEvents();
}

void ProgressReporter::finish()
{
    if (inRefusedRun()) {
        --m_refusedStarts;
        return;
    }
    if (ProgressDisplay* display = guiDisplay())
        display->finished(*this);
    // Cleared before m_idle is set: once the reporter is idle another thread may claim it and
    // store its own id, which a later clear would erase.
    m_owner.store(std::thread::id());
    m_idle.store(true);
}

void ProgressReporter::setText(const QString& text)
{
    m_text = text;
    if (ProgressDisplay* display = guiDisplay())
        display->textChanged(*this, text);
}

void ProgressReporter::setCanceling(bool value)
{
    // The flag changes on whatever thread calls; text and display follow only on a real change
    // made on the GUI thread.
    if (canceling.exchange(value) == value)
        return;
    ProgressDisplay* display = guiDisplay();
    if (!display)
        return;
    m_text = QString::fromLatin1(kCancelingText);
    display->cancelingChanged(*this, value);
}

ProgressRun::ProgressRun(ProgressReporter* reporter, uint64_t itemCount, const QString& text)
    : m_reporter(reporter)
{
    m_started = m_reporter->start(itemCount, text);
}

ProgressRun::ProgressRun(ProgressReporter* reporter, uint64_t itemCount, const QString& text,
                         bool raise)
    : m_reporter(reporter), m_restoreRaise(true), m_raiseBefore(reporter->raiseFlag())
{
    // Set before start(), so that the display already finds the new value when started() is
    // called.
    m_reporter->setRaiseFlag(raise);
    m_started = m_reporter->start(itemCount, text);
}

ProgressRun::~ProgressRun()
{
    finish();
}

void ProgressRun::finish()
{
    // The reporter's finish() does not check who calls it, so a second call could end a run that
    // another thread has begun since.
    if (!m_open)
        return;
    m_open = false;
    m_reporter->finish();
    if (m_restoreRaise)
        m_reporter->setRaiseFlag(m_raiseBefore);
}
