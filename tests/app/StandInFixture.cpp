#include "StandInFixture.h"

#include "data/settings/UI_Settings.h"

#include <QDir>
#include <QFile>

namespace standins {

QString folder()
{
    return QStringLiteral(VELTRANO_BINARY_DIR "/bin");
}

bool placeBesideExecutable(const QStringList& names)
{
    bool present = true;
    for (const QString& name : names) {
        const QString path = applicationDir().filePath(name);
        // Another test may make the same link at the same moment: whichever wins, it is there.
        const QString standIn = QDir(folder()).filePath(name);
        if (!QFile::exists(path) && QFile::exists(standIn))
            QFile::link(standIn, path);
        present = present && QFile::exists(path);
    }
    return present;
}

} // namespace standins
