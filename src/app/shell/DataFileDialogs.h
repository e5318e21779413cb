#pragma once
// The file dialogs of the data-file and side-file commands: built on the main window with an
// empty caption, started in the folder last used for data (the home folder at first), with the
// commands' option rows below the dialog's own rows.
#include <QFileDialog>
#include <QString>
#include <QStringList>

class QGridLayout;
class UI_Settings;

// The stored "dataDefaultFilePath" (synchronised first), or the home folder when none is stored.
QString dataFolder(UI_Settings* settings);
// The absolute folder of `path` becomes the start folder of the next dialog.
void storeDataFolder(UI_Settings* settings, const QString& path);

// A dialog over `parent` with the given options, modes and name filter, started in dataFolder().
QFileDialog* createDataFileDialog(QWidget* parent, UI_Settings* settings,
                                  QFileDialog::Options options, QFileDialog::FileMode fileMode,
                                  QFileDialog::AcceptMode acceptMode, const QString& filter);
// The grid of a non-native dialog, where option rows go below its last row.
QGridLayout* optionGrid(QFileDialog* dialog);

// Runs the dialog through the prompt layer: the chosen files, empty when it was cancelled or
// nothing was chosen.
QStringList chosenFiles(QFileDialog* dialog);
