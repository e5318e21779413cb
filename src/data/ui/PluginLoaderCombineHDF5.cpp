/*
 * Takes a list of HDF5 files from the dialog to a filled data manager. open() builds the dialog
 * and hands an accepted one to loadFromDialog(), which turns its widgets into arguments for
 * loadFiles(). That method checks the files, reads them into a local reader, and only then
 * replaces the manager, registers the entries and makes the point data sets. The order matters:
 * until resetDataManager() runs, the caller's manager is untouched, so a failed check or read
 * loses nothing. The process-wide plug-in list lives here too.
 */
#include "data/ui/PluginLoaderCombineHDF5.h"

#include "data/formats/hdf5/WQM_CombinedHDF5Loader.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/ProgressWidgets.h"
#include "data/ui/Prompter.h"
#include "data/ui/TransformControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

#include <iostream>

namespace {

const char* const kDataFolderKey = "dataDefaultFilePath";
// These object names tie createOpenDialog() to loadFromDialog(), which finds the widgets by them.
const char* const kCombineObject = "combineGenes";
const char* const kSingleObject = "singleDataset";

// The reader refuses with a message rather than throwing; should anything still escape it, the
// load is refused all the same, so nothing ends the viewer from here. `error` gets the reason.
int readCombined(WQM_CombinedHDF5Loader& reader, const QStringList& paths, int geneMode,
                 ValueTransform transform, bool singleDataset, int32_t kind,
                 std::vector<MetaDataCategory> categories, QString& error) noexcept
{
    try {
        const int code =
            reader.read(paths, geneMode, transform, singleDataset, kind, std::move(categories));
        error = reader.errorMessage();
        return code;
    } catch (...) {
        error = QStringLiteral("Error Reading File: the files could not be read");
        return FcsVersion1NotSupported;
    }
}

} // namespace

std::vector<std::shared_ptr<PluginLoaderBase>>& loaderPlugins()
{
    // Built on the first call, so a registration that runs during static initialization finds a
    // finished list, whatever the order of the source files.
    static std::vector<std::shared_ptr<PluginLoaderBase>> plugins;
    return plugins;
}

int registerLoaderPlugin(std::shared_ptr<PluginLoaderBase> plugin)
{
    loaderPlugins().push_back(std::move(plugin));
    return 42;
}

namespace {

// Initializing this constant is what runs the registration; its value is not needed. Without a
// holder the loader works on the process-wide manager.
[[maybe_unused]] const int s_combineRegistered =
    registerLoaderPlugin(std::make_shared<PluginLoaderCombineHDF5>(nullptr, nullptr));

} // namespace

PluginLoaderCombineHDF5::PluginLoaderCombineHDF5(WQM_DataManager** holder,
                                                 WQM_UiInterface* callback)
    : PluginLoaderBase(holder, callback, QStringLiteral("Open Multiple HDF5 Files"))
{
}

QFileDialog* PluginLoaderCombineHDF5::createOpenDialog()
{
    // The folder loadFromDialog() stored last; the home directory serves until there is one.
    QString folder = settingsInstance()->value(QLatin1String(kDataFolderKey)).toString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    auto* dialog =
        new QFileDialog(nullptr, actionName(), folder, QStringLiteral("HDF5 Files (*.h5)"));
    // The option rows need the dialog drawn by Qt, since a native one has no layout to extend. So
    // this is set before layout() is read.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);

    // The non-native dialog lays itself out on a grid; the options go below its rows.
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    if (!grid) {
        grid = new QGridLayout();
        if (dialog->layout())
            dialog->layout()->addItem(grid);
    }
    // Read once, because adding the label raises rowCount(). In a grid of 4 rows both the label
    // and the combo box go to row 4; a second call would put the box in row 5.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("Combine Genes: ")), row, 0);
    auto* combine = new QComboBox();
    combine->setObjectName(QLatin1String(kCombineObject));
    // The position in this list is the gene mode: loadFromDialog() passes currentIndex() on
    // unchanged, so "union" arrives as 2. Reordering the items would change what is loaded.
    combine->addItems(
        {QStringLiteral("intersection"), QStringLiteral("exact match"), QStringLiteral("union")});
    combine->setCurrentIndex(0);
    grid->addWidget(combine, row, 1);
    // The pointer is not kept; loadFromDialog() finds the control by its type among the dialog's
    // children.
    new TransformControl(grid);
    auto* single = new QCheckBox(QStringLiteral("Single dataset"));
    single->setObjectName(QLatin1String(kSingleObject));
    single->setLayoutDirection(Qt::RightToLeft);
    single->setChecked(false);
    grid->addWidget(single, grid->rowCount(), 0);
    return dialog;
}

void PluginLoaderCombineHDF5::loadFromDialog(QFileDialog* dialog)
{
    QStringList paths = dialog->selectedFiles();
    if (paths.isEmpty())
        return;
    // Saved before loading, so the folder is remembered even when the load fails. Only the first
    // file's folder counts.
    settingsInstance()->setValue(QLatin1String(kDataFolderKey),
                                 QFileInfo(paths.first()).absolutePath());
    // Keeps the first of equal paths and their order: a.h5, b.h5, a.h5 becomes a.h5, b.h5, so no
    // path is read twice.
    paths.removeDuplicates();
    const auto* combine = dialog->findChild<QComboBox*>(QLatin1String(kCombineObject));
    const auto* single = dialog->findChild<QCheckBox*>(QLatin1String(kSingleObject));
    const auto* transform = dialog->findChild<TransformControl*>();
    // A widget that is not found gives its default: intersection, a default transform, one entry
    // per file.
    loadFiles(paths, combine ? combine->currentIndex() : int(CombinedGeneList::Intersection),
              transform ? transform->transform() : ValueTransform{}, single && single->isChecked());
}

void PluginLoaderCombineHDF5::open()
{
    // The dialog has no parent, so this pointer deletes it. It must live until loadFromDialog()
    // returns, because the choices are read from its widgets.
    std::unique_ptr<QFileDialog> dialog(createOpenDialog());
    if (dialog->exec() == QDialog::Accepted)
        loadFromDialog(dialog.get());
}

// Foretells the outcome of resetDataManager(). When the held manager is the process-wide one, it
// will be deleted and created anew, so a default-constructed manager supplies the values. When the
// caller holds another one or none, the process-wide manager survives and its own values count. A
// change to the reset has to be matched here.
void PluginLoaderCombineHDF5::managerAfterReset(int32_t& datasetKind,
                                                std::vector<MetaDataCategory>& categories) const
{
    WQM_DataManager* held = m_holder ? *m_holder : nullptr;
    WQM_DataManager* current = WQM_DataManager::instance();
    if (held && held == current) {
        // The held manager goes; its replacement starts as every new manager does.
        const WQM_DataManager fresh;
        datasetKind = fresh.datasetKind;
        categories = fresh.metaData;
        return;
    }
    datasetKind = current->datasetKind;
    categories = current->metaData;
}

int PluginLoaderCombineHDF5::loadFiles(const QStringList& paths, int geneMode,
                                       ValueTransform transform, bool singleDataset,
                                       Hdf5FileTrust trust)
{
    m_lastError.clear();
    int32_t kind = 0;
    std::vector<MetaDataCategory> categories;
    // The reader needs these values from the manager that will receive the data, yet that manager
    // may not be put in place before the read has succeeded.
    managerAfterReset(kind, categories);

    if (trust == Hdf5FileTrust::Check) {
        const Hdf5FileCheck::Result check =
            Hdf5FileCheck::runCombined(paths, geneMode, transform, singleDataset, kind);
        if (check.verdict == Hdf5FileCheck::Verdict::Damaged ||
            check.verdict == Hdf5FileCheck::Verdict::Canceled) {
            const QString files = QDir::toNativeSeparators(paths.join(QStringLiteral(", ")));
            // The two-argument arg() fills both places in one pass, so a "%2" inside a file path
            // is not taken for a placeholder.
            m_lastError =
                check.verdict == Hdf5FileCheck::Verdict::Canceled
                    ? QStringLiteral("The check of %1 was canceled; the files were not loaded.")
                          .arg(files)
                    : QStringLiteral("The files %1 are damaged and cannot be loaded: %2.")
                          .arg(files, check.reason);
            std::cout << m_lastError.toStdString() << std::endl;
            Prompter::current()->warning(nullptr, QStringLiteral("Error loading data"),
                                         m_lastError);
            return FcsVersion1NotSupported;
        }
        if (check.verdict == Hdf5FileCheck::Verdict::Unavailable)
            std::cout << "The HDF5 file check is not available (" << check.reason.toStdString()
                      << "); loading the files without it" << std::endl;
        // A refusal is the reader's own: it refuses again below, with its own warning.
    }

    WQM_CombinedHDF5Loader reader;
    QString readError;
    const int code = readCombined(reader, paths, geneMode, transform, singleDataset, kind,
                                  std::move(categories), readError);
    if (code != 0) {
        m_lastError = readError;
        if (reader.failure() == WQM_CombinedHDF5Loader::Failure::GenesDontMatch)
            Prompter::current()->warning(nullptr, QStringLiteral("Gene names don't match"),
                                         m_lastError);
        else
            Prompter::current()->warning(nullptr, QStringLiteral("Error loading data"),
                                         m_lastError);
        return code;
    }

    // The old manager is gone after this call, so a pointer to it taken earlier must not be used
    // below.
    resetDataManager();
    WQM_DataManager* manager = dataManager();
    const int registered = reader.registerInto(*manager);
    // No message box here, unlike the failures above: the caller learns of it from the code and
    // lastError(). The new manager stays in place.
    if (registered != 0) {
        m_lastError =
            QStringLiteral("A file could not be registered: ") + QString::number(registered);
        return registered;
    }
    // The point data sets are made before the callback hears of new data, so a listener can find
    // them.
    finishLoading(false);
    if (manager->callback)
        manager->callback->newDerivedDataAdded();
    return 0;
}

void PluginLoaderCombineHDF5::resetDataManager()
{
    if (m_holder && *m_holder) {
        delete *m_holder; // clears the process-wide pointer when it was that one
        *m_holder = nullptr;
    }
    // Asked for only after the delete; earlier it could have returned the very manager that is
    // about to go.
    WQM_DataManager* manager = WQM_DataManager::instance();
    if (m_holder)
        *m_holder = manager;
    // A manager that already has a callback keeps it, and its files text as well.
    if (!manager->callback) {
        manager->callback = m_callback;
        manager->filesText.clear();
    }
}

WQM_DataManager* PluginLoaderCombineHDF5::dataManager() const
{
    return m_holder ? *m_holder : WQM_DataManager::instance();
}

void PluginLoaderCombineHDF5::finishLoading(bool allPointsOnly)
{
    // Null when the caller's pointer is null, as it can be before a reset.
    WQM_DataManager* manager = dataManager();
    if (!manager)
        return;
    if (allPointsOnly)
        manager->createAllPointsDataSet();
    else
        manager->createPointDataSets();
    if (manager->datasetKind == NoDataset)
        Prompter::current()->information(findMainWindow(), QStringLiteral("Finished"),
                                         QStringLiteral("Finished Loading Files"));
}
