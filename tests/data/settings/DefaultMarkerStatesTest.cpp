/*
 * Checks the process-wide default marker states and the text file that keeps such states. They are
 * written as 0 and 1, each followed by a space, and read back as integers. The file tests work in
 * a temporary folder that is fresh for each test. Reading is lenient about content and strict
 * about access: a bad token just ends the list, while a file that cannot be opened or written
 * gives false.
 */
#include "data/settings/DefaultMarkerStates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MarkerStatesFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::string path(const char* name = markerStatesFileName) const
    {
        return QDir(dir.path()).filePath(name).toStdString();
    }
    QByteArray contents() const
    {
        QFile file(QString::fromStdString(path()));
        // The placeholder keeps a missing file distinct from an empty one, which is a valid result
        // when no states are written.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    void writeRaw(const QByteArray& bytes) const
    {
        QFile file(QString::fromStdString(path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

} // namespace

TEST(DefaultMarkerStatesTest, OneProcessWideObjectThatStartsEmpty)
{
    DefaultMarkerStates* states = defaultMarkerStates();
    ASSERT_NE(states, nullptr);
    EXPECT_TRUE(states->markerStates.empty());
    EXPECT_TRUE(states->sampleChoices.empty());
    EXPECT_TRUE(states->sampleColors.empty());

    // The object outlives the test, so it is reset at the end for whatever runs next in the
    // process.
    states->markerStates = {true, false};
    states->sampleColors["s1"] = {1.0f, 0.5f, 0.0f};
    EXPECT_EQ(defaultMarkerStates(), states);
    EXPECT_EQ(defaultMarkerStates()->markerStates, (std::vector<bool>{true, false}));
    *states = DefaultMarkerStates();
}

TEST_F(MarkerStatesFileTest, WrittenStatesReadBackExactly)
{
    ASSERT_TRUE(writeMarkerStates(path(), {true, false, true}));
    EXPECT_EQ(contents(), QByteArray("1 0 1 "));
    // Starts out filled, so a reader that appended instead of replacing would be caught.
    std::vector<bool> read{false};
    ASSERT_TRUE(readMarkerStates(path(), read));
    EXPECT_EQ(read, (std::vector<bool>{true, false, true}));

    std::vector<bool> many(1001);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = (i * 7) % 3 == 0;
    ASSERT_TRUE(writeMarkerStates(path(), many));
    ASSERT_TRUE(readMarkerStates(path(), read));
    EXPECT_EQ(read, many);

    // No states: an empty file, which reads back as no states.
    ASSERT_TRUE(writeMarkerStates(path(), {}));
    EXPECT_EQ(contents(), QByteArray());
    ASSERT_TRUE(readMarkerStates(path(), read));
    EXPECT_TRUE(read.empty());
}

TEST_F(MarkerStatesFileTest, ReaderTakesAnyIntegersAndStopsAtTheFirstOtherToken)
{
    struct Case
    {
        const char* content;
        std::vector<bool> expected;
    };
    // Nonzero integers are true, so -3 counts as set. In "1 0 1.5 0" the third read takes the 1
    // and the next one stops at ".5"; a number too large to fit ends the list at once.
    const Case cases[] = {
        {"1 2 0", {true, true, false}},    {"0\n1\t\t-3\r\n", {false, true, true}},
        {"  1 0 x 1", {true, false}},      {"1 0 1.5 0", {true, false, true}},
        {"99999999999999999999999 1", {}}, {"", {}},
    };
    for (const Case& c : cases) {
        writeRaw(c.content);
        std::vector<bool> read{true, true, true, true, true};
        EXPECT_TRUE(readMarkerStates(path(), read)) << c.content;
        EXPECT_EQ(read, c.expected) << c.content;
    }
}

TEST_F(MarkerStatesFileTest, UnopenableFilesAreReported)
{
    std::vector<bool> states{true, false};
    EXPECT_FALSE(readMarkerStates(path("absent.txt"), states));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_FALSE(writeMarkerStates(path("no-such-folder/x.txt"), states));
    // A folder of that name cannot be written as a file.
    EXPECT_FALSE(writeMarkerStates(dir.path().toStdString(), states));
}

TEST_F(MarkerStatesFileTest, FullDiskIsNotReportedAsSaved)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Opening /dev/full succeeds and writing to it fails for lack of space, so false has to come
    // from checking the write itself.
    EXPECT_FALSE(writeMarkerStates("/dev/full", std::vector<bool>(10000, true)));
}
