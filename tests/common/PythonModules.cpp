/*
 * Tries python3 interpreters in turn by letting each import the module, and remembers the answer
 * per module for the rest of the process.
 */
#include "PythonModules.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

QString pythonWithModule(const QString& module)
{
    static QMap<QString, QString> found;
    // A failed search is cached as an empty string, so the key is tested and not the value.
    if (found.contains(module))
        return found.value(module);
    QStringList candidates;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    candidates << QStringLiteral("/usr/bin/python3");
    QString result;
    for (const QString& candidate : candidates) {
        QProcess process;
        process.start(candidate, {QStringLiteral("-c"), QStringLiteral("import ") + module});
        // A candidate that cannot start, or needs more than 30 seconds, counts as lacking the
        // module and the next one is tried.
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0) {
            result = candidate;
            break;
        }
    }
    found.insert(module, result);
    return result;
}
