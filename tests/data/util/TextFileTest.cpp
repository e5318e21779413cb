/*
 * Checks readTextFile on a UTF-8 file with mixed line ends and on a path that cannot be opened.
 */
#include "data/util/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TextFileTest, ReadsTheWholeFileAsUtf8)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath("page.html");
    QFile file(path);
    // Opened without QIODevice::Text, so \r\n reaches the disk as written and the reader has to
    // turn it into \n.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<p>Z\xC3\xBCrich</p>\r\nline 2\n");
    file.close();
    EXPECT_EQ(readTextFile(path), QString::fromUtf8("<p>Z\xC3\xBCrich</p>\nline 2\n"));
}

TEST(TextFileTest, UnreadableFileGivesEmptyTextAndAMessage)
{
    const QString path = "/nonexistent/shader.glsl";
    testing::internal::CaptureStdout();
    const QString text = readTextFile(path);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(printed, "Error reading file /nonexistent/shader.glsl\n");
}
