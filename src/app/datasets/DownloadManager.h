#pragma once
// One HTTP(S) transfer on the GUI thread: into a file (streamed to disk and into an MD5 hash,
// with progress in the status bar or progress dialog) or into memory (the dataset catalogue).
// The caller keeps the object alive on its stack and waits, processing events, until `finished`
// is set:
//
//   DownloadManager manager;
//   manager.showProgress = true;
//   manager.download(url, digest, path);
//   manager.wait();
//   if (manager.succeeded) ...
//
// Only answers with a success status count; redirects are reported, never followed. A file
// download writes to a temporary file beside the target and renames it only when the transfer
// succeeded and the digest matched, so the target never holds a partial or wrong file.
#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class ProgressRun;
class QNetworkReply;

class DownloadManager : public QObject
{
    Q_OBJECT
public:
    DownloadManager();
    // The reply, if any, goes through deferred deletion.
    ~DownloadManager() override;

    // Starts a file download of `url` into `path`; returns at once. An empty digest skips the
    // check. An existing file at `path` is replaced only when the download succeeds.
    void download(const QString& url, const QString& digest, const QString& path);
    // Starts an in-memory transfer of `url` into `buffer`; returns at once.
    void fetch(const QString& url);
    // Processes events until the transfer has finished.
    void wait();

    // https, or plain http to one of the hosts allowed for it (a local test server).
    static bool isAcceptedLocation(const QUrl& url);
    // Hosts (such as "127.0.0.1") that may be reached over plain http; empty by default.
    static void setPlainHttpHosts(const QStringList& hosts);
    static QStringList plainHttpHosts();
    // Milliseconds without any data after which a transfer fails; 0 keeps Qt's default (none).
    static void setTransferTimeout(int milliseconds);
    static int transferTimeout();

    QNetworkAccessManager networkManager;
    QNetworkReply* reply = nullptr;
    QSaveFile file;
    QElapsedTimer downloadTime;
    bool showProgress = false;
    bool finished = false;
    bool succeeded = false;
    QString expectedDigest;
    QString progressText;
    QCryptographicHash hash{QCryptographicHash::Md5};
    QByteArray buffer;

public slots:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFileReadyRead();
    void downloadFileFinished();
    void downloadReadyRead();
    void downloadFinished();
    void reportRedirect();

private:
    QNetworkReply* get(const QUrl& url);
    // The failure box of a transfer that ended without a success status; false when it did.
    bool reportFailedReply();
    void endTransfer();

    QString m_targetPath;
    // The file download's progress, from its start to its end or this object's.
    std::unique_ptr<ProgressRun> m_progressRun;
    // Set once the progress range follows the byte count.
    bool m_rangeKnown = false;
};
