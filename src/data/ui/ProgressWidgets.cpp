/*
 * Shows the progress of a reporter in Qt widgets. The bar, label, dialog and flags belong to the
 * reporter passed to each hook, so one static ProgressWidgets is enough. While a status bar is
 * registered, range, value and text go there and the dialog is left alone. Otherwise started()
 * creates the dialog when there is none, and later runs reuse it until it is deleted.
 */
#include "data/ui/ProgressWidgets.h"

#include "data/ui/CheckProgressDialog.h"
#include "data/ui/ParallelProgressDialog.h"
#include "data/ui/PromptedQuestions.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QProgressDialog>

QWidget* findMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (QMainWindow* window = qobject_cast<QMainWindow*>(widget))
            return window;
    return nullptr;
}

QProgressDialog* ProgressReporter::dialog() const
{
    return m_dialog;
}

void installProgressWidgets()
{
    // Static because the reporter is given its address, which must stay valid after this function
    // returns.
    static ProgressWidgets widgets;
    ProgressReporter::setDisplay(&widgets);
    installCheckProgressDialog();
    installPromptedQuestions();
}

namespace {

// Without a widget application (a core application in a tool) there are no widgets to touch.
bool widgetsAvailable()
{
    // The cast also gives null when no application object exists at all.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QProgressDialog* ProgressWidgets::visibleDialog(const ProgressReporter& reporter)
{
    // Null as well when no dialog has been created yet.
    return reporter.dialogOff ? nullptr : reporter.m_dialog.data();
}

void ProgressWidgets::started(ProgressReporter& r, const QString& text)
{
    if (r.statusBar || r.dialogOff || !widgetsAvailable())
        return;
    if (!r.m_dialog) {
        // Keep the dialog type: with flags of a plain widget it would become a child painted into
        // the main window, neither a window nor modal.
        r.m_dialog = new QProgressDialog(findMainWindow());
        r.m_dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }
    // During a cancellation the label keeps the text it has.
    if (!r.canceling.load())
        r.m_dialog->setLabelText(text);
    r.m_dialog->setWindowModality(Qt::WindowModal);
    r.m_dialog->setCancelButton(nullptr);
    r.m_dialog->setMinimumDuration(150);
    r.m_dialog->show();
    if (r.m_raise)
        r.m_dialog->raise();
}

void ProgressWidgets::rangeReset(ProgressReporter& r, int maximum)
{
    if (r.statusBar) {
        r.statusBar->setRange(0, maximum);
        r.statusBar->setValue(0);
        r.statusBar->update();
    } else if (QProgressDialog* dialog = visibleDialog(r)) {
        dialog->setRange(0, maximum);
        dialog->setValue(0);
        dialog->update();
    }
}

void ProgressWidgets::valueChanged(ProgressReporter& r, int value)
{
    if (r.statusBar) {
        r.statusBar->setValue(value);
    } else if (QProgressDialog* dialog = visibleDialog(r)) {
        // On a modal dialog setValue() also processes pending events, so other code can run before
        // it returns.
        dialog->setValue(value);
        if (r.m_raise) {
            dialog->update();
            dialog->raise();
        }
    }
}

void ProgressWidgets::finished(ProgressReporter& r)
{
    if (r.statusBar) {
        // Fills the bar even when the run stopped early: a value of 40 out of 100 jumps to 100.
        r.statusBar->setValue(r.statusBar->maximum());
    } else if (r.m_dialog) {
        // Hidden, not deleted, so the next started() can show it again.
        r.m_dialog->cancel();
        r.m_dialog->hide();
    }
}

void ProgressWidgets::textChanged(ProgressReporter& r, const QString& text)
{
    if (r.statusBar) {
        if (r.statusLabel) {
            r.statusLabel->setText(text);
            r.statusLabel->update();
        } else {
            // Without a label the text replaces the percentage in the bar. A %p, %v or %m in it
            // would be turned into a number.
            r.statusBar->setFormat(text);
            r.statusBar->update();
        }
    } else if (QProgressDialog* dialog = visibleDialog(r)) {
        dialog->setLabelText(text);
        dialog->update();
    }
}

void ProgressWidgets::cancelingChanged(ProgressReporter& r, bool canceling)
{
    if (canceling) {
        if (r.statusBar)
            r.statusBar->setFormat(r.m_text);
    } else if (r.statusBar) {
        // An empty format leaves the bar without text, the percentage included.
        r.statusBar->setFormat(QString());
    } else if (QProgressDialog* dialog = visibleDialog(r)) {
        dialog->setLabelText(QString());
    }
}

void ProgressWidgets::released(ProgressReporter& r)
{
    delete r.m_dialog.data();
}

std::unique_ptr<LoopProgress> ProgressWidgets::loop(uint64_t itemCount, const QString& label)
{
    return std::make_unique<ParallelProgressDialog>(itemCount, label, findMainWindow());
}

void switchProgressDialogOff(ProgressReporter& reporter)
{
    // Waiting first keeps the dialog from being deleted under a run that is using it; the flag
    // then stops started() from creating another.
    reporter.waitUntilIdle();
    delete reporter.m_dialog.data();
    reporter.dialogOff = true;
}
