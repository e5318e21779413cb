/*
 * Works out where the default marker-state file belongs and stores a marker choice both in memory
 * and in that file. The memory copy is set first, so it does not depend on the outcome of the
 * write.
 */
#include "panels/markers/MarkerStatesFile.h"

#include "data/settings/DefaultMarkerStates.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/util/SafeFileWrite.h"

#include <QDebug>
#include <QDir>

QString defaultMarkerStatesPath()
{
    UI_Settings* settings = settingsInstance();
    // Synchronised before the read, so that the folder is looked up in current settings.
    settings->sync();
    QString folder = settings->value(QStringLiteral("dataDefaultFilePath")).toString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(QString::fromLatin1(markerStatesFileName));
}

void storeDefaultMarkerStates(const std::vector<bool>& bits, QWidget* parent)
{
    defaultMarkerStates()->markerStates = bits;
    const QString path = defaultMarkerStatesPath();
    // Filled in by the write and passed on to the warning, which needs the details of the failure.
    FileWriteResult written;
    if (writeMarkerStates(path.toStdString(), bits, &written)) {
        qDebug().noquote() << "\nSaved default marker states to " + path +
                                  "\nMarker states will be loaded automatically when loading .fcs "
                                  "files from this directory.";
    } else {
        qDebug().noquote() << "\nCould not write default states to disk.";
        warnSaveFailed(parent, written);
    }
}
