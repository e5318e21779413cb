#pragma once
// What the user sees while the HDF5 checker reads a file: after half a second a window-modal
// dialog "Checking <file>" with a busy bar and a Cancel button. Cancel asks once more through the
// prompt layer, since it refuses the file; the main window stays responsive throughout.
#include "data/formats/hdf5/Hdf5FileCheck.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QDialog;

class CheckProgressDialog final : public Hdf5CheckWatcher
{
public:
    // How long a check runs before the dialog shows.
    static constexpr int kShowAfterMilliseconds = 500;

    CheckProgressDialog() = default;
    ~CheckProgressDialog() override;
    CheckProgressDialog(const CheckProgressDialog&) = delete;
    CheckProgressDialog& operator=(const CheckProgressDialog&) = delete;

    void begin(const QString& fileName) override;
    bool keepWaiting() override;
    void end() override;

    // The dialog of the running check; null before it shows and after the check.
    QDialog* dialog() const { return m_dialog; }

private:
    void show();

    QString m_fileName;
    QElapsedTimer m_clock;
    QPointer<QDialog> m_dialog;
    bool m_cancelPressed = false;
    bool m_running = false;
};

// Makes every check show its dialog; called with installProgressWidgets().
void installCheckProgressDialog();
