// The catalogue look-up and the download of a dataset file with its fallback, against a server
// on 127.0.0.1 that the test runs itself.
#include "app/datasets/DatasetDownload.h"

#include "LoopbackHttpServer.h"
#include "ScriptedPrompter.h"
#include "app/datasets/DownloadManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The body behind both the catalogued and the fallback address: 14 bytes repeated 1000 times, so
// 14000 in all. It has to stay above kDigest, since constants of one source file are initialised
// in the order they are defined and the digest is computed from these bytes.
const QByteArray kData = QByteArray("HDF5 stand-in ").repeated(1000);
// toHex() writes lower-case digits, and the comparison under test is case-sensitive, so toUpper()
// of this value serves the tests as a digest that does not match.
const QString kDigest =
    QString::fromLatin1(QCryptographicHash::hash(kData, QCryptographicHash::Md5).toHex());

TEST(FindCatalogueEntry, TakesTheFirstElementOfTheKeyBelowTheRoot)
{
    struct Case
    {
        const char* name;
        const char* xml;
        const char* location;
        const char* digest;
    };
    // The "other keys around" row holds two rules at once: the element may sit deeper than one
    // level, and the line breaks and spaces around its address are trimmed. A root that itself
    // bears the key does not count. The broken document yields neither address nor digest,
    // although both could be read before the text ends.
    const Case cases[] = {
        {"plain", "<datasets><HumanMTG check=\"abc\">https://h/a.h5</HumanMTG></datasets>",
         "https://h/a.h5", "abc"},
        {"first of two",
         "<datasets><HumanMTG check=\"1\">https://h/1</HumanMTG>"
         "<HumanMTG check=\"2\">https://h/2</HumanMTG></datasets>",
         "https://h/1", "1"},
        {"other keys around",
         "<?xml version=\"1.0\"?><datasets><MouseCH19>https://h/m</MouseCH19>"
         "<group><HumanMTG check=\"x\">\n  https://h/nested\n</HumanMTG></group></datasets>",
         "https://h/nested", "x"},
        {"before the root", "<HumanMTG>https://h/early</HumanMTG>", "", ""},
        {"no digest", "<datasets><HumanMTG>https://h/a.h5</HumanMTG></datasets>", "https://h/a.h5",
         ""},
        {"broken document", "<datasets><HumanMTG check=\"d\">https://h/a", "", ""},
        {"not xml", "\x89HDF\r\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogueEntry entry = findCatalogueEntry(c.xml, QStringLiteral("HumanMTG"));
        EXPECT_EQ(entry.location, QString::fromUtf8(c.location));
        EXPECT_EQ(entry.digest, QString::fromUtf8(c.digest));
    }
}

// Each test starts with both data files served but no catalogue, so a test that wants one calls
// serveCatalogue() before run(). The source's fields may be changed in between, since run() reads
// them afresh on each call.
class DatasetDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        // The test server speaks plain HTTP, which is refused for hosts not named here. The list
        // is static and outlives the fixture, which is why TearDown empties it again.
        DownloadManager::setPlainHttpHosts({QStringLiteral("127.0.0.1")});
        source.dataFilePath = dir.filePath(QStringLiteral("HumanMTG.h5"));
        source.datasetKey = QStringLiteral("HumanMTG");
        source.catalogueUrl = server.url(QStringLiteral("/data/datasets.xml"));
        source.fallbackUrl = server.url(QStringLiteral("/fallback/HumanMTG.h5"));
        server.serve(QStringLiteral("/files/HumanMTG.h5"), 200, kData);
        server.serve(QStringLiteral("/fallback/HumanMTG.h5"), 200, kData);
    }
    void TearDown() override { DownloadManager::setPlainHttpHosts({}); }

    void serveCatalogue(const QString& location, const QString& digest)
    {
        // The other dataset comes first in the document, so a look-up that took the first element
        // instead of the one with the right key would pick the wrong address and digest. The
        // three-argument arg() fills all places in one pass, which keeps a percent sign inside an
        // address from being taken for a place marker.
        server.serve(QStringLiteral("/data/datasets.xml"), 200,
                     QStringLiteral("<datasets><MouseCH19 check=\"0\">%3</MouseCH19>"
                                    "<HumanMTG check=\"%2\">%1</HumanMTG></datasets>")
                         .arg(location, digest, server.url("/files/MouseCH19.h5"))
                         .toUtf8());
    }

    // Runs the download with standard output captured, so that tests can check the code and the
    // printed text together. The code is 2 when the file was stored from either address, 1 when a
    // catalogue address was found but both downloads failed, and 0 when there was no address and
    // the fallback failed too.
    int run()
    {
        testing::internal::CaptureStdout();
        const int code = downloadDataset(source);
        output = testing::internal::GetCapturedStdout();
        return code;
    }

    LoopbackHttpServer server;
    QTemporaryDir dir;
    DatasetSource source;
    ScriptedPrompter prompter;
    std::string output;
};

TEST_F(DatasetDownloadTest, DownloadsTheCataloguedFileOnce)
{
    serveCatalogue(server.url(QStringLiteral("/files/HumanMTG.h5")), kDigest);
    EXPECT_EQ(run(), 2);
    // Equal first and last positions mean the message is printed at most once; they are also equal
    // when it is absent, which the next check rules out.
    EXPECT_EQ(output.find("Download Successful"), output.rfind("Download Successful"));
    EXPECT_NE(output.find("Download Successful"), std::string::npos) << output;
    EXPECT_EQ(server.requests(QStringLiteral("/files/HumanMTG.h5")), 1);
    EXPECT_EQ(server.requests(QStringLiteral("/fallback/HumanMTG.h5")), 0);
    EXPECT_EQ(QFileInfo(source.dataFilePath).size(), kData.size());
    EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(DatasetDownloadTest, AnUpperCaseDigestFailsBothDownloads)
{
    // The fallback is checked against the catalogue's digest as well, so the intact bytes are
    // turned down twice: one message for each transfer, and code 1 because an address was known.
    serveCatalogue(server.url(QStringLiteral("/files/HumanMTG.h5")), kDigest.toUpper());
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(QFileInfo::exists(source.dataFilePath));
    ASSERT_EQ(prompter.asked().size(), 2u);
    for (const auto& prompt : prompter.asked())
        EXPECT_EQ(prompt.title, "Download not successful");
    EXPECT_EQ(server.requests(QStringLiteral("/fallback/HumanMTG.h5")), 1);
}

TEST_F(DatasetDownloadTest, WithoutACatalogueTheFallbackServesSilently)
{
    // No catalogue route: the server answers 404.
    EXPECT_EQ(run(), 2);
    EXPECT_TRUE(prompter.asked().empty());
    EXPECT_TRUE(QFileInfo::exists(source.dataFilePath));
    EXPECT_EQ(server.requests(QStringLiteral("/data/datasets.xml")), 1);
}

TEST_F(DatasetDownloadTest, IgnoresCatalogueLocationsThatAreNotSecure)
{
    for (const QString& location : {QStringLiteral("http://downloads.invalid/HumanMTG.h5"),
                                    QStringLiteral("file:///etc/passwd")}) {
        SCOPED_TRACE(location.toStdString());
        // Takes away the file stored by the previous pass, so that the contents read below must
        // come from this run.
        QFile::remove(source.dataFilePath);
        serveCatalogue(location, kDigest);
        // The server counts requests over the whole test, so each pass compares with its own
        // starting value: 0 to 1, then 1 to 2.
        const int before = server.requests(QStringLiteral("/fallback/HumanMTG.h5"));
        EXPECT_EQ(run(), 2);
        EXPECT_EQ(server.requests(QStringLiteral("/fallback/HumanMTG.h5")), before + 1);
        QFile file(source.dataFilePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), kData);
    }
    EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(DatasetDownloadTest, NoLocationAndAFailedFallbackSayWhy)
{
    // The catalogue itself is served and readable; it is the key set next that has no element in
    // it. The run therefore has no address, tries the fallback and gets a 404, which gives the two
    // messages in that order.
    serveCatalogue(QString(), QString());
    source.datasetKey = QStringLiteral("NotListed");
    source.fallbackUrl = server.url(QStringLiteral("/gone.h5"));
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[0].title, "Download Failed");
    EXPECT_EQ(prompter.asked()[1].title, "Failed to retrieve data location");
    EXPECT_EQ(prompter.asked()[1].text, "Failed to retrieve data location.");
    EXPECT_NE(output.find("Download Not Successful"), std::string::npos);

    // Without a key the run ends before the network is used: neither the catalogue nor the
    // fallback is requested.
    source.datasetKey.clear();
    const int requests = server.totalRequests();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(server.totalRequests(), requests);
}

TEST_F(DatasetDownloadTest, DownloadIfMissingLeavesAPresentFileAlone)
{
    QFile present(source.dataFilePath);
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.write("kept");
    present.close();
    EXPECT_TRUE(downloadIfMissing(source.dataFilePath, source.fallbackUrl, QString()));
    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_EQ(QFileInfo(source.dataFilePath).size(), 4);

    const QString missing = dir.filePath(QStringLiteral("Mouse-Full.h5"));
    EXPECT_TRUE(downloadIfMissing(missing, source.fallbackUrl, kDigest));
    EXPECT_FALSE(downloadIfMissing(dir.filePath(QStringLiteral("Human-Full.h5")),
                                   server.url(QStringLiteral("/gone.h5")), QString()));
}

TEST_F(DatasetDownloadTest, AFileAlreadyThereIsReplacedOnlyByADownloadThatMatchesItsDigest)
{
    const QByteArray old("a file the user already has");
    // A file that cannot be opened gives an empty array, which differs from both expected
    // contents, so a vanished file fails the comparison.
    auto contents = [this] {
        QFile file(source.dataFilePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    auto write = [&] {
        QFile file(source.dataFilePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(old);
    };
    struct Case
    {
        const char* name;
        bool catalogued;
        bool matching;
        bool fallbackServes;
        int code;
    };
    // The last flag moves both addresses: when it is false, the catalogued location and the
    // fallback point to a path without a route. The third row thus has a known address and a
    // correct digest but no data, hence 1, while the second lacks the address and gives 0.
    const Case cases[] = {
        {"digest mismatch on both", true, false, true, 1},
        {"no catalogue, fallback gone", false, false, false, 0},
        {"catalogue location gone, fallback gone", true, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write();
        // Routes stay on the server from one case to the next, so the catalogue is withdrawn first
        // and put back for the cases that list one.
        server.serve(QStringLiteral("/data/datasets.xml"), 404, QByteArray());
        if (c.catalogued)
            serveCatalogue(server.url(c.fallbackServes ? QStringLiteral("/files/HumanMTG.h5")
                                                       : QStringLiteral("/gone.h5")),
                           c.matching ? kDigest : kDigest.toUpper());
        source.fallbackUrl = server.url(c.fallbackServes ? QStringLiteral("/fallback/HumanMTG.h5")
                                                         : QStringLiteral("/gone.h5"));
        EXPECT_EQ(run(), c.code);
        EXPECT_EQ(contents(), old);
        // Nothing half-written is left beside it either.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"HumanMTG.h5"});
    }

    // The fallback still points to the missing path from the last case, so this success can come
    // only from the catalogued file.
    serveCatalogue(server.url(QStringLiteral("/files/HumanMTG.h5")), kDigest);
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(contents(), kData);
}

TEST(BuiltStandIn, IsTheFileWhoseDigestTheBuildsCatalogueLists)
{
    QTemporaryDir dir;
    // Uses EXPECT_TRUE because ASSERT_TRUE needs a function returning void, and this one returns
    // the path. The file is flushed and closed when the local object goes.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString standIn = write(QStringLiteral("HumanMTG.h5"), kData);
    QByteArray changed = kData;
    // Position 100 falls on the third byte of the repeated text (100 = 7 * 14 + 2), an 'F', so the
    // byte really changes while the length stays the same. Only the digest can tell the two files
    // apart.
    changed[100] = 'X';
    const QString edited = write(QStringLiteral("edited.h5"), changed);
    setBuiltCatalogueFile(dir.filePath(QStringLiteral("datasets.xml")));
    EXPECT_FALSE(isBuiltStandIn(standIn, QStringLiteral("HumanMTG"))); // no catalogue yet

    write(QStringLiteral("datasets.xml"),
          QStringLiteral("<datasets><HumanMTG check=\"%1\">http://127.0.0.1:8000/HumanMTG.h5"
                         "</HumanMTG><MouseCH19>http://127.0.0.1:8000/MouseCH19.h5</MouseCH19>"
                         "</datasets>")
              .arg(kDigest)
              .toUtf8());
    EXPECT_TRUE(isBuiltStandIn(standIn, QStringLiteral("HumanMTG")));
    EXPECT_FALSE(isBuiltStandIn(edited, QStringLiteral("HumanMTG")));
    EXPECT_FALSE(isBuiltStandIn(standIn, QStringLiteral("MouseCH19"))); // listed without digest
    EXPECT_FALSE(isBuiltStandIn(standIn, QStringLiteral("HumanC19")));
    EXPECT_FALSE(
        isBuiltStandIn(dir.filePath(QStringLiteral("missing.h5")), QStringLiteral("HumanMTG")));
    // The catalogue path is a process-wide setting and the temporary folder is about to go, so it
    // is reset here.
    setBuiltCatalogueFile(QString());
}

} // namespace
