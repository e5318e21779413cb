/*
 * Creates both settings stores on first use and keeps one object of each. The INI object can be
 * released and made again, for another folder if need be, so a pointer to it must not be kept
 * across releaseIniSettings() or setIniSettingsDirectory().
 */
#include "data/settings/UI_Settings.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QSettings* g_iniSettings = nullptr;
QString g_iniDirectory;

} // namespace

UI_Settings::UI_Settings(QObject* parent) : QSettings(parent) {}

UI_Settings::~UI_Settings() = default;

QDir applicationDir()
{
    if (QCoreApplication::instance())
        return QDir(QCoreApplication::applicationDirPath());
    // Before the application object exists Qt cannot tell; the kernel can.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // Empty where the link cannot be read, for example on a system without /proc; the current
    // directory then stands in.
    if (!exe.isEmpty())
        return QFileInfo(exe).absoluteDir();
    return QDir::current();
}

UI_Settings* settingsInstance()
{
    static UI_Settings* instance = nullptr;
    if (!instance)
        instance = new UI_Settings();
    return instance;
}

QString iniSettingsPath()
{
    const QDir dir = g_iniDirectory.isEmpty() ? applicationDir() : QDir(g_iniDirectory);
    return dir.filePath(QStringLiteral("Veltrano.ini"));
}

QSettings* iniSettings(bool create)
{
    if (g_iniSettings)
        return g_iniSettings;
    const QString path = iniSettingsPath();
    if (create || QFileInfo(path).isFile())
        g_iniSettings = new QSettings(path, QSettings::IniFormat);
    return g_iniSettings;
}

void releaseIniSettings()
{
    delete g_iniSettings;
    g_iniSettings = nullptr;
}

void setIniSettingsDirectory(const QString& directory)
{
    // An open INI object is returned without looking at the path again, so it has to go or the old
    // folder would stay in effect.
    releaseIniSettings();
    g_iniDirectory = directory;
}
