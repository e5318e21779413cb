#pragma once
// The widgets of the progress reporter: a frameless modal dialog, or the progress bar (and label)
// registered in the main window's status bar; and the scoped dialog of a single parallel loop.
#include "data/progress/ProgressReporter.h"

class QProgressDialog;
class QWidget;

// The first top-level QMainWindow, or null: the parent of the progress dialogs.
QWidget* findMainWindow();

class ProgressWidgets final : public ProgressDisplay
{
public:
    void started(ProgressReporter& reporter, const QString& text) override;
    void rangeReset(ProgressReporter& reporter, int maximum) override;
    void valueChanged(ProgressReporter& reporter, int value) override;
    void finished(ProgressReporter& reporter) override;
    void textChanged(ProgressReporter& reporter, const QString& text) override;
    void cancelingChanged(ProgressReporter& reporter, bool canceling) override;
    void released(ProgressReporter& reporter) override;
    std::unique_ptr<LoopProgress> loop(uint64_t itemCount, const QString& label) override;

private:
    static QProgressDialog* visibleDialog(const ProgressReporter& reporter);
};

// Makes every progress run, every check of an HDF5 file and every question of the core show its
// widgets; called once by the program (and the test main) after the application object exists.
void installProgressWidgets();

// Waits until the reporter is idle, then takes its progress dialog down for good: no run shows a
// dialog any more (a status-bar bar registered later still shows progress). The comparison viewer
// shows its progress in its own panels.
void switchProgressDialogOff(ProgressReporter& reporter);
