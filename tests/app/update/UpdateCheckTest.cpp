// The update check reads the feed, compares versions and says plainly when it cannot check.
#include "app/update/UpdateCheck.h"

#include "LoopbackHttpServer.h"
#include "ScriptedPrompter.h"
#include "app/datasets/DownloadManager.h"

#include <gtest/gtest.h>

namespace {

// The newest item stands in the middle, so taking the first or the last would fail. Versions come
// both as an enclosure attribute and as an element of their own.
const char* const kFeed =
    "<?xml version=\"1.0\"?><rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
    "sparkle\"><channel><item><title>3.0.0</title>"
    "<enclosure url=\"https://h/3.0.0.exe\" sparkle:version=\"3.0.0\"/></item>"
    "<item><title>3.10.1</title><link>https://h/notes</link>"
    "<enclosure url=\"https://h/3.10.1.exe\" sparkle:version=\"3.10.1\"/></item>"
    "<item><title>3.9</title><sparkle:version>3.9</sparkle:version></item></channel></rss>";

TEST(UpdateCheckTest, FindsTheNewestOfferedVersion)
{
    // Parts compare as numbers: 10 beats 9, though as text "3.10.0" would sort before "3.9.1". A
    // missing part counts as zero, so 3.0 equals 3.0.0.
    EXPECT_EQ(compareVersions("3.10.0", "3.9.1"), 1);
    EXPECT_EQ(compareVersions("3.0", "3.0.0"), 0);
    EXPECT_EQ(compareVersions("2.9.9", "3.0.0"), -1);
    const OfferedUpdate offered = newestOfferedUpdate(kFeed);
    EXPECT_EQ(offered.version, "3.10.1");
    EXPECT_EQ(offered.link, "https://h/notes");
    // Input that does not parse yields an empty version rather than an error.
    EXPECT_TRUE(newestOfferedUpdate("<html>not a feed").version.isEmpty());
}

TEST(UpdateCheckTest, TellsWhetherAnUpdateExistsOrNoCheckWasMade)
{
    LoopbackHttpServer server;
    server.serve("/appcast/appcast.xml", 200, kFeed);
    server.serve("/current.xml", 200,
                 "<rss><channel><item><enclosure sparkle:version=\"3.0.0\" "
                 "xmlns:sparkle=\"s\"/></item></channel></rss>");
    // The loopback server speaks plain HTTP, so its host is allowed before the feeds are fetched.
    DownloadManager::setPlainHttpHosts({"127.0.0.1"});
    ScriptedPrompter prompter;

    // Starts from the cleaned-up state with no feed set here; the check must then warn rather than
    // report that all is current.
    updateCleanup();
    updateCheckWithUi(nullptr);
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].kind, ScriptedPrompter::Kind::Warning);

    updateSetFeedUrl(server.url("/appcast/appcast.xml").toUtf8());
    updateInit();
    updateCheckWithUi(nullptr);
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[1].title, "Check for updates");
    EXPECT_TRUE(prompter.asked()[1].text.contains("3.10.1 is available"));

    // A new address takes effect without another updateInit(). The prompter keeps its earlier
    // entries, so each check is read at the next index.
    updateSetFeedUrl(server.url("/current.xml").toUtf8());
    updateCheckWithUi(nullptr);
    EXPECT_TRUE(prompter.asked()[2].text.contains("3.0.0 is the newest version"));

    // Nothing is served at this path, and the failed fetch must not pass for "no update".
    updateSetFeedUrl(server.url("/missing.xml").toUtf8());
    updateCheckWithUi(nullptr);
    EXPECT_EQ(prompter.asked()[3].kind, ScriptedPrompter::Kind::Warning);
    EXPECT_TRUE(prompter.asked()[3].text.contains("could not be read"));
    updateCleanup();
    DownloadManager::setPlainHttpHosts({});
}

} // namespace
