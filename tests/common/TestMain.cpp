// Test main shared by every suite: a QApplication exists for the whole run, OpenGL widgets and
// offscreen contexts get the same default surface format as the viewer, settings stores live in a
// temporary folder, and every test starts from empty settings.
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/ProgressWidgets.h"
#include "data/util/LeakCheck.h"

#include <QApplication>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// What one test writes into the per-user store or leaves as the INI folder never reaches the
// next test: each starts with an empty store and no INI file.
class SettingsReset : public ::testing::EmptyTestEventListener
{
public:
    explicit SettingsReset(QString emptyIniFolder) : m_emptyIniFolder(std::move(emptyIniFolder)) {}

    void OnTestStart(const ::testing::TestInfo&) override
    {
        UI_Settings* settings = settingsInstance();
        settings->clear();
        settings->sync();
        setIniSettingsDirectory(m_emptyIniFolder);
    }

private:
    QString m_emptyIniFolder;
};

} // namespace

int main(int argc, char** argv)
{
    // Listing the tests (ctest discovery) must not need a display.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            listing = true;

    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

    if (!std::getenv("VELTRANO_TEST_GL") && !std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("VUXO TORV");
    QCoreApplication::setApplicationName("Veltrano Viewer Tests");
    installProgressWidgets();
#ifdef VELTRANO_H5CHECK
    // Untrusted HDF5 loads go through the checker the build made.
    Hdf5FileCheck::setCheckerPath(QStringLiteral(VELTRANO_H5CHECK));
#endif

    // No test may touch the real per-user settings: every store of this run lives in a folder of
    // its own.
    QTemporaryDir settingsDir;
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, settingsDir.path());
    QTemporaryDir emptyIniFolder;
    // The listener list owns it.
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new SettingsReset(emptyIniFolder.path()));
    const int result = RUN_ALL_TESTS();
    // Leaks are looked for while the application and its display connection exist.
    checkForLeaksNow();
    setIniSettingsDirectory(QString());
    return result;
}
