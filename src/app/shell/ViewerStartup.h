#pragma once
// What the executable does from its first line to the event loop: the process set-up before
// the application object exists, the application's names, font and icon, the main window, and
// the dataset choice that decides which viewer starts. main() is viewerMain(); tests run the
// steps after the application object in-process.
#include "app/datasets/DatasetEntry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class MainWindow;
class QWidget;

// The directory of the running executable.
QString executableDirectory();
// Library path and default OpenGL surface format, before the application object exists.
void prepareViewerProcess();
// The application's font, names, attributes and icon; the dataset resources, the download
// settings and the progress displays.
void configureViewerApplication();
// Once per installation: offers to delete the data files of the old file format.
void askToDeleteOldDataFiles(QWidget* parent);

// Asks for a dataset and returns the chosen entry's name, empty when the choice was closed.
using DatasetChooser = std::function<QString(const std::vector<DatasetEntry>&)>;
// The start-up dialog, run modally.
QString chooseDatasetWithDialog(const std::vector<DatasetEntry>& entries);

// Asks with `chooser` until a dataset can start, prepares it and queues its viewer on the
// window. False when the choice was closed: the program then ends.
bool startChosenDataset(MainWindow& window, const DatasetChooser& chooser);

// Makes the comparison files present beside the executable (downloading the missing ones from
// `baseUrl` + name) and loads them together into the window's data manager. False, after
// saying which files are missing, when a download failed, and false when the loader refused the
// files (it has said why): nothing is loaded then.
bool openMultipleHDF5Files(MainWindow* window, const QStringList& names, const QString& baseUrl);

int viewerMain(int argc, char** argv);
