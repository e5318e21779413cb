#pragma once
// Small helpers shared by the test suites.
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Path of a fixture under tests/data.
inline QString dataFile(const QString& name)
{
    return QString::fromUtf8(VELTRANO_TEST_DATA_DIR "/") + name;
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
