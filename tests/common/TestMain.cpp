// Test main shared by every suite: a QApplication exists for the whole run, OpenGL widgets and
// offscreen contexts get the same default surface format as the viewer, and settings stores live
// in a temporary folder.
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/ui/ProgressWidgets.h"

#include <QApplication>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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
    return RUN_ALL_TESTS();
}
