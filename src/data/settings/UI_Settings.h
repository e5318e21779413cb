#pragma once
// The two settings stores: the per-user store (folders, one-time questions) and the optional,
// read-only "Veltrano.ini" beside the executable that an installation uses to override tuning
// values. Both accessors are for the GUI thread only.
#include <QDir>
#include <QSettings>
#include <QString>

// The per-user store. Created through settingsInstance(), so it takes the organisation and
// application names set at start-up and the platform's native format.
class UI_Settings : public QSettings
{
    Q_OBJECT
public:
    explicit UI_Settings(QObject* parent = nullptr);
    ~UI_Settings() override;
};

// The directory of the executable; usable before the application object exists.
QDir applicationDir();

// The process-wide per-user store, created on first use and never deleted.
UI_Settings* settingsInstance();

// The INI settings, or null when there is no INI file. An absent file is looked for again at the
// next call; once opened, the same object is returned until releaseIniSettings(). With `create`
// set, the object is made even without a file (nothing is written unless a value is set). This
// never changes QSettings' default format, so the per-user store keeps its own.
QSettings* iniSettings(bool create);

// Deletes the INI settings object (if any) and forgets it, so it is never handed out again.
void releaseIniSettings();

// The folder searched for "Veltrano.ini"; empty (the default) means applicationDir(). Tests point
// it at a temporary folder. Releases the current INI object.
void setIniSettingsDirectory(const QString& directory);
QString iniSettingsPath();
