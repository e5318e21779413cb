// The Help menu, the About dialog, the update check and the commands the viewer does not offer.
#include "app/shell/MainWindow.h"

#include "app/datasets/DatasetLocations.h"
#include "app/dialogs/UI_AboutDialog.h"
#include "app/update/UpdateCheck.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"
#include "panels/docks/UI_DockableWidget.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// Plain ASCII, so the Latin-1 conversion in openMoviesWebsite loses nothing.
const char* const kMoviesChannel = "https://www.youtube.com/@VeltranoViewer";

} // namespace

// The dialog is made on the first call and kept in aboutDialog; later calls show the same one, so
// setupUi runs once per dialog.
void MainWindow::aboutTriggered()
{
    if (!aboutDialog) {
        aboutDialog = new UI_AboutDialog(this, Qt::Dialog);
        aboutDialog->setupUi();
    }
    aboutDialog->show();
    // Showing a dialog that is already visible does not bring it forward, so one hidden behind
    // another window needs this.
    aboutDialog->raise();
}

void MainWindow::checkForUpdatesTriggered()
{
    updateCheckWithUi(this);
}

void MainWindow::openManual()
{
    const QString path = applicationDir().absoluteFilePath(QStringLiteral("UserGuide_Viewer.pdf"));
    // The desktop fails silently on a missing file; the user must learn where it was looked for.
    if (!QFileInfo(path).isFile()) {
        Prompter::current()->warning(this, QStringLiteral("User Guide Not Found"),
                                     QStringLiteral("The user guide is not installed. It was "
                                                    "looked for at:\n") +
                                         QDir::toNativeSeparators(path));
        // Without this return the desktop would still be asked to open the missing file after the
        // warning.
        return;
    }
    // fromLocalFile builds a proper file URL, so spaces or a drive letter in the path are not
    // misread as URL syntax.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void MainWindow::openViewerWebsite()
{
    QDesktopServices::openUrl(QUrl(productWebsite()));
}

void MainWindow::openMoviesWebsite()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMoviesChannel)));
}

// Shows the help text of the dock that holds the keyboard focus; with no focused widget, or none
// inside such a dock, nothing happens.
void MainWindow::openControlOverview()
{
    // Climbs from the focused widget through its parents: for a text field inside a dock, the
    // field and its containers fail the cast below and the dock ends the search. Reaching the main
    // window or a null parent ends it too.
    for (QWidget* widget = QApplication::focusWidget(); widget && widget != this;
         widget = widget->parentWidget()) {
        auto* dock = qobject_cast<UI_DockableWidget*>(widget);
        if (!dock)
            continue;
        if (!dock->whatsThis().isEmpty())
            Prompter::current()->information(this, QStringLiteral("Information"),
                                             dock->whatsThis());
        // The nearest dock decides even when its text is empty; a dock further out is not asked.
        return;
    }
}

void MainWindow::showNotAvailable(QWidget* parent)
{
    Prompter::current()->warning(parent, QStringLiteral("This functionality is not available"),
                                 QStringLiteral("This functionality is not available."));
}

void MainWindow::imageViewTriggered()
{
    showNotAvailable(this);
}

void MainWindow::hierarchyBuilderTriggered()
{
    showNotAvailable(this);
}

void MainWindow::metaDataExplorerTriggered()
{
    showNotAvailable(this);
}

// Unlike the three handlers above, the empty ones from here on show no message, so a call to them
// passes silently.
void MainWindow::newHsneLevelTriggered() {}
void MainWindow::newHSNELevelTriggeredFromCluster() {}
void MainWindow::exportSpadeTree() {}
void MainWindow::settingsViewTriggered() {}
void MainWindow::graphConfigurationTriggered() {}
void MainWindow::graphClusteringTriggered() {}
void MainWindow::webViewTriggered() {}
void MainWindow::spadeViewTriggered() {}
void MainWindow::newSpadeAnalysisTriggered() {}
void MainWindow::newHsneAnalysisTriggered(int, WQM_Analysis*) {}
void MainWindow::newHsneAnalysisTriggered(int) {}
void MainWindow::newHsneAnalysisTriggered() {}
void MainWindow::startComparisonViewer() {}
void MainWindow::activeMarkerChanged(int, int) {}
