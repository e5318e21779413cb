// File and in-memory transfers against a server on 127.0.0.1 that the test runs itself.
#include "app/datasets/DownloadManager.h"

#include "LoopbackHttpServer.h"
#include "ScriptedPrompter.h"
#include "data/progress/ProgressReporter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// 18 bytes repeated 4000 times, 72000 in all.
const QByteArray kBody = QByteArray("single-cell bytes ").repeated(4000);

// Gives the digest in lower-case hexadecimal, the form a download accepts; the same digits in
// upper case count as a mismatch.
QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Tests put routes on the server and then call download(), which stores to `target`; a test may
// point `target` elsewhere first. Messages gather in `prompter` over the whole test.
class DownloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(dir.isValid());
        DownloadManager::setPlainHttpHosts({QStringLiteral("127.0.0.1")});
        target = dir.filePath(QStringLiteral("HumanMTG.h5"));
    }
    void TearDown() override
    {
        // Both settings are static, so a host list or a short timeout set by one test would
        // otherwise reach the next one in the same process.
        DownloadManager::setPlainHttpHosts({});
        DownloadManager::setTransferTimeout(60000);
    }

    // A file download with progress, waited for.
    bool download(const QString& url, const QString& digest)
    {
        DownloadManager manager;
        manager.showProgress = true;
        manager.download(url, digest, target);
        // The transfer runs asynchronously, so its result may be read only after wait() has
        // returned; the manager must also live until then.
        manager.wait();
        EXPECT_TRUE(manager.finished);
        return manager.succeeded;
    }

    LoopbackHttpServer server;
    QTemporaryDir dir;
    QString target;
    ScriptedPrompter prompter;
};

TEST_F(DownloadManagerTest, StoresAFileWhoseDigestMatchesAndShowsItsSpeed)
{
    server.serve(QStringLiteral("/HumanMTG.h5"), 200, kBody);
    ASSERT_TRUE(download(server.url(QStringLiteral("/HumanMTG.h5")), md5(kBody)));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kBody);
    EXPECT_TRUE(prompter.asked().empty());
    // The reporter keeps the text of the last run after that run has ended, so it can be read here
    // although the reporter is idle.
    EXPECT_TRUE(ProgressReporter::instance()->text().startsWith("Downloading HumanMTG - "))
        << ProgressReporter::instance()->text().toStdString();
    EXPECT_TRUE(ProgressReporter::instance()->isIdle());
    // No temporary file is left beside the data.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"HumanMTG.h5"});
}

TEST_F(DownloadManagerTest, RefusesEveryAnswerThatIsNotTheDataset)
{
    struct Case
    {
        const char* name;
        int status;
        QString digest;
        const char* title;
    };
    // The first two rows deliver the complete body with status 200 and fail on the digest alone.
    // The others fail on the status, including 204 and 304, which are not errors in HTTP but bring
    // no dataset.
    const Case cases[] = {
        {"wrong digest", 200, md5("other"), "Download not successful"},
        {"upper-case digest", 200, md5(kBody).toUpper(), "Download not successful"},
        {"not found", 404, QString(), "Download Failed"},
        {"not modified", 304, QString(), "Download Failed"},
        {"no content", 204, QString(), "Download Failed"},
        {"server error", 500, QString(), "Download Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file already at the target is neither removed nor touched by a failed download.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("the user's file");
        old.close();
        // Turns the case name into a path, "wrong digest" into "/wrong-digest", so each case has a
        // route of its own.
        const QString path = QStringLiteral("/") + QString::fromLatin1(c.name).replace(' ', '-');
        // Responses with status 204 or 304 have no body in HTTP, so none is served for them.
        server.serve(path, c.status, c.status == 204 || c.status == 304 ? QByteArray() : kBody);
        // Messages add up over the cases, so the count is taken anew to show that each failure
        // brings exactly one.
        const size_t before = prompter.asked().size();
        EXPECT_FALSE(download(server.url(path), c.digest));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the user's file"));
        old.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  QStringList{QFileInfo(target).fileName()});
        ASSERT_EQ(prompter.asked().size(), before + 1);
        EXPECT_EQ(prompter.asked().back().title, c.title);
    }
    EXPECT_EQ(prompter.asked().front().kind, ScriptedPrompter::Kind::Information);
    EXPECT_EQ(prompter.asked().front().text, "Download not successful");
}

TEST_F(DownloadManagerTest, ReportsARedirectWithoutFollowingIt)
{
    LoopbackHttpServer::Route moved;
    moved.status = 302;
    // The header holds a path without a host. The message checked below shows it in full, resolved
    // against the address that was requested.
    moved.headers = {{"Location", "/elsewhere.h5"}};
    server.serve(QStringLiteral("/moved.h5"), moved);
    server.serve(QStringLiteral("/elsewhere.h5"), 200, kBody);
    EXPECT_FALSE(download(server.url(QStringLiteral("/moved.h5")), QString()));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(server.requests(QStringLiteral("/elsewhere.h5")), 0);
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].title, "Download Redirected");
    EXPECT_EQ(prompter.asked()[0].text, server.url(QStringLiteral("/moved.h5")) +
                                            " was redirected with code: 302\n " +
                                            server.url(QStringLiteral("/elsewhere.h5")) + "\n");
}

TEST_F(DownloadManagerTest, GivesUpOnAStalledServer)
{
    LoopbackHttpServer::Route stalled;
    stalled.stall = true;
    server.serve(QStringLiteral("/stalled.h5"), stalled);
    // Replaces the 60000 ms that TearDown sets again, so the test need not wait a minute for the
    // transfer to be given up.
    DownloadManager::setTransferTimeout(200);
    EXPECT_FALSE(download(server.url(QStringLiteral("/stalled.h5")), QString()));
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].title, "Download Failed");
}

TEST_F(DownloadManagerTest, KeepsABusyBarWhenTheSizeIsUnknown)
{
    LoopbackHttpServer::Route unsized;
    unsized.body = kBody;
    // Without a length header the total is unknown while the bytes arrive; the digest still has to
    // match at the end.
    unsized.sendLength = false;
    server.serve(QStringLiteral("/unsized.h5"), unsized);
    QProgressBar bar;
    // The reporter is shared and outlives this local bar, so the pointer must be cleared before
    // the test returns. The download between is checked with EXPECT_TRUE, which carries on after a
    // failure and so still reaches that line.
    ProgressReporter::instance()->statusBar = &bar;
    EXPECT_TRUE(download(server.url(QStringLiteral("/unsized.h5")), md5(kBody)));
    ProgressReporter::instance()->statusBar = nullptr;
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // percentage.
    EXPECT_EQ(bar.maximum(), 0);
    // The name shown comes from the target file, not from the address, which ends in "unsized.h5".
    EXPECT_TRUE(bar.format().startsWith("Downloading HumanMTG - ")) << bar.format().toStdString();
}

TEST_F(DownloadManagerTest, RefusesLocationsThatAreNotSecure)
{
    server.serve(QStringLiteral("/HumanMTG.h5"), 200, kBody);
    // Takes back the exception made in SetUp, so the first address, which the server would answer,
    // is now refused for its scheme.
    DownloadManager::setPlainHttpHosts({});
    const QString sources[] = {server.url(QStringLiteral("/HumanMTG.h5")),
                               QStringLiteral("file:///etc/hostname"),
                               QStringLiteral("ftp://127.0.0.1/HumanMTG.h5")};
    for (const QString& url : sources) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(download(url, QString()));
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(prompter.asked().back().title, "Download Failed");
    }
    // The refusal comes before any connection, so the server has seen nothing. HTTPS is accepted
    // even with the host list empty.
    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_TRUE(DownloadManager::isAcceptedLocation(QUrl("https://viewer.example/data/x.h5")));
}

TEST_F(DownloadManagerTest, ReportsATargetThatCannotBeWritten)
{
    server.serve(QStringLiteral("/HumanMTG.h5"), 200, kBody);
    // The folder does not exist and is not created by the download. The failure shows before the
    // request goes out, as the count of 0 below proves.
    target = dir.filePath(QStringLiteral("missing-folder/HumanMTG.h5"));
    EXPECT_FALSE(download(server.url(QStringLiteral("/HumanMTG.h5")), QString()));
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].title, "Cannot Save File");
    EXPECT_EQ(prompter.asked()[0].text, target + " cannot be saved!");
    EXPECT_EQ(server.totalRequests(), 0);
}

TEST_F(DownloadManagerTest, FetchesIntoMemorySilently)
{
    server.serve(QStringLiteral("/data/datasets.xml"), 200, "<datasets/>");
    DownloadManager manager;
    manager.fetch(server.url(QStringLiteral("/data/datasets.xml")));
    manager.wait();
    EXPECT_EQ(manager.buffer, QByteArray("<datasets/>"));

    DownloadManager missing;
    missing.fetch(server.url(QStringLiteral("/nothing.xml")));
    missing.wait();
    // The body of an error answer does not end up in the buffer, so an empty buffer is what a
    // caller sees after a failed fetch.
    EXPECT_TRUE(missing.buffer.isEmpty());
    EXPECT_TRUE(prompter.asked().empty());

    // A fetch, even one that shows its failures, leaves a run it did not start open.
    ProgressReporter* reporter = ProgressReporter::instance();
    // An open run makes the reporter busy with a text of its own. If the fetch below started or
    // finished a run, the text or the idle state would differ afterwards.
    ProgressRun computing(reporter, 10, QStringLiteral("Computing"));
    DownloadManager shown;
    shown.showProgress = true;
    shown.fetch(server.url(QStringLiteral("/data/datasets.xml")));
    shown.wait();
    EXPECT_EQ(shown.buffer, QByteArray("<datasets/>"));
    EXPECT_FALSE(reporter->isIdle());
    EXPECT_EQ(reporter->text(), "Computing");
}

} // namespace
