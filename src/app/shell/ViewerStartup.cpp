/*
 * Takes the program from process set-up through the dataset choice to the event loop. The order is
 * fixed by Qt: surface format and plugin path come before the application object, fonts, icon and
 * resources after it, and the window after both. The choice then either points the window at a
 * single-species file or loads the comparison files at once, and in both cases the viewer itself
 * is only queued on the window. It starts when events are next processed, normally in app.exec().
 */
#include "app/shell/ViewerStartup.h"

#include "app/datasets/BuiltInDatasets.h"
#include "app/datasets/DatasetDownload.h"
#include "app/datasets/DatasetLocations.h"
#include "app/datasets/DownloadManager.h"
#include "app/dialogs/UI_ViewerDatasetSelectionDialog.h"
#include "app/shell/MainWindow.h"
#include "app/shell/UI_Interface.h"
#include "data/formats/hdf5/CombinedGeneList.h"
#include "data/manager/WQM_DataManager.h"
#include "data/progress/ProgressReporter.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/PluginLoaderCombineHDF5.h"
#include "data/ui/ProgressWidgets.h"
#include "data/ui/Prompter.h"
#include "data/util/LeakCheck.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSurfaceFormat>

#include <iostream>

namespace {

// Runs a workflow of the window once the event loop runs.
void queueWindowSlot(MainWindow& window, void (MainWindow::*slot)())
{
    // Queued although the window lives in the same thread: a direct call would run the whole
    // workflow inside the dataset choice. If the window is destroyed first, Qt discards the call.
    QMetaObject::invokeMethod(&window, slot, Qt::QueuedConnection);
}

void restoreCursor()
{
    QApplication::restoreOverrideCursor();
}

// The comparison path: download, load, hand over to the comparison viewer. False when the
// files are not all there.
bool startComparison(MainWindow& window, const QString& name)
{
    // Override cursors form a stack, so this one needs exactly one restore. The clean-up below
    // therefore runs before the result is looked at, on success and on failure alike.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets pending events be handled before the download and the load keep this thread busy.
    QCoreApplication::processEvents();
    const QStringList files = comparisonFiles(name);
    window.createStatusProgressBar();
    const bool loaded =
        openMultipleHDF5Files(&window, files, datasetLocations().multiSpeciesBaseUrl);
    window.removeStatusProgressBar();
    switchProgressDialogOff(*ProgressReporter::instance());
    restoreCursor();
    if (!loaded)
        return false;
    queueWindowSlot(window, &MainWindow::runComparisonViewer);
    return true;
}

} // namespace

QString executableDirectory()
{
    return applicationDir().absolutePath();
}

void prepareViewerProcess()
{
    // Qt loads its platform plugin while the application object is constructed, so the folder has
    // to be on the search path by then.
    QCoreApplication::addLibraryPath(executableDirectory());
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    // The default applies to OpenGL surfaces created afterwards, hence before any window exists.
    QSurfaceFormat::setDefaultFormat(format);
    // Qt reads this one only before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
}

void configureViewerApplication()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);
    QCoreApplication::setOrganizationName(QStringLiteral("VUXO TORV"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vuxotorv.org"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrano Viewer"));
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QIcon icon;
    for (int size : {32, 64, 128, 256, 512, 1024})
        icon.addFile(QStringLiteral(":/Icons/AppIcon%1").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    installProgressWidgets();
    // Missing resources are only reported on the console; start-up goes on.
    if (!registerDatasetResources())
        std::cout << "no dataset resources at " << datasetResourceFile().toStdString() << std::endl;
    DownloadManager::setPlainHttpHosts(datasetLocations().plainHttpHosts);
}

// Asks at most once: the answer is remembered in the settings under the key below.
void askToDeleteOldDataFiles(QWidget* parent)
{
    UI_Settings* settings = settingsInstance();
    const QString key = QStringLiteral("askedToDeleteOldDataFiles");
    if (settings->value(key, false).toBool())
        return;
    QStringList present;
    for (const char* name : {"data.h5", "mouse.h5"}) {
        const QString path = applicationDir().filePath(QString::fromLatin1(name));
        if (QFileInfo::exists(path))
            present << path;
    }
    // Returns without setting the key, so the question can still come at a later start if one of
    // the files turns up by then.
    if (present.isEmpty())
        return;
    const QMessageBox::StandardButton answer = Prompter::current()->question(
        parent, QStringLiteral("Remove old data files ?"),
        QStringLiteral("Veltrano Viewer switched to a new fileformat. Do you want to delete the "
                       "old data ?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes)
        for (const QString& path : present)
            QFile::remove(path);
    // Stored after either answer, so a No is not asked again.
    settings->setValue(key, true);
    settings->sync();
}

QString chooseDatasetWithDialog(const std::vector<DatasetEntry>& entries)
{
    UI_ViewerDatasetSelectionDialog dialog(entries);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedDataset();
}

bool openMultipleHDF5Files(MainWindow* window, const QStringList& names, const QString& baseUrl)
{
    const QDir folder = applicationDir();
    QStringList paths, missing;
    for (const QString& name : names) {
        const QString path = folder.absoluteFilePath(name);
        paths << path;
        // A failed name does not end the loop: the remaining files are still tried, and the
        // warning below can list all the missing ones together.
        if (!downloadIfMissing(path, baseUrl + name, QString()))
            missing << name;
    }
    if (!missing.isEmpty()) {
        Prompter::current()->warning(
            window, QStringLiteral("Data Not Available"),
            QStringLiteral("The necessary data could not be downloaded and is not available") +
                QStringLiteral("\n\nMissing: ") + missing.join(QStringLiteral(", ")));
        return false;
    }
    // The stand-ins the build made are known by their digests (their key is the file's name);
    // any other file is read by the checker first.
    bool standIns = true;
    // The && stops testing after the first file that does not match, and that one file sends the
    // whole set through the check. completeBaseName drops only the last suffix, so "a.b.h5" is
    // looked up as "a.b".
    for (const QString& path : paths)
        standIns = standIns && isBuiltStandIn(path, QFileInfo(path).completeBaseName());
    // The loader writes straight into the window's data manager and reports through its hub.
    // loadFiles returns 0 for success, which the comparison turns into true.
    PluginLoaderCombineHDF5 loader(&window->dataManager, UI_Interface::callback(window->hub));
    // A refused or damaged file has been reported by the loader; nothing was loaded.
    return loader.loadFiles(paths, CombinedGeneList::ByPosition, ValueTransform{}, false,
                            standIns ? Hdf5FileTrust::Trusted : Hdf5FileTrust::Check) == 0;
}

// Repeats the question until a dataset can start or the chooser returns an empty name. Passing the
// chooser in lets a caller replace the modal dialog with its own function.
bool startChosenDataset(MainWindow& window, const DatasetChooser& chooser)
{
    const std::vector<DatasetEntry> entries = builtInDatasets();
    for (;;) {
        const QString choice = chooser(entries);
        if (choice.isEmpty())
            return false;
        // Stays 0 when the name matches no entry. If two entries shared a name, the later one
        // would decide.
        int kind = 0;
        for (const DatasetEntry& entry : entries)
            if (entry.name == choice)
                kind = entry.kind;
        // Set before either path starts and overwritten on every round, so the next choice
        // replaces the kind left by a comparison that could not start.
        WQM_DataManager::instance()->datasetKind = kind;

        SingleSpeciesDataset dataset;
        // The lookup fills `dataset` and runs only for the single-species kind. Everything else,
        // including a name the lookup does not find, goes on to the comparison path.
        if (kind == SingleSpecies && findSingleSpeciesDataset(choice, dataset)) {
            askToDeleteOldDataFiles(&window);
            const QString fallback = fallbackUrlFor(datasetLocations(), dataset.dataFileName);
            // The last two arguments point to locals that are gone by the time the queued
            // runViewer executes, so the window must take what it needs during this call.
            window.setDatasetSource(dataset.resourcePrefix,
                                    applicationDir().filePath(dataset.dataFileName),
                                    &dataset.datasetKey, &fallback);
            queueWindowSlot(window, &MainWindow::runViewer);
            return true;
        }
        // Without its files the comparison viewer would open empty: ask again instead.
        if (startComparison(window, choice))
            return true;
    }
}

namespace {

// The window is a local here, so it is destroyed on return while the application object in
// viewerMain still exists, as Qt requires of widgets.
int runViewerWindow(QApplication& app)
{
    MainWindow window;
    window.setWindowTitle(QStringLiteral("Veltrino Viewer"));
    window.show();
    // A closed choice ends the program with code 0 without entering the main event loop.
    if (!startChosenDataset(window, chooseDatasetWithDialog))
        return 0;
    return app.exec();
}

} // namespace

int viewerMain(int argc, char** argv)
{
    prepareViewerProcess();
    QApplication app(argc, argv);
    configureViewerApplication();
    const int code = runViewerWindow(app);
    // The window is gone, the display connection and the OpenGL driver are not yet.
    checkForLeaksNow();
    return code;
}
