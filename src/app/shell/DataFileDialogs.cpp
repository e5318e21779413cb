/*
 * Prepares file dialogs that open in a remembered folder and returns what the user picked; the
 * folder changes only when a caller passes a path to storeDataFolder().
 */
#include "app/shell/DataFileDialogs.h"

#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>

namespace {

const QString kDataFolderKey = QStringLiteral("dataDefaultFilePath");

} // namespace

QString dataFolder(UI_Settings* settings)
{
    settings->sync();
    const QString folder = settings->value(kDataFolderKey).toString();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

void storeDataFolder(UI_Settings* settings, const QString& path)
{
    // The last path component is cut off: "/data/run/a.csv" stores "/data/run", and "/data/run"
    // without a trailing slash stores "/data".
    settings->setValue(kDataFolderKey, QFileInfo(path).absolutePath());
    settings->sync();
}

QFileDialog* createDataFileDialog(QWidget* parent, UI_Settings* settings,
                                  QFileDialog::Options options, QFileDialog::FileMode fileMode,
                                  QFileDialog::AcceptMode acceptMode, const QString& filter)
{
    auto* dialog = new QFileDialog(parent, QString(), QString(), QString());
    // The options go first because they decide between the native dialog and Qt's own, whose
    // widgets and layout optionGrid() relies on.
    dialog->setOptions(options);
    dialog->setFileMode(fileMode);
    dialog->setAcceptMode(acceptMode);
    dialog->setNameFilter(filter);
    dialog->setDirectory(dataFolder(settings));
    return dialog;
}

QGridLayout* optionGrid(QFileDialog* dialog)
{
    // A dialog without a layout also fails this cast; the new grid then becomes its layout.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        return grid;
    // Not the toolkit's own layout: a grid of our own at the end keeps the rows usable.
    auto* grid = new QGridLayout();
    if (QLayout* layout = dialog->layout())
        layout->addItem(grid);
    else
        dialog->setLayout(grid);
    return grid;
}

QStringList chosenFiles(QFileDialog* dialog)
{
    if (Prompter::current()->execDialog(dialog) != QDialog::Accepted)
        return QStringList();
    return dialog->selectedFiles();
}
