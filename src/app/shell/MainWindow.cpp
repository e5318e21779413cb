/*
 * Assembles the main window, takes it apart again, and holds the small services that the window's
 * other workflows share. Construction wires the form's commands, cuts the menus down, adds the
 * docks and then connects the hub, through which data and analyses report back to the window. The
 * analysis list is the shared state: naming searches it, closing stops the computing maps in it,
 * and destruction empties it before the hub goes. The dataset source set here is kept until
 * downloadDataset() passes it on.
 */
#include "app/shell/MainWindow.h"

#include "app/datasets/DatasetDownload.h"
#include "app/datasets/DatasetLocations.h"
#include "app/shell/AppResources.h"
#include "app/shell/UI_Interface.h"
#include "app/update/UpdateCheck.h"
#include "data/manager/WQM_DataManager.h"
#include "data/progress/ProgressReporter.h"
#include "data/settings/UI_Settings.h"
#include "engine/analyses/WQM_Analysis.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "panels/docks/UI_SettingsWidget.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QWhatsThis>

#include <iostream>

// The order matters: the resources are registered before the form and the start-up picture can use
// them, the form exists before its actions are connected and trimmed, and the hub exists before
// connectUiInterface() uses it.
MainWindow::MainWindow() : QMainWindow(nullptr), form(new Ui::MainWindow)
{
    initAppResources();
    form->setupUi(this);
    connectFormActions();
    trimMenus();
    // findChildren() returns a list of its own, so removing bars during the loop does not disturb
    // it. removeToolBar() hides a bar without deleting it, so the form's pointers stay valid.
    for (QToolBar* bar : findChildren<QToolBar*>())
        removeToolBar(bar);
    hub = new UI_Interface();
    createDockWidgets();
    connectUiInterface();
    settings = settingsInstance();
    setTabPosition(Qt::RightDockWidgetArea, QTabWidget::East);
    setTabShape(QTabWidget::Triangular);
    catalogueUrl = datasetLocations().catalogueUrl;
    // The feed address is set before updateInit() runs.
    updateSetFeedUrl(defaultUpdateFeedUrl().toUtf8());
    updateInit();
}

// Analyses and views go first, while the hub and the form still exist. Deleting the form frees
// only its struct of pointers; the widgets are children of the window and go with the base class.
MainWindow::~MainWindow()
{
    deleteAnalysesAndViews();
    updateCleanup();
    // The INI object is shared process-wide: forget it rather than leave a dangling pointer.
    releaseIniSettings();
    // Data that outlives the window (the process-wide manager) must not announce to its hub. The
    // window's own pointer may name a manager that is gone: the window does not own it.
    if (WQM_DataManager* current = WQM_DataManager::existingInstance())
        current->detachCallback(UI_Interface::callback(hub));
    delete hub;
    delete form;
}

void MainWindow::connectFormActions()
{
    using Slot = void (MainWindow::*)();
    // The table takes slots without parameters, so the overloaded newHsneAnalysisTriggered needs
    // qOverload<>() to pick its empty form.
    const std::pair<QAction*, Slot> commands[] = {
        {form->actionOpenFileCSV, &MainWindow::openFileCSV},
        {form->actionOpenFileHDF5, &MainWindow::openFileHDF5},
        {form->actionOpenFileMetaData, &MainWindow::openFileMetaData},
        {form->actionOpenFileExclusionList, &MainWindow::openFileExclusionList},
        {form->actionClassifyData, &MainWindow::classifyData},
        {form->actionExportSpadeTree, &MainWindow::exportSpadeTree},
        {form->actionFileInformation, &MainWindow::fileInfoViewTriggered},
        {form->actionSettings, &MainWindow::settingsViewTriggered},
        {form->actionMetaDataExplorer, &MainWindow::metaDataExplorerTriggered},
        {form->actionSpadeView, &MainWindow::spadeViewTriggered},
        {form->actionScatterplotView, &MainWindow::scatterPlotViewTriggered},
        {form->actionNewHsneAnalysis, qOverload<>(&MainWindow::newHsneAnalysisTriggered)},
        {form->actionAbout, &MainWindow::aboutTriggered},
    };
    for (const auto& [action, slot] : commands)
        connect(action, &QAction::triggered, this, slot);
    // Without a parent analysis: the command itself never names one.
    connect(form->actionNewTsneAnalysis, &QAction::triggered, this,
            [this] { newTsneAnalysisTriggered(); });
}

// Treats the menus in three ways: File keeps one visible action, Help gains entries, and any other
// menu is emptied and hidden. Hidden and removed actions are not deleted, so the form's pointers
// to them and their connections stay valid.
void MainWindow::trimMenus()
{
    for (QMenu* menu : form->menuBar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (menu == form->menuFile) {
            for (QAction* action : menu->actions())
                if (action->objectName() != QLatin1String("actionOpenFileMetaData"))
                    action->setVisible(false);
        } else if (menu == form->menuHelp) {
            // New entries are inserted directly before this action, so they appear in the order of
            // the calls. In an empty menu it is null, and insertAction() then appends.
            QAction* about = menu->actions().value(0);
            auto addEntry = [&](const QString& text, void (MainWindow::*slot)()) {
                QAction* entry = new QAction(text, this);
                connect(entry, &QAction::triggered, this, slot);
                menu->insertAction(about, entry);
            };
            addEntry(QStringLiteral("User Guide"), &MainWindow::openManual);
            addEntry(QStringLiteral("Veltrano Viewer website"), &MainWindow::openViewerWebsite);
            addEntry(QStringLiteral("Instruction movies"), &MainWindow::openMoviesWebsite);
            QAction* whatsThis = QWhatsThis::createAction(this);
            menu->insertAction(about, whatsThis);
            // The button shares the menu entry's action, so both start the same What's This mode.
            QToolButton* help = new QToolButton(form->menuBar);
            help->setDefaultAction(whatsThis);
            help->setToolTip(QStringLiteral("Press Shift+F1 for Help"));
            form->menuBar->setCornerWidget(help, Qt::TopRightCorner);
            menu->insertSeparator(about);
            // Appended rather than inserted, so it comes after the menu's original entries.
            QAction* updates = new QAction(QStringLiteral("Check for updates"), this);
            connect(updates, &QAction::triggered, this, &MainWindow::checkForUpdatesTriggered);
            menu->addAction(updates);
        } else {
            for (QAction* action : menu->actions())
                menu->removeAction(action);
            menu->hide();
        }
    }
    // Emptying a menu leaves its title in the bar, so the titles are removed here. The comparison
    // is exact: a title with a mnemonic, such as "&File", would not match and would be removed.
    for (QAction* action : form->menuBar->actions())
        if (action->text() != QLatin1String("File") && action->text() != QLatin1String("Help"))
            form->menuBar->removeAction(action);
    form->menuBar->hide();
}

void MainWindow::createDockWidgets()
{
    settingsDock = new UI_DockableContainerWidget(this);
    settingsDock->setWindowTitle(QStringLiteral("Settings"));
    settingsDock->setMinimumWidth(300);
    addDockWidget(Qt::LeftDockWidgetArea, settingsDock);
    selectedItemsDock = new QDockWidget(this);
    addDockWidget(Qt::LeftDockWidgetArea, selectedItemsDock, Qt::Horizontal);
    settingsDock->setVisibility(false);
    showStartupImage();
    selectedItemsDock->hide();
}

// A pixmap brush repeats over the area it fills; giving the window the picture's size makes it
// appear exactly once.
void MainWindow::showStartupImage()
{
    const QPixmap picture(QStringLiteral(":/Icons/startup"));
    resize(picture.size());
    QPalette palette;
    palette.setBrush(QPalette::Window, QBrush(picture));
    setPalette(palette);
    // This handles pending events from inside the constructor, when `settings` is still null and
    // the hub is not yet connected.
    QCoreApplication::processEvents();
}

// Runs once the hub exists. Qt drops these connections when either side is deleted, so the
// destructor does not disconnect them.
void MainWindow::connectUiInterface()
{
    connect(hub, &UI_Interface::newDerivedDataAddedSignal, this, &MainWindow::advertiseNewData);
    connect(hub, &UI_Interface::dimensionsAddedSignal, this, &MainWindow::advertiseNewDimensions);
    connect(hub, &UI_Interface::readyForDeletionSignal, this, &MainWindow::deleteAnalysis);
    connect(hub, &UI_Interface::analysesRemovedSignal, this, &MainWindow::removeAnalyses);
}

// Closing is never refused and only sets flags. No analysis is deleted here, because a computing
// map's loop may still be on the stack; the destructor does that later.
void MainWindow::closeEvent(QCloseEvent* event)
{
    ProgressReporter::instance()->setCanceling(true);
    m_closed = true;
    // A map that is computing has its loop on the stack below the event loop, so the application
    // cannot end before that loop returns: stop every one at its next iteration.
    for (WQM_Analysis* analysis : analyses)
        if (analysis->type == WQM_Analysis::Tsne)
            static_cast<WQM_TsneAnalysis*>(analysis)->running = false;
    event->accept();
}

// The flags are plain members, so a change to one reaches the menus only after this call.
void MainWindow::updateActionStates()
{
    form->actionExportSpadeTree->setEnabled(canExport);
    form->actionNewTsneAnalysis->setEnabled(canNewTsne);
    form->actionNewHsneAnalysis->setEnabled(canNewHsne);
}

// Each candidate is built from the original name, so suffixes do not pile up. With analyses
// "Map(2)" and "Map", asking for "Map" matches the second, tries "Map(2)", matches the first and
// returns "Map(3)". The rescan is needed because a new candidate may equal a name already passed;
// it ends because the counter only rises and the list is finite.
QString MainWindow::uniqueAnalysisName(const QString& name) const
{
    std::string candidate = name.toStdString();
    int counter = 2;
    for (size_t i = 0; i < analyses.size(); ++i) {
        if (analyses[i]->name() == candidate) {
            candidate = name.toStdString() + "(" + std::to_string(counter++) + ")";
            // The largest size_t value wraps to 0 at the loop's ++i, which is well defined for
            // unsigned types.
            i = size_t(-1); // scan again from the first analysis
        }
    }
    return QString::fromStdString(candidate);
}

void MainWindow::addViewDock(UI_DockableWidget* dock)
{
    addDockWidget(Qt::RightDockWidgetArea, dock, Qt::Horizontal);
    // The test concerns the panel inside the dock, not the dock itself, whose own visibility is
    // left alone. Before a panel is set, widget() is null and nothing is shown.
    if (QWidget* panel = selectedItemsDock->widget(); panel && panel->isHidden())
        panel->show();
    std::cout << dock->windowTitle().toStdString() << " added" << std::endl;
}

// A null key or fallback keeps the earlier value, while a pointer to an empty string overwrites
// it. The prefix goes to the process-wide data manager; the other values stay in the window for
// downloadDataset().
void MainWindow::setDatasetSource(const QString& resourcePrefix, const QString& path,
                                  const QString* key, const QString* fallback)
{
    dataFilePath = path;
    if (key)
        datasetKey = *key;
    if (fallback)
        fallbackUrl = *fallback;
    WQM_DataManager::instance()->resourcePrefix = resourcePrefix;
}

// The leading :: selects the free function; the plain name would find this member, which takes no
// arguments. The values are passed by position: path, key, fallback, catalogue.
int MainWindow::downloadDataset()
{
    return ::downloadDataset({dataFilePath, datasetKey, fallbackUrl, catalogueUrl});
}
