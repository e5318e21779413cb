#pragma once
// The process-wide progress display of long operations (statistics, downloads, multi-file
// loading): a frameless modal dialog, or a progress bar in the main window's status bar once one
// is registered. It also carries the canceling flag that parallel loops poll.
//
// Protocol: the GUI thread calls start() before a parallel loop, every iteration calls
// setItemDone() with its index and skips its work while `canceling` is set, and finish() follows
// the loop. Widgets are touched only on OpenMP thread 0 of the GUI thread, and only by the display
// that the widget library installs (installProgressWidgets()); without one (tools, benchmarks) a
// run only counts.
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class QLabel;
class QProgressBar;
class QProgressDialog;
class ProgressReporter;

// The progress of one parallel loop, shown while it runs (a scoped dialog in the widget library).
class LoopProgress
{
public:
    virtual ~LoopProgress() = default;
    // Marks the item done; on OpenMP thread 0 of the GUI thread the display shows the count.
    virtual void setItemDone(uint64_t index) = 0;
    virtual void close() = 0;
};

// What a run shows. Called on OpenMP thread 0 of the GUI thread only.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay() = default;
    virtual void started(ProgressReporter& reporter, const QString& text) = 0;
    virtual void rangeReset(ProgressReporter& reporter, int maximum) = 0;
    virtual void valueChanged(ProgressReporter& reporter, int value) = 0;
    virtual void finished(ProgressReporter& reporter) = 0;
    virtual void textChanged(ProgressReporter& reporter, const QString& text) = 0;
    virtual void cancelingChanged(ProgressReporter& reporter, bool canceling) = 0;
    // Called by the reporter's destructor (on any thread the reporter dies on).
    virtual void released(ProgressReporter& reporter) = 0;
    virtual std::unique_ptr<LoopProgress> loop(uint64_t itemCount, const QString& label) = 0;
};

// One run of a reporter, begun when it is made and finished when it goes, however its scope ends
// (an exception of a loader included), so no run is ever left open:
//
//   ProgressRun run(ProgressReporter::instance(), rows, QStringLiteral("Loading "));
//   for (...) run.reporter()->setItemDone(row);
//
// A run made with `raise` set also restores the reporter's raise flag as it was. A start the
// reporter refuses (re-entered during another run) is finished too, or that other run could not
// end; started() tells the caller that its counts and texts would reach nobody.
class ProgressRun
{
public:
    ProgressRun(ProgressReporter* reporter, uint64_t itemCount, const QString& text);
    ProgressRun(ProgressReporter* reporter, uint64_t itemCount, const QString& text, bool raise);
    ~ProgressRun();
    ProgressRun(const ProgressRun&) = delete;
    ProgressRun& operator=(const ProgressRun&) = delete;

    // Ends the run before the scope does; the destructor then does nothing.
    void finish();
    ProgressReporter* reporter() const { return m_reporter; }
    // False when the reporter refused the start.
    bool started() const { return m_started; }

private:
    ProgressReporter* m_reporter;
    bool m_started = false;
    bool m_open = true;
    bool m_restoreRaise = false;
    bool m_raiseBefore = true;
};

class ProgressReporter
{
public:
    // The process-wide display, created on first use and never destroyed.
    static ProgressReporter* instance();

    // Independent displays exist only for tests; the program uses instance().
    ProgressReporter() = default;
    ~ProgressReporter();
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;

    // Begins a run of `itemCount` items (ProgressRun pairs it with its finish()), waiting until
    // the previous run (on another thread) has finished. A start re-entered on the thread that
    // holds the current run (through event processing) cannot wait for it; it is refused and
    // returns false, and that caller's setItemDone() calls and its finish(), which it must still
    // call, are ignored so the outer run stays intact.
    bool start(uint64_t itemCount, const QString& text);
    void setItemCount(uint64_t itemCount);
    void setItemDone(uint64_t index);
    void finish();
    void setText(const QString& text);
    void setCanceling(bool canceling);

    bool raiseFlag() const { return m_raise; }
    void setRaiseFlag(bool raise) { m_raise = raise; }

    bool isIdle() const { return m_idle.load(); }
    // Returns once no run is in progress, or false at once when the calling thread holds the run
    // (waiting would never end). Panels call it before they register or remove a status bar.
    bool waitUntilIdle() const;

    uint64_t itemCount() const { return m_itemCount; }
    uint64_t doneCount() const { return m_doneCount.load(std::memory_order_relaxed); }
    QString text() const { return m_text; }
    // Defined by the widget library, which owns the dialog.
    QProgressDialog* dialog() const;

    // Installs the display every reporter uses (null: none) and returns the one it replaces.
    static ProgressDisplay* setDisplay(ProgressDisplay* display);
    static ProgressDisplay* display();
    // A progress display around one parallel loop; it only counts when no display is installed.
    static std::unique_ptr<LoopProgress> loop(uint64_t itemCount, const QString& label);

    // Set directly by the main window and the panels (the bar replaces the dialog; with a label,
    // texts go to the label instead of the bar's format) and by the start-up code (dialogOff).
    QPointer<QProgressBar> statusBar;
    QPointer<QLabel> statusLabel;
    // Read directly by loop bodies on any thread; written through setCanceling().
    std::atomic<bool> canceling{false};
    bool dialogOff = false;

private:
    friend class ProgressWidgets;
    friend void switchProgressDialogOff(ProgressReporter& reporter);

    bool heldByCallingThread() const;
    bool inRefusedRun() const;
    void setRangeAndReset(int maximum);

    std::vector<uint8_t> m_doneFlags;
    std::atomic<uint64_t> m_doneCount{0};
    QString m_text;
    QPointer<QProgressDialog> m_dialog;
    std::atomic<bool> m_idle{true};
    std::atomic<std::thread::id> m_owner{std::thread::id()};
    std::atomic<int> m_refusedStarts{0}; // changed only by the thread that holds the run
    bool m_raise = true;
    float m_stepsPerItem = 0.0f;
    uint64_t m_itemCount = 0;
};
