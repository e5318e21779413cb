/*
 * Shows a running file check and lets the user stop it. begin() resets the state and starts the
 * clock; keepWaiting(), called repeatedly during the check, opens the dialog once it is due,
 * handles events and turns a confirmed Cancel into false; end() removes the dialog. The button
 * only sets a flag, so the question is asked from keepWaiting() and not inside the click handler.
 */
#include "data/ui/CheckProgressDialog.h"

#include "data/ui/ProgressWidgets.h"
#include "data/ui/Prompter.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CheckProgressDialog::~CheckProgressDialog()
{
    // If the parent window has already deleted the dialog, the QPointer is null and this does
    // nothing.
    delete m_dialog.data();
}

void CheckProgressDialog::begin(const QString& fileName)
{
    m_fileName = fileName;
    m_cancelPressed = false;
    m_running = true;
    m_clock.start();
}

void CheckProgressDialog::show()
{
    auto* dialog = new QDialog(findMainWindow());
    dialog->setWindowTitle(QStringLiteral("Checking ") + m_fileName);
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(QStringLiteral("Checking ") + m_fileName);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0); // how long a check takes is not known
    bar->setTextVisible(false);
    layout->addWidget(bar);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [this] { m_cancelPressed = true; });
    // Only Cancel stops the check: a stray Escape or a window manager closing the dialog leaves
    // it, and the dialog, as they were until the check ends.
    QObject::connect(dialog, &QDialog::rejected, dialog, [this] {
        if (m_running && m_dialog)
            m_dialog->show();
    });
    m_dialog = dialog;
    dialog->show();
}

bool CheckProgressDialog::keepWaiting()
{
    // Without a QApplication no widget can be created, so the check goes on without a dialog or a
    // way to cancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    if (!m_dialog && m_clock.elapsed() >= kShowAfterMilliseconds)
        show();
    // Delivers the Cancel click that is tested next; the limit of 40 ms returns control to the
    // check soon.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 40);
    if (!m_cancelPressed)
        return true;
    // Cleared before asking, so after a No the check goes on and a later click asks again.
    m_cancelPressed = false;
    const QMessageBox::StandardButton answer = Prompter::current()->question(
        m_dialog ? m_dialog.data() : findMainWindow(), QStringLiteral("Stop Checking"),
        QStringLiteral("Stop checking %1? The file will not be loaded.").arg(m_fileName),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer != QMessageBox::Yes;
}

void CheckProgressDialog::end()
{
    m_running = false;
    // Also empties the QPointer, so the next check builds its own dialog after its own delay.
    delete m_dialog.data();
}

void installCheckProgressDialog()
{
    // Static because the checker is given its address and uses it for later checks.
    static CheckProgressDialog dialog;
    Hdf5FileCheck::setWatcher(&dialog);
}
