// Side files that add to the loaded data (meta-data, annotations, links, excluded markers), the
// HDF5 export of a point data set and the template classification.
#include "app/shell/MainWindow.h"

#include "app/shell/DataFileDialogs.h"
#include "app/shell/UI_Interface.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/csv/CsvFloatMatrix.h"
#include "data/formats/csv/DimensionAnnotationImport.h"
#include "data/formats/csv/MetaDataCsvImport.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/ui/Prompter.h"
#include "engine/analyses/WQM_TemplateAnalysis.h"
#include "panels/docks/UI_DockableContainerWidget.h"
#include "panels/markers/UI_MarkerSelectionBaseWidget.h"
#include "panels/settings/UI_TemplateSettingsWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include <iostream>
#include <memory>

namespace {

const QString kCsvFilter = QStringLiteral("Comma Separated Values Files (*.csv)");
const QString kTemplateName = QStringLiteral("Template Matching Analysis");

// The dialog of the commands that open one CSV side file, without option rows of their own.
QFileDialog* csvSideFileDialog(QWidget* parent, UI_Settings* settings)
{
    // Qt's own dialog is requested because several callers add rows to its grid layout, and a
    // native file dialog has no such layout to extend.
    return createDataFileDialog(parent, settings, QFileDialog::DontUseNativeDialog,
                                QFileDialog::ExistingFile, QFileDialog::AcceptOpen, kCsvFilter);
}

// The first chosen file after the folder was stored; empty when nothing was chosen.
QString firstChosenFile(QFileDialog* dialog, UI_Settings* settings)
{
    // The list is tested before first() is called, which requires a non-empty list. A cancelled
    // dialog therefore leaves the stored folder as it was.
    QStringList paths = chosenFiles(dialog);
    if (paths.isEmpty())
        return QString();
    storeDataFolder(settings, paths.first());
    paths.removeDuplicates();
    return paths.first();
}

} // namespace

// Imports a meta-data table chosen by the user, with an extra field for the column that identifies
// the cells. Listeners and views are refreshed whether or not something was added; the clusters
// take over the meta-data only after a successful import.
void MainWindow::openFileMetaData()
{
    std::unique_ptr<QFileDialog> dialog(csvSideFileDialog(this, settings));
    QGridLayout* grid = optionGrid(dialog.get());
    // rowCount() is the first row below the existing ones, so the new field doesn't overlap the
    // dialog's own controls.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("ID Column")), row, 0);
    auto* idColumn = new QLineEdit();
    // Limits typing to whole numbers from -1 to 100. The validator is owned by the field, and the
    // field by the dialog once it is in the grid.
    idColumn->setValidator(new QIntValidator(-1, 100, idColumn));
    grid->addWidget(idColumn, row, 1);

    const QString path = firstChosenFile(dialog.get(), settings);
    if (path.isEmpty())
        return;
    // 0 and an empty field leave the reader to find the key column, -1 takes data order.
    const int keyColumn = idColumn->text().toInt(nullptr, 10) - 1;
    std::cout << "Identifying Column is set to " << keyColumn << std::endl;
    // The user counts columns from 1 and the importer from 0: typing 3 passes 2. Both 0 and an
    // empty field pass -1, since toInt gives 0 for empty text, and typing -1 passes -2.
    const bool added = importMetaDataCsv(path, keyColumn, QString());
    // The data refresh is sent before the meta-data update, and both need a callback to be set.
    if (dataManager && dataManager->callback) {
        dataManager->callback->dataRefreshed(dataManager);
        dataManager->callback->metaDataUpdated(dataManager);
    }
    if (added)
        WQM_DataManager::instance()->allMetaDataToClusters();
    refreshAllViews();
}

// Exports one point data set, picked in an extra row of the save dialog, with four optional
// settings below it. After the file is chosen a second dialog asks for a label, which is passed on
// as entered, even when empty.
void MainWindow::saveToHDF5()
{
    std::unique_ptr<QFileDialog> dialog(
        createDataFileDialog(this, settings, QFileDialog::DontUseNativeDialog, QFileDialog::AnyFile,
                             QFileDialog::AcceptSave, QStringLiteral("HDF5 Files (*.h5)")));
    WQM_DataManager* manager = dataManager ? dataManager : WQM_DataManager::instance();
    auto* dataSets = new QComboBox(this);
    for (const WQM_DerivedDataPoints* points : manager->listDerivedDataPoints())
        dataSets->addItem(QString::fromStdString(points->name()));
    // Preselects that entry if the list has it; a combo box that isn't editable otherwise keeps
    // its current item.
    dataSets->setCurrentText(QStringLiteral("All Points"));
    // The dialog's layout takes the combo box over; it goes with the dialog.
    QGridLayout* grid = optionGrid(dialog.get());
    // The base row for the additions: the data set chooser takes this row and the check boxes the
    // four after it. If rowCount() is 4, they land in rows 4 and 5 to 8.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("Dataset:")), row, 0);
    grid->addWidget(dataSets, row, 1);
    // Adds one check box at the given offset below the chooser. Right-to-left layout puts the box
    // on the right of its text.
    auto addBox = [&](int offset, const char* text) {
        auto* box = new QCheckBox(QString::fromLatin1(text));
        box->setLayoutDirection(Qt::RightToLeft);
        grid->addWidget(box, row + offset, 0);
        return box;
    };
    // These pointers, like the combo box, are read after the dialog has closed. That works because
    // the unique_ptr keeps the dialog, and with it the widgets, until the method returns.
    QCheckBox* reducedPrecision = addBox(1, "Save values with reduced precision");
    QCheckBox* includeMetaData = addBox(2, "include metadata");
    QCheckBox* alternativeNames = addBox(3, "write alternative dimension names");
    QCheckBox* annotations = addBox(4, "write dimension annotations");

    const QString path = firstChosenFile(dialog.get(), settings);
    if (path.isEmpty())
        return;
    const QString label = Prompter::current()->getText(
        this, QStringLiteral("HDF5 Label"), QStringLiteral("Label"), QLineEdit::Normal, QString());
    QString problem;
    if (!manager->exportHdf5(path, label, reducedPrecision->isChecked(),
                             includeMetaData->isChecked(), alternativeNames->isChecked(),
                             annotations->isChecked(), dataSets->currentText(), &problem))
        Prompter::current()->warning(this, QStringLiteral("Error"),
                                     QStringLiteral("Could not write file ") +
                                         QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                                         problem,
                                     QMessageBox::Ok);
    std::cout << "finished" << std::endl;
}

// Reads marker names, one per line, and makes them the manager's exclusion list. The names replace
// the former list; they aren't added to it.
void MainWindow::openFileExclusionList()
{
    std::unique_ptr<QFileDialog> dialog(createDataFileDialog(
        this, settings, QFileDialog::Options(), QFileDialog::AnyFile, QFileDialog::AcceptOpen,
        QStringLiteral("Marker Selection Files (*.*)")));
    const QStringList paths = chosenFiles(dialog.get());
    if (paths.isEmpty())
        return;
    const QString& path = paths.first();

    WQM_DataManager* manager = WQM_DataManager::instance();
    // May be null; then no line is accepted, because there are no marker names to compare with.
    const WQM_FileHeader* header = manager->header();
    QSet<QString> excluded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << QStringLiteral("\nCannot open file ") + path + QStringLiteral(".");
    } else {
        // The Text flag turns Windows line ends into a plain newline on reading, so no carriage
        // return is left to spoil the exact comparison below.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // A line counts only if the whole of it equals a short name, including case: "CD4 " with a
        // trailing space doesn't match "CD4". Headings and unknown names drop out this way, and
        // repeated lines collapse in the set.
        for (const QString& line : lines)
            if (header && header->shortNames().contains(line, Qt::CaseSensitive))
                excluded.insert(line);
    }
    // Compared before the assignment, since afterwards the two sets would be equal and listeners
    // would not be told.
    const bool changed = excluded != manager->exclusionList;
    manager->exclusionList = excluded;
    // Same-sized lists of other names change what the settings pages filter too.
    if (changed && manager->callback)
        manager->callback->exclusionListUpdated();
}

void MainWindow::openFileMarkerAnnotation()
{
    std::unique_ptr<QFileDialog> dialog(csvSideFileDialog(this, settings));
    const QString path = firstChosenFile(dialog.get(), settings);
    if (path.isEmpty())
        return;
    importDimensionAnnotations(path);
    rebuildMarkerChoosers();
}

// Refills the marker choosers of the open settings pages after the annotations have changed.
// Panels that are null, have no analysis or contain no chooser are passed over.
void MainWindow::rebuildMarkerChoosers()
{
    for (UI_SettingsWidget* panel : settingsPanels) {
        if (!panel || !panel->analysis())
            continue;
        // findChild searches the whole widget tree below the panel, so the chooser may sit inside
        // nested containers; it returns null when there is none.
        auto* chooser = panel->findChild<UI_MarkerSelectionBaseWidget*>();
        if (!chooser)
            continue;
        // The chooser's analysis and sample setting are assigned before rebuild, so that the
        // rebuild runs with them.
        chooser->analysis = panel->analysis();
        chooser->showSample = false;
        chooser->rebuild(false);
    }
}

void MainWindow::openLinkedMetaData()
{
    std::unique_ptr<QFileDialog> dialog(csvSideFileDialog(this, settings));
    WQM_DataManager* manager = dataManager ? dataManager : WQM_DataManager::instance();
    auto* categories = new QComboBox(this);
    const std::vector<MetaDataCategory>& known = *manager->metaDataCategories();
    // Starts at 1 because entry 0 is the placeholder category, not loaded meta-data: a list of
    // four gives three choices, and an empty list gives none.
    for (size_t i = 1; i < known.size(); ++i)
        categories->addItem(known[i].name);
    QGridLayout* grid = optionGrid(dialog.get());
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("MetaData:")), row, 0);
    grid->addWidget(categories, row, 1);

    const QString path = firstChosenFile(dialog.get(), settings);
    if (path.isEmpty())
        return;
    // The category is passed by its displayed name. The combo box can still be read here because
    // the dialog lives until the method ends.
    manager->loadLinkedMetaData(path, categories->currentText());
}

void MainWindow::openLinkedSamples()
{
    std::unique_ptr<QFileDialog> dialog(csvSideFileDialog(this, settings));
    const QString path = firstChosenFile(dialog.get(), settings);
    if (path.isEmpty())
        return;
    (dataManager ? dataManager : WQM_DataManager::instance())->loadLinkedSamples(path);
}

// Reads a table of templates, asks for a name and opens a template analysis with its settings
// page. Unlike the map commands it creates no view dock.
void MainWindow::classifyData()
{
    std::unique_ptr<QFileDialog> dialog(
        createDataFileDialog(this, settings, QFileDialog::Options(), QFileDialog::ExistingFiles,
                             QFileDialog::AcceptOpen, QStringLiteral("cvs table (*.csv)")));
    const QStringList paths = chosenFiles(dialog.get());
    if (paths.isEmpty())
        return;
    const std::vector<std::vector<float>> templates = readCsvFloatMatrix(paths.first());
    if (templates.empty())
        std::cout << "ERROR: Not all csv lines are of the same size." << std::flush;
    // Stored before the check for loaded data, so the folder is remembered even when no analysis
    // follows.
    storeDataFolder(settings, paths.first());
    if (!dataManager)
        return;

    QString name = Prompter::current()->getText(
        nullptr, QStringLiteral("Analysis Name"),
        QStringLiteral("Please name the new Template Matching Analysis.\n Please use unique names "
                       "to identify your analysis in the system."),
        QLineEdit::Normal, kTemplateName);
    // An empty answer doesn't cancel here, unlike in askAnalysisName: the default name is used and
    // the analysis is still created.
    if (name.isEmpty())
        name = kTemplateName;
    // Settings pages and docks are found by their analysis's name.
    name = uniqueAnalysisName(name);

    auto* analysis = new WQM_TemplateAnalysis();
    // Must come before the page is added, because the tab's text is read back from the analysis's
    // name.
    analysis->initialize(UI_Interface::callback(hub), name.toStdString(), templates);
    auto* page = new UI_TemplateSettingsWidget(this, analysis);
    settingsDock->addTab(page, QString::fromStdString(analysis->name()));
    analyses.push_back(analysis);
    settingsPanels.push_back(page);
    // Called last, when both lists already contain the new analysis and its page.
    updateActionStates();
}
