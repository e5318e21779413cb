#pragma once
// A progress bar of a panel or of the status bar registered with a reporter for as long as the
// registration exists, so the runs started meanwhile show there instead of in the dialog:
//
//   ProgressBarRegistration registered(ProgressReporter::instance(), m_progressBar);
//   ProgressRun run(ProgressReporter::instance(), rows, QStringLiteral("Computing "));
//
// One rule for every bar: a bar takes the reporter over only once no run is in progress. Code
// re-entered from the event processing of a run that this thread holds cannot wait for that run
// to end; it leaves that run its bar, so the progress the user is watching keeps counting where
// it is, and isRegistered() is false (a caller may then refuse its work). A bar that is already
// registered stays so. When the registration goes, the bar it replaced is registered again.
#include <QPointer>

class ProgressReporter;
class QProgressBar;

class ProgressBarRegistration
{
public:
    ProgressBarRegistration(ProgressReporter* reporter, QProgressBar* bar);
    ~ProgressBarRegistration();
    ProgressBarRegistration(const ProgressBarRegistration&) = delete;
    ProgressBarRegistration& operator=(const ProgressBarRegistration&) = delete;

    // The runs of this scope show in the bar.
    bool isRegistered() const { return m_registered; }

private:
    ProgressReporter* m_reporter;
    QPointer<QProgressBar> m_bar;
    QPointer<QProgressBar> m_replaced;
    bool m_registered = false;
    bool m_replacing = false;
};
