/*
 * Checks that a safe write either replaces the target completely or leaves the old state alone,
 * and that the result tells what happened. writeThe() runs the same check with whole bytes and
 * with a text stream, since both entry points have to keep the same promises. Failures of the
 * system come from the writefailure scenes; the others come from a fill callback that gives up or
 * from a target that is a folder or a device.
 */
#include "data/util/SafeFileWrite.h"

#include "WriteFailureCases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Well past the size limit of the full-disk case.
const QByteArray kContent = QByteArray("0123456789abcdef,").repeated(200);

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The marker keeps an unreadable file from looking like an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The two ways of writing: whole bytes, and a buffered text stream.
enum class Way { Bytes, Stream };

FileWriteResult writeThe(Way way, const QString& path, const QByteArray& content)
{
    if (way == Way::Bytes)
        return writeBytesSafely(path, content);
    return writeFileSafely(
        path,
        [&](QIODevice& file) {
            QTextStream stream(&file);
            stream << QString::fromLatin1(content);
            // The stream buffers, so a failed write may show only once flushed; reading status()
            // first could report Ok for data that never reached the device.
            stream.flush();
            return stream.status() == QTextStream::Ok;
        },
        WriteMode::Text);
}

const Way kWays[] = {Way::Bytes, Way::Stream};

class SafeFileWriteFailureTest : public ::testing::TestWithParam<writefailure::Case>
{
protected:
    void SetUp() override
    {
        // An empty string means the condition can be set up here; otherwise the case is skipped
        // with the reason.
        const std::string why = writefailure::unavailable(GetParam().condition);
        if (!why.empty())
            GTEST_SKIP() << why;
    }
};

} // namespace

TEST_P(SafeFileWriteFailureTest, FailsWithTheSystemsReasonAndLeavesTheFolderAsItWas)
{
    for (Way way : kWays) {
        SCOPED_TRACE(int(way));
        // A fresh scene for each way, so the second does not start from what the first left
        // behind.
        writefailure::Scene scene(GetParam(), QStringLiteral("table.csv"));
        FileWriteResult result;
        scene.run([&] { result = writeThe(way, scene.target(), kContent); });
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.path, QDir::toNativeSeparators(scene.target()));
        EXPECT_EQ(result.reason, writefailure::expectedReason(GetParam().condition));
        // Only a full disk lets the temporary file be made.
        EXPECT_EQ(result.opened, GetParam().condition == writefailure::Condition::FullDisk);
        EXPECT_TRUE(scene.untouched());
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, SafeFileWriteFailureTest,
                         ::testing::ValuesIn(writefailure::cases()), writefailure::caseName);

TEST(SafeFileWriteTest, ReplacesAnOldFileAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    for (Way way : kWays) {
        SCOPED_TRACE(int(way));
        // One name for each way, out0.csv and out1.csv, which is why two files are expected at the
        // end.
        const QString path = dir.filePath(QStringLiteral("out%1.csv").arg(int(way)));
        ASSERT_TRUE(writeBytesSafely(path, "old").ok());
        // A new file normally gets its permissions from the umask, often readable by others, so
        // this narrower set shows that the old ones were carried over.
        const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        ASSERT_TRUE(QFile::setPermissions(path, permissions));
        const FileWriteResult result = writeThe(way, path, kContent);
        EXPECT_TRUE(result.ok()) << result.reason.toStdString();
        EXPECT_TRUE(result.reason.isEmpty());
        EXPECT_EQ(readAll(path), kContent);
        // The owner's bits also show as the user's.
        EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), permissions);
    }
    // Nothing but the targets is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(SafeFileWriteTest, AFillThatGivesUpLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.png"));
    ASSERT_TRUE(writeBytesSafely(path, writefailure::kOldContent).ok());

    const FileWriteResult result = writeFileSafely(path, [](QIODevice& file) {
        // These four bytes must end up neither in image.png nor in a file beside it.
        file.write("half");
        return false; // an encoder that failed half-way
    });
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(readAll(path), writefailure::kOldContent);
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would be
    // found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("image.png")});
}

TEST(SafeFileWriteTest, AFolderIsNeverReplaced)
{
    QTemporaryDir dir;
    for (Way way : kWays) {
        const FileWriteResult result = writeThe(way, dir.path(), kContent);
        EXPECT_FALSE(result.ok()) << int(way);
        EXPECT_TRUE(QFileInfo(dir.path()).isDir());
    }
    // Without NoDotAndDotDot the entries . and .. would count and the folder would not pass as
    // empty.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(SafeFileWriteTest, ADeviceIsNeitherWrittenNorReplaced)
{
    // A temporary file renamed over /dev/null would turn the device into a plain file.
    for (const char* device : {"/dev/null", "/dev/full"}) {
        const QString path = QString::fromLatin1(device);
        // /dev/full exists on Linux but not on every platform.
        if (!QFileInfo(path).exists())
            continue;
        for (Way way : kWays) {
            const FileWriteResult result = writeThe(way, path, kContent);
            EXPECT_EQ(result.reason, "Not a regular file") << device << " " << int(way);
            EXPECT_FALSE(result.opened);
        }
        // isFile() is false for a device; true would mean that a plain file had taken its place.
        EXPECT_FALSE(QFileInfo(path).isFile()) << device;
    }
}
