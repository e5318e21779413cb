/*
 * Fetches an appcast, picks the highest version in it and compares that with the program's own.
 * The feed address and the initialised flag are shared file-level state: both must be set before
 * updateCheckWithUi, in either order, or it only warns. The check blocks until the download is
 * over, then ends in exactly one message.
 */
#include "app/update/UpdateCheck.h"

#include "app/datasets/DatasetLocations.h"
#include "app/datasets/DownloadManager.h"
#include "app/datasets/PlainMessageText.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace {

const char* const kTitle = "Check for updates";

QByteArray g_feedUrl;
bool g_initialised = false;

} // namespace

QString viewerVersion()
{
    return QStringLiteral("3.0.0");
}

QString defaultUpdateFeedUrl()
{
    QString url = productWebsite() + QStringLiteral("appcast/appcast.xml");
    // Without INI settings, or without the key in them, the built-in address stays.
    if (QSettings* ini = iniSettings(false))
        url = ini->value(QStringLiteral("update/feedUrl"), url).toString();
    return url;
}

void updateSetFeedUrl(const QByteArray& url)
{
    g_feedUrl = url;
}

void updateInit()
{
    g_initialised = true;
}

// Clears only the flag; the address is kept, so updateInit alone makes the check usable again.
void updateCleanup()
{
    g_initialised = false;
}

// Missing parts count as 0, so "3.0" equals "3.0.0", and so does a part that is not a number,
// because toInt then returns 0. The first difference decides: "3.1" against "3.0.9" returns 1 at
// the second part, and the 9 is not read.
int compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (int i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int x = i < left.size() ? left[i].toInt() : 0;
        const int y = i < right.size() ? right[i].toInt() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

OfferedUpdate newestOfferedUpdate(const QByteArray& appcast)
{
    OfferedUpdate newest;
    QXmlStreamReader xml(appcast);
    OfferedUpdate item;
    // A parse error ends the loop, but items completed before it still count.
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("item")) {
                // Starting afresh also drops a link or version read outside an item, such as the
                // channel's own link.
                item = OfferedUpdate();
            } else if (xml.name() == QLatin1String("enclosure")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                // name() is the local name without its prefix, so "sparkle:version" matches as
                // "version".
                for (const QXmlStreamAttribute& attribute : attributes)
                    if (attribute.name() == QLatin1String("version"))
                        item.version = attribute.value().toString().trimmed();
                // The enclosure's address only fills a gap, while a link element overwrites it;
                // the link element therefore wins whichever comes first.
                if (item.link.isEmpty())
                    item.link = attributes.value(QStringLiteral("url")).toString();
            } else if (xml.name() == QLatin1String("version")) {
                item.version = xml.readElementText().trimmed();
            } else if (xml.name() == QLatin1String("link")) {
                item.link = xml.readElementText().trimmed();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("item")) {
            // Items without a version are skipped. The strict comparison keeps the earlier of two
            // items with equal versions.
            if (!item.version.isEmpty() &&
                (newest.version.isEmpty() || compareVersions(item.version, newest.version) > 0))
                newest = item;
        }
    }
    return newest;
}

void updateCheckWithUi(QWidget* parent)
{
    Prompter* prompter = Prompter::current();
    const QString title = QString::fromLatin1(kTitle);
    const QString feed = QString::fromUtf8(g_feedUrl);
    if (!g_initialised || feed.isEmpty()) {
        prompter->warning(parent, title,
                          QStringLiteral("The update check is not set up, so no check was made."));
        return;
    }
    DownloadManager manager;
    manager.fetch(feed);
    manager.wait();
    const OfferedUpdate offered = newestOfferedUpdate(manager.buffer);
    // An empty buffer, an unreadable feed and a feed without versions all end here.
    if (offered.version.isEmpty()) {
        prompter->warning(parent, title,
                          plainMessageText(QStringLiteral("The update feed ") + feed +
                                           QStringLiteral(" could not be read, so no check "
                                                          "was made.")));
        return;
    }
    if (compareVersions(offered.version, viewerVersion()) > 0) {
        // This arg() overload replaces all markers in one pass, so a "%2" inside the feed's text
        // stays as it is.
        prompter->information(
            parent, title,
            plainMessageText(QStringLiteral("Veltrano Viewer %1 is available (this is %2).%3")
                                 .arg(offered.version, viewerVersion(),
                                      offered.link.isEmpty()
                                          ? QString()
                                          : QStringLiteral("\nDownload it from ") + offered.link)));
        return;
    }
    prompter->information(
        parent, title,
        QStringLiteral("Veltrano Viewer %1 is the newest version.").arg(viewerVersion()));
}
