#pragma once
// Small helpers shared by the test suites.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

// Path of a fixture under tests/data.
inline QString dataFile(const QString& name)
{
    return QString::fromUtf8(VELTRANO_TEST_DATA_DIR "/") + name;
}

// Writes a small fixture file into a test's temporary directory and returns its path.
inline QString writeFixtureFile(const QTemporaryDir& dir, const QString& name,
                                const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(text), text.size());
    return path;
}

// True in the sanitizer build, where exhaustive loops run on a sample instead.
constexpr bool sanitizerBuild()
{
#ifdef VELTRANO_SANITIZER_BUILD
    return true;
#else
    return false;
#endif
}

} // namespace testsupport
