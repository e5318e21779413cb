// Opening data files into a fresh data manager, and the options dialog that follows every load.
#include "app/shell/MainWindow.h"

#include "app/shell/DataFileDialogs.h"
#include "app/shell/UI_Interface.h"
#include "data/formats/fcs/FcsError.h"
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/formats/hdf5/WQM_HDF5Loader.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/settings/DefaultMarkerStates.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/ui/TransformControl.h"
#include "data/util/SafeFileWrite.h"
#include "data/util/WaitCursor.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "panels/docks/UI_DockableWidget.h"
#include "panels/docks/UI_ExpanderWidget.h"
#include "panels/docks/UI_FileInfoWidget.h"
#include "panels/docks/UI_SettingsWidget.h"
#include "panels/markers/UI_MarkerSelectionWidget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalMapper>
#include <QSlider>
#include <QTabWidget>

#include <iostream>
#include <memory>

namespace {

// The channel name that runPostLoadDialog adds when the sample tag box is ticked. The legend file
// below carries the same stem, so the two belong together and should change together.
const QString kSampleTagName = QStringLiteral("VLTRN_ST");
const QString kSampleTagLegend = QStringLiteral("VLTRN_ST.txt");
// Looked up beside the executable by downloadSampleData, not in the user's data folder.
const QString kSampleDataFile = QStringLiteral("HumanMTG-subset.h5");

// The post-load dialog's results, one per button; the h-SNE choice starts nothing here.
enum PostLoadChoice : int { PostLoadOk = 0, PostLoadTsne = 2, PostLoadHsne = 3 };

// A label and an unchecked "yes" box in that row of the grid.
QCheckBox* addYesRow(QGridLayout* grid, int row, const QString& text)
{
    // addWidget hands the label and the box to the widget that holds the grid, so nobody deletes
    // them by hand. The returned pointer can be read only while that dialog lives.
    grid->addWidget(new QLabel(text), row, 0);
    auto* box = new QCheckBox(QStringLiteral("yes"));
    grid->addWidget(box, row, 1);
    return box;
}

// The marker on/off states stored beside the chosen files replace the defaults.
void readFolderMarkerStates(const QString& folder)
{
    // The states go straight into the shared defaults object. A false result is not reported to
    // the user, because having such a file in the folder is optional.
    if (readMarkerStates(QDir(folder).filePath(QLatin1String(markerStatesFileName)).toStdString(),
                         defaultMarkerStates()->markerStates))
        qDebug().noquote() << "Loaded default marker states from file.";
}

} // namespace

// The dialog has no option rows of its own here, so the platform's native one may be used. The
// loader handed to openChosenFiles looks up the dataManager member at each call and not at
// capture: by the time it runs, replaceDataManager has swapped the manager, and the files go into
// the new one.
void MainWindow::openFileFCS()
{
    std::unique_ptr<QFileDialog> dialog(
        createDataFileDialog(this, settings, QFileDialog::Options(), QFileDialog::ExistingFiles,
                             QFileDialog::AcceptOpen, QStringLiteral("Cytometry Files (*.fcs)")));
    openChosenFiles(chosenFiles(dialog.get()), PostLoadKind::Fcs,
                    [this](const QString& path) { return dataManager->loadFcsFile(path); });
}

// Qt's own dialog is forced because the extra option rows are put into its grid layout, which a
// native dialog does not offer. The loader captures the locals by reference, which holds only
// because openChosenFiles calls it before returning; it must not be stored for later.
void MainWindow::openFileCSV()
{
    std::unique_ptr<QFileDialog> dialog(
        createDataFileDialog(this, settings,
                             QFileDialog::DontUseNativeDialog | QFileDialog::DontResolveSymlinks |
                                 QFileDialog::DontUseCustomDirectoryIcons,
                             QFileDialog::ExistingFile, QFileDialog::AcceptOpen,
                             QStringLiteral("Comma Separated Values Files (*.csv)")));
    QGridLayout* grid = optionGrid(dialog.get());
    auto* transform = new TransformControl(grid);
    const int row = grid->rowCount();
    QCheckBox* cpm = addYesRow(grid, row + 1, QStringLiteral("Normalize to CPM: "));
    QCheckBox* transpose = addYesRow(grid, row + 2, QStringLiteral("Transpose: "));

    // The option rows are read once the dialog has been answered.
    const QStringList paths = chosenFiles(dialog.get());
    const int transposed = transpose->isChecked() ? 1 : 0;
    const ValueTransform chosenTransform = transform->transform();
    const int countsPerMillion = cpm->isChecked() ? 1 : 0;
    openChosenFiles(paths, PostLoadKind::Table, [&](const QString& path) {
        return dataManager->loadCsvFile(path, transposed, chosenTransform, countsPerMillion);
    });
}

// Shared path of the FCS and CSV commands: remember the folder, read its marker states, swap the
// manager, load each file with the given loader, then announce and ask. An empty list means that
// nothing was chosen, and the current data and views stay untouched. The list is taken by value
// because duplicates are removed from it.
void MainWindow::openChosenFiles(QStringList paths, PostLoadKind kind,
                                 const std::function<int(const QString&)>& load)
{
    if (paths.isEmpty())
        return;
    storeDataFolder(settings, paths.first());
    const QString folder = QFileInfo(paths.first()).absolutePath();
    readFolderMarkerStates(folder);
    // A file listed twice would otherwise be loaded twice into the same manager: a, b, a becomes
    // a, b.
    paths.removeDuplicates();

    // From here on the old data is gone, whatever the loads return.
    replaceDataManager();
    for (const QString& path : paths) {
        // All files go into the one new manager. The first failure ends the command: later files
        // are not read, and neither finishOpenedFiles nor the post-load dialog runs.
        const int code = load(path);
        if (code != FcsNoError) {
            // The reader's reason follows the code's text, which for a damaged file says
            // nothing.
            showLoadError(path, code, dataManager->lastLoadProblem);
            return;
        }
    }
    finishOpenedFiles(kind != PostLoadKind::Fcs);
    runPostLoadDialog(kind, folder);
}

// Like openFileCSV this needs Qt's own dialog for its option rows. It does not go through
// openChosenFiles, since the file is checked between the choice and the swap of the manager.
void MainWindow::openFileHDF5()
{
    std::unique_ptr<QFileDialog> dialog(createDataFileDialog(
        this, settings, QFileDialog::DontUseNativeDialog, QFileDialog::ExistingFile,
        QFileDialog::AcceptOpen, QStringLiteral("HDF5 Files (*.h5)")));
    QGridLayout* grid = optionGrid(dialog.get());
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("Speed")), row, 0);
    auto* speedMemory = new QSlider(Qt::Horizontal);
    // The value is passed on unchanged as the read mode, 0 at the end labelled Speed and 11 at the
    // end labelled Memory.
    speedMemory->setRange(0, 11);
    speedMemory->setValue(0);
    grid->addWidget(speedMemory, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Memory")), row, 2);
    auto* transform = new TransformControl(grid);
    QCheckBox* cpm = addYesRow(grid, row + 2, QStringLiteral("Normalize to CPM: "));

    QStringList paths = chosenFiles(dialog.get());
    if (paths.isEmpty())
        return;
    storeDataFolder(settings, paths.first());
    const QString folder = QFileInfo(paths.first()).absolutePath();
    paths.removeDuplicates();
    const QString path = paths.first();
    // The options are read once and given to both the check and the load, so that the check
    // exercises the same kind of read that follows.
    const uint32_t readMode = uint32_t(speedMemory->value());
    const ValueTransform chosenTransform = transform->transform();
    const bool countsPerMillion = cpm->isChecked();

    // The checker reads the file before the current data and views are given up, so a damaged
    // or refused file leaves them as they were.
    Hdf5FileTrust trust = Hdf5FileTrust::Check;
    const Hdf5FileCheck::Result check =
        Hdf5FileCheck::run(path, readMode, chosenTransform, countsPerMillion);
    // Passed and Unavailable go on to the load, the other three verdicts return before
    // replaceDataManager. Only Passed changes the trust argument; Unavailable keeps the initial
    // Check.
    switch (check.verdict) {
    case Hdf5FileCheck::Verdict::Passed:
        trust = Hdf5FileTrust::Trusted;
        break;
    case Hdf5FileCheck::Verdict::Refused:
        // What the load itself would have printed: the checker ran the same reader.
        std::cout << "start loading HDF5 File\n";
        // Written with an explicit size, so the checker's bytes come out as they are, even if they
        // contain a zero byte.
        std::cout.write(check.output.constData(), check.output.size());
        std::cout << "Data not Loaded" << std::endl;
        std::cout << "end loading HDF5 File\n";
        showLoadError(path, FcsVersion1NotSupported, Hdf5FileCheck::readerReason(check.output));
        return;
    case Hdf5FileCheck::Verdict::Damaged:
    case Hdf5FileCheck::Verdict::Canceled: {
        const QString problem = Hdf5FileCheck::problemText(check, path);
        std::cout << problem.toStdString() << std::endl;
        // The code only picks the general text of the message; what is particular to this file is
        // in the problem text.
        showLoadError(path, FcsVersion1NotSupported, problem);
        return;
    }
    case Hdf5FileCheck::Verdict::Unavailable:
        // The load itself says so and goes on without the check.
        break;
    }

    replaceDataManager();
    const int code =
        dataManager->loadHdf5File(path, readMode, chosenTransform, countsPerMillion, trust);
    if (code != FcsNoError) {
        showLoadError(path, code, dataManager->lastLoadProblem);
        return;
    }
    // A note does not stop the load: the data is in, and the note is shown before the dialog comes
    // up.
    if (!dataManager->lastCheckNote.isEmpty())
        showStatusNote(dataManager->lastCheckNote);
    finishOpenedFiles(true);
    runPostLoadDialog(PostLoadKind::Table, folder);
}

void MainWindow::showLoadError(const QString& path, int code, const QString& problem)
{
    // Nothing is put between the path and the code's message, so any separator has to come from
    // fcsErrorMessage. The problem, if there is one, follows after a blank line.
    QString text = QStringLiteral("Could not open file ") + path + fcsErrorMessage(code);
    if (!problem.isEmpty())
        text += QStringLiteral("\n\n") + problem;
    Prompter::current()->critical(this, QStringLiteral("Error"), text, QMessageBox::Ok);
}

// The order matters: the views refer to the old manager's data, so they are released before it is
// deleted, and the instance is asked for only after that. A null dataManager, as removeDataset
// leaves it, is fine to delete. The callback is set before any load, since finishOpenedFiles
// announces through it.
void MainWindow::replaceDataManager()
{
    releaseDataViews();
    delete dataManager;
    dataManager = WQM_DataManager::instance();
    dataManager->callback = UI_Interface::callback(hub);
    dataManager->filesText.clear();
}

void MainWindow::releaseDataViews()
{
    // Every analysis, view dock and settings page refers to data of the manager that is about to
    // go. Docks and pages may have a slot on the stack (a running t-SNE processes events), so
    // they are cut off from the hub and hidden now and deleted once control is back in the
    // event loop; analyses go when their own loops have returned.
    for (WQM_Analysis* analysis : analyses) {
        // The flags are set before deleteWhenIdle, so a t-SNE that is iterating is told to stop
        // and its deletion can follow when the loop ends.
        if (analysis->type == WQM_Analysis::Tsne) {
            auto* tsne = static_cast<WQM_TsneAnalysis*>(analysis);
            tsne->markedForDeletion = true;
            tsne->running = false;
        }
        WQM_Analysis::deleteWhenIdle(analysis);
    }
    // With the list empty, a later deleteAnalysis for one of these finds nothing and returns, so
    // no analysis is handed to deleteWhenIdle a second time.
    analyses.clear();
    for (UI_DockableWidget* dock : viewDocks) {
        disconnect(hub, nullptr, dock, nullptr);
        removeDockWidget(dock);
        dock->hide();
        dock->deleteLater();
    }
    viewDocks.clear();
    // Either the settings dock or its tab widget may be absent; the pages are then deleted without
    // a tab to remove.
    QTabWidget* pages = settingsDock ? settingsDock->tabWidget() : nullptr;
    for (UI_SettingsWidget* panel : settingsPanels) {
        if (!panel)
            continue;
        disconnect(hub, nullptr, panel, nullptr);
        // removeTab takes the page out of the tabs but does not delete it, hence the deleteLater
        // below.
        if (pages && pages->indexOf(panel) >= 0)
            pages->removeTab(pages->indexOf(panel));
        panel->hide();
        panel->deleteLater();
    }
    settingsPanels.clear();
}

// Makes loaded data usable by the rest of the window. The point data sets are created first, so
// that whoever hears the announcements finds them. FCS loads pass false and skip the two
// callbacks, but still go through advertiseNewData.
void MainWindow::finishOpenedFiles(bool announce)
{
    dataManager->createPointDataSets();
    if (announce && dataManager->callback) {
        dataManager->callback->dataRefreshed(dataManager);
        dataManager->callback->metaDataUpdated(dataManager);
    }
    advertiseNewData();
    hasData = true;
    canNewTsne = true;
    canNewHsne = true;
    updateActionStates();
    // Without a header the dock keeps the text it had.
    if (fileInfoDock && dataManager->header()) {
        QString summary;
        dataManager->header()->summary(summary);
        fileInfoDock->setText(summary);
    }
}

// Nothing is fetched here: the sample file is read from the application's directory, with no
// transform and no CPM normalization. On success sampleDataLoaded carries on with the post-load
// dialog.
void MainWindow::downloadSampleData()
{
    dataManager = WQM_DataManager::instance();
    dataManager->callback = UI_Interface::callback(hub);
    dataManager->filesText.clear();
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(kSampleDataFile);
    int code = FcsNoError;
    {
        // The inner block ends the wait cursor before an error box can open.
        WaitCursor wait;
        code = dataManager->loadHdf5File(path, WQM_HDF5Loader::kWholeMatrixMode, ValueTransform(),
                                         false);
    }
    if (code != FcsNoError) {
        QString text = QStringLiteral("Could not open file ") + path;
        if (!dataManager->lastLoadProblem.isEmpty())
            text += QStringLiteral("\n\n") + dataManager->lastLoadProblem;
        Prompter::current()->critical(this, QStringLiteral("Error"), text, QMessageBox::Ok);
        QCoreApplication::processEvents();
        return;
    }
    dataManager->createPointDataSets();
    if (dataManager->callback) {
        dataManager->callback->dataRefreshed(dataManager);
        dataManager->callback->metaDataUpdated(dataManager);
    }
    advertiseNewData();
    sampleDataLoaded();
}

// Second stage of the sample load. The announcements are repeated because the all-points data set
// has come into being since downloadSampleData made its own.
void MainWindow::sampleDataLoaded()
{
    dataManager->createAllPointsDataSet();
    if (dataManager->callback) {
        dataManager->callback->dataRefreshed(dataManager);
        dataManager->callback->metaDataUpdated(dataManager);
    }
    advertiseNewData();
    if (fileInfoDock && dataManager->header()) {
        QString summary;
        dataManager->header()->summary(summary);
        fileInfoDock->setText(summary);
    }
    // No file dialog supplied a folder, so the remembered data folder takes the legend file.
    runPostLoadDialog(PostLoadKind::SampleData, dataFolder(settings));
}

// Builds the dialog, runs it modally and applies the answers in a fixed order: arcsinh, sample
// tag, then t-SNE, so that an analysis starts on the data as changed. The widgets that
// asinhCheckBoxClicked needs are members, and they belong to the dialog and die with it. For kinds
// other than FCS the two arcsinh pointers stay null.
void MainWindow::runPostLoadDialog(PostLoadKind kind, const QString& legendFolder)
{
    const bool fcs = kind == PostLoadKind::Fcs;
    // The dialog kept after the sample data is replaced by this one.
    delete postLoadDialog;
    postLoadDialog = new QDialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                           Qt::WindowCloseButtonHint);
    sampleTagCheckBox = new QCheckBox(QStringLiteral("Add Unique Sample Tag as Channel."));
    asinhCheckBox = nullptr;
    asinhExpander = nullptr;
    if (fcs) {
        asinhCheckBox = new QCheckBox(QStringLiteral("Apply Hyperbolic ArcSin 5 Transform."));
        // The slot has two overloads, so the one taking the checked state has to be named.
        connect(asinhCheckBox, &QCheckBox::clicked, this,
                qOverload<bool>(&MainWindow::asinhCheckBoxClicked));
    }
    auto* okButton = new QPushButton(QStringLiteral("OK"));
    auto* tsneButton =
        new QPushButton(fcs ? QStringLiteral("Start A-tSNE") : QStringLiteral("Start t-SNE"));
    auto* hsneButton =
        new QPushButton(fcs ? QStringLiteral("Start HSNE") : QStringLiteral("Start h-SNE"));

    postLoadDialog->setMinimumWidth(450);
    postLoadDialog->setModal(true);
    postLoadDialog->setWindowTitle(QStringLiteral("Succes"));
    auto* grid = new QGridLayout(postLoadDialog);
    grid->setSpacing(15);
    auto* title = new QLabel(QStringLiteral("Files loaded succesfully."));
    if (kind == PostLoadKind::Table) {
        QFont font = title->font();
        font.setPointSize(12);
        title->setFont(font);
    }
    grid->addWidget(title, 0, 0, 1, 3);
    grid->addWidget(sampleTagCheckBox, 1, 0, 1, 3);
    UI_MarkerSelectionWidget* markerChooser = nullptr;
    if (fcs) {
        grid->addWidget(asinhCheckBox, 2, 0, 1, 3);
        markerChooser = new UI_MarkerSelectionWidget(postLoadDialog);
        markerChooser->rebuild(false);
        asinhExpander = new UI_ExpanderWidget(postLoadDialog, false, true);
        asinhExpander->setTitle(QStringLiteral("Select Markers for ArcSinH Transform"));
        asinhExpander->setBody(markerChooser);
        grid->addWidget(asinhExpander, 3, 0, 1, 3);
    }
    // FCS fills rows 0 to 3 with title, tag box, arcsinh box and expander, which puts the buttons
    // in row 4. Otherwise row 2 stays empty and the buttons sit in row 3.
    const int buttonRow = fcs ? 4 : 3;
    grid->addWidget(tsneButton, buttonRow, 0, Qt::AlignTop);
    grid->addWidget(hsneButton, buttonRow, 1, Qt::AlignTop);
    grid->addWidget(okButton, buttonRow, 2, Qt::AlignTop);
    okButton->setDefault(true);

    // Turns each button into a dialog result: a click on the t-SNE button maps to 2, done(2)
    // closes the dialog, and the comparison with PostLoadTsne below matches. Closing the window
    // gives QDialog::Rejected, which is 0 like PostLoadOk, so it counts as OK and ticked boxes
    // still apply.
    auto* mapper = new QSignalMapper(postLoadDialog);
    const std::pair<QPushButton*, int> choices[] = {
        {okButton, PostLoadOk}, {tsneButton, PostLoadTsne}, {hsneButton, PostLoadHsne}};
    for (const auto& [button, value] : choices) {
        mapper->setMapping(button, value);
        connect(button, &QPushButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
    }
    connect(mapper, &QSignalMapper::mappedInt, postLoadDialog, &QDialog::done);
    for (int row = 0; row < 3; ++row)
        grid->setRowStretch(row, 0);
    // Row 3 takes all spare height: for FCS that is the marker expander, otherwise the button row,
    // whose top alignment keeps the buttons from drifting down.
    grid->setRowStretch(3, 1);

    const int result = Prompter::current()->execDialog(postLoadDialog);

    if (fcs) {
        // The chooser is a child of the dialog and can still be read, since the dialog is deleted
        // only at the end. Its bits were built before the tag channel exists, so the transform has
        // to come before addDimensions.
        const std::vector<bool> chosen = markerChooser->getSelectionBits();
        if (asinhCheckBox->isChecked()) {
            qDebug().noquote() << "Applying arcsinh 5 Transform.";
            dataManager->applyArcsinh(0, chosen);
        }
    }
    if (sampleTagCheckBox->isChecked()) {
        qDebug().noquote() << "Adding Sample Tag Channel \"VLTRN_ST\".";
        dataManager->addDimensions(QStringList{kSampleTagName}, -1.0f);
        // The legend holds the text about the loaded files. If it cannot be written the user is
        // warned, but the channel stays added.
        const FileWriteResult written =
            writeBytesSafely(QDir(legendFolder).filePath(kSampleTagLegend),
                             dataManager->loadedFilesText().toUtf8(), WriteMode::Text);
        if (!written.ok())
            warnSaveFailed(this, written);
    }
    if (result == PostLoadTsne)
        newTsneAnalysisTriggered(nullptr);

    // The sample data dialog is only hidden, and its member pointers stay valid until the next
    // call deletes it at the top.
    if (kind == PostLoadKind::SampleData) {
        postLoadDialog->hide();
        return;
    }
    postLoadDialog->close();
    delete postLoadDialog;
    // Deleting the dialog took its child widgets along. Clearing the pointers keeps the delete at
    // the next call harmless and lets asinhCheckBoxClicked return early.
    postLoadDialog = nullptr;
    sampleTagCheckBox = nullptr;
    asinhCheckBox = nullptr;
    asinhExpander = nullptr;
}

// Shows the marker chooser while the box is ticked and fits the dialog to it. Pending events are
// handled first, without user input so that no click arrives halfway; then the layout is
// recomputed, because sizeHint would otherwise still reflect the old body.
void MainWindow::asinhCheckBoxClicked(bool checked)
{
    if (!asinhExpander || !postLoadDialog)
        return;
    asinhExpander->hideBody(!checked);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (postLoadDialog->layout())
        postLoadDialog->layout()->activate();
    postLoadDialog->resize(postLoadDialog->sizeHint());
}

// Without a state to go by, this overload hides the marker chooser, whatever the box shows.
void MainWindow::asinhCheckBoxClicked()
{
    asinhCheckBoxClicked(false);
}
