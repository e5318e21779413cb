#pragma once
// The update check, in place of the Windows update library the product uses there: the window
// gives it the feed's address and initialises it, "Check for updates" reads the feed (an
// appcast: RSS items whose enclosures carry "sparkle:version") and tells the user whether a newer
// version than this one is offered, or plainly that no check could be made. Nothing is installed.
#include <QByteArray>
#include <QString>

class QWidget;

// The version this program reports.
QString viewerVersion();
// "/appcast/appcast.xml" on the product's server; the INI file's "update/feedUrl" overrides it.
QString defaultUpdateFeedUrl();

void updateSetFeedUrl(const QByteArray& url);
void updateInit();
void updateCheckWithUi(QWidget* parent);
void updateCleanup();

// The highest version an appcast offers and the download page or file of that item; an empty
// version when the feed names none.
struct OfferedUpdate
{
    QString version;
    QString link;
};
OfferedUpdate newestOfferedUpdate(const QByteArray& appcast);
// Compares dotted version numbers part by part ("3.10.0" > "3.9.1"); -1, 0 or 1.
int compareVersions(const QString& a, const QString& b);
