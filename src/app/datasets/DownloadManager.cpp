/*
 * Runs one HTTP transfer at a time, either into a file with a digest check or into a memory
 * buffer. download() and fetch() start the request and return; the reply's signals then collect
 * the data while wait() runs the event loop. The finish handlers judge the reply, keep or discard
 * the data, and call endTransfer(), which sets the flag that wait() watches. A refused address or
 * unwritable file sets the same flag at once, so wait() may follow in every case. Accepted
 * plain-http hosts and the timeout are shared by all managers.
 */
#include "app/datasets/DownloadManager.h"

#include "app/datasets/PlainMessageText.h"
#include "data/progress/ProgressReporter.h"
#include "data/ui/Prompter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <iostream>

namespace {

// The display counts in thousandths rather than bytes, so its int range does not depend on the
// file size.
constexpr int kSteps = 1000;

QStringList g_plainHttpHosts;
// A stalled server must not keep the viewer waiting for ever.
int g_transferTimeout = 60000;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
           status == 308;
}

// 2xx with a body: "No Content" and "Reset Content" carry no dataset.
bool isSuccessStatus(int status)
{
    return status >= 200 && status < 300 && status != 204 && status != 205;
}

void warn(const QString& title, const QString& text)
{
    Prompter::current()->warning(nullptr, title, plainMessageText(text));
}

} // namespace

DownloadManager::DownloadManager() : QObject(nullptr) {}

DownloadManager::~DownloadManager()
{
    // A reply is still held here when the manager goes away before endTransfer() has run.
    if (reply)
        reply->deleteLater();
}

bool DownloadManager::isAcceptedLocation(const QUrl& url)
{
    // Relative addresses and others without a host end here. Of the rest, https passes, http
    // passes for a listed host, and a scheme such as ftp is refused.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") &&
           g_plainHttpHosts.contains(url.host(), Qt::CaseInsensitive);
}

void DownloadManager::setPlainHttpHosts(const QStringList& hosts)
{
    g_plainHttpHosts = hosts;
}

QStringList DownloadManager::plainHttpHosts()
{
    return g_plainHttpHosts;
}

void DownloadManager::setTransferTimeout(int milliseconds)
{
    // Negative values become 0, for which get() sets no timeout on the request.
    g_transferTimeout = std::max(0, milliseconds);
}

int DownloadManager::transferTimeout()
{
    return g_transferTimeout;
}

QNetworkReply* DownloadManager::get(const QUrl& url)
{
    QNetworkRequest request(url);
    // The location check covers the address that was passed in, so redirects are not followed. One
    // arrives as a finished reply with its 3xx status, which the finish handlers treat as a
    // failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (g_transferTimeout > 0)
        request.setTransferTimeout(g_transferTimeout);
    return networkManager.get(request);
}

void DownloadManager::download(const QString& url, const QString& digest, const QString& path)
{
    expectedDigest = digest;
    const QString baseName = QFileInfo(path).baseName();
    m_targetPath = path;
    // Whatever is at the target stays until a complete, verified download replaces it.
    finished = false;
    succeeded = false;
    // Without this, a manager used for a second file would mix the bytes of the first into its
    // digest.
    hash.reset();
    m_rangeKnown = false;

    const QUrl location(url);
    if (!isAcceptedLocation(location)) {
        warn(QStringLiteral("Download Failed"),
             url + QStringLiteral(" is not an accepted download location (https only)."));
        // Needed on the early ways out too: no reply exists to end the transfer, and wait() would
        // never return.
        finished = true;
        return;
    }
    file.setFileName(path);
    // Opened before the request is sent, so an unwritable target costs no transfer.
    if (!file.open(QIODevice::WriteOnly)) {
        warn(QStringLiteral("Cannot Save File"), path + QStringLiteral(" cannot be saved!"));
        finished = true;
        return;
    }

    reply = get(location);
    connect(reply, &QNetworkReply::downloadProgress, this, &DownloadManager::downloadProgress);
    connect(reply, &QNetworkReply::finished, this, &DownloadManager::downloadFileFinished);
    connect(reply, &QNetworkReply::readyRead, this, &DownloadManager::downloadFileReadyRead);

    if (showProgress) {
        progressText = QStringLiteral("Downloading ") + baseName;
        // A run of no items: the bar or dialog is a busy indicator until the size is known.
        m_progressRun.reset();
        // The earlier run was ended first. Assigning directly would create the new run while the
        // old one still existed.
        m_progressRun =
            std::make_unique<ProgressRun>(ProgressReporter::instance(), 0, progressText);
    }
    downloadTime.start();
    // The transfer may already end in here, which sets reply to null; nothing after this may rely
    // on it.
    QCoreApplication::processEvents();
}

void DownloadManager::fetch(const QString& url)
{
    // succeeded is not touched by a fetch. Its outcome is read from the buffer, which is empty
    // after a failure.
    finished = false;
    buffer.clear();
    const QUrl location(url);
    if (!isAcceptedLocation(location)) {
        if (showProgress)
            warn(QStringLiteral("Download Failed"),
                 url + QStringLiteral(" is not an accepted download location (https only)."));
        finished = true;
        return;
    }
    reply = get(location);
    connect(reply, &QNetworkReply::finished, this, &DownloadManager::downloadFinished);
    connect(reply, &QNetworkReply::readyRead, this, &DownloadManager::downloadReadyRead);
}

void DownloadManager::wait()
{
    // Sleeps until an event arrives. The slots that set finished run inside this call, so the loop
    // sees the change as soon as it returns.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void DownloadManager::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    ProgressReporter* reporter = ProgressReporter::instance();
    if (showProgress) {
        ProgressDisplay* display = ProgressReporter::display();
        // The range follows the byte count once the server has announced it; without one the
        // busy indicator stays (Qt reports the received count as the total at the very end).
        // The reporter's item flags are not used for bytes: that would be one flag per byte.
        const bool announced =
            reply && reply->header(QNetworkRequest::ContentLengthHeader).isValid();
        if (!m_rangeKnown && bytesTotal > 0 && announced) {
            m_rangeKnown = true;
            if (display)
                display->rangeReset(*reporter, kSteps);
        }
        if (m_rangeKnown && display) {
            // With 4000 bytes in total, 1000 received give 1000 * 0.25 = step 250. The end is set
            // directly, since cutting off the fraction could leave the display one step short.
            const int value = bytesReceived == bytesTotal
                                  ? kSteps
                                  : int(float(bytesReceived) * (float(kSteps) / float(bytesTotal)));
            display->valueChanged(*reporter, value);
        }
        // Handlers can run in here and end the transfer, so the code below uses local values and
        // progressText, not reply.
        QCoreApplication::processEvents();
    }

    // At least 1 ms, so the first report cannot divide by zero. For example, 3145728 bytes after
    // 2000 ms are 1572864 bytes per second, shown as 1.5 MB/s.
    const double milliseconds = std::max<qint64>(1, downloadTime.elapsed());
    double speed = double(bytesReceived) * 1000.0 / milliseconds;
    QString unit;
    if (speed < 1024) {
        unit = QStringLiteral("bytes/sec");
    } else if (speed < 1024 * 1024) {
        speed /= 1024;
        unit = QStringLiteral("kB/s");
    } else {
        speed /= 1024 * 1024;
        unit = QStringLiteral("MB/s");
    }
    if (showProgress)
        reporter->setText(progressText +
                          QStringLiteral(" - %1 %2").arg(speed, 3, 'f', 1).arg(unit));
}

void DownloadManager::downloadFileReadyRead()
{
    if (!reply)
        return;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    // The digest and the file take the same chunk in the same order, so the digest describes what
    // was passed on for writing.
    hash.addData(chunk);
    file.write(chunk);
}

// Returns true when the reply is a failure, after telling the user why. Network errors come first
// because they may leave no HTTP status; redirects come before the general status test, which
// would otherwise report them as plain failures.
bool DownloadManager::reportFailedReply()
{
    if (reply->error() != QNetworkReply::NoError) {
        warn(QStringLiteral("Download Failed"), reply->errorString());
        return true;
    }
    // A missing status reads as 0, which is no success.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (isRedirectStatus(status)) {
        reportRedirect();
        return true;
    }
    if (!isSuccessStatus(status)) {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        warn(QStringLiteral("Download Failed"),
             reply->url().toString() + QStringLiteral(" answered with status ") +
                 QString::number(status) + (reason.isEmpty() ? QString() : " " + reason) +
                 QStringLiteral(" and sent no data."));
        return true;
    }
    return false;
}

void DownloadManager::downloadFileFinished()
{
    m_progressRun.reset();
    // Takes in bytes that no readyRead signal has delivered yet; this must happen before the
    // digest is read and the file committed.
    downloadFileReadyRead();

    if (reportFailedReply()) {
        file.cancelWriting();
        file.commit(); // discards the temporary file
    } else {
        // An empty expected digest skips the comparison; otherwise it has to be lower-case hex.
        succeeded = expectedDigest.isEmpty() ||
                    QString::fromLatin1(hash.result().toHex()) == expectedDigest;
        if (!succeeded) {
            Prompter::current()->information(nullptr, QStringLiteral("Download not successful"),
                                             QStringLiteral("Download not successful"));
            file.cancelWriting();
            file.commit();
        } else if (!file.commit()) {
            // The download counts as successful only once the file is in place, so a failed commit
            // takes the success back.
            succeeded = false;
            warn(QStringLiteral("Cannot Save File"),
                 m_targetPath + QStringLiteral(" cannot be saved!"));
        }
    }
    endTransfer();
}

void DownloadManager::downloadReadyRead()
{
    if (reply)
        buffer.append(reply->readAll());
}

void DownloadManager::downloadFinished()
{
    downloadReadyRead();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError || !isSuccessStatus(status);
    // A fetch has no progress run of its own: one that is open belongs to someone else.
    if (showProgress && failed)
        reportFailedReply();
    // Drops a partial body or the text of an error page, so callers can take a non-empty buffer as
    // a complete answer.
    if (failed)
        buffer.clear();
    endTransfer();
}

void DownloadManager::reportRedirect()
{
    if (!reply)
        return;
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty())
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The target may be relative: "/new/a.h5" is resolved against the address that was requested.
    warn(QStringLiteral("Download Redirected"),
         reply->url().toString() + QStringLiteral(" was redirected with code: ") +
             QString::number(status) + QStringLiteral("\n ") +
             reply->url().resolved(target).toString() + QStringLiteral("\n"));
}

void DownloadManager::endTransfer()
{
    // This runs inside a signal of the reply itself, so the object must not be deleted until
    // control is back in the event loop.
    reply->deleteLater();
    reply = nullptr;
    // Set last: it releases wait(), and by then the outcome is settled and the reply let go.
    finished = true;
}
