/*
 * Turns a page's SVG markup into a standalone document and saves text to a file the user picks.
 * exportWithSaveDialog gets its path from chooseExportPath, where an empty path means cancelled,
 * and then writes the text. The folder is stored once a path is chosen, before anything is
 * written, so it is remembered even when the write fails.
 */
#include "views/web/WebExport.h"

#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/util/SafeFileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

QString completeSvg(const QString& markup, const QString& styleBlock)
{
    QString svg = markup;
    const int open = svg.indexOf(QLatin1String("<svg"));
    // open + 4 is the position just behind the four characters of "<svg", so the declarations
    // become the tag's first attributes; their leading space separates them from the tag name.
    if (open >= 0)
        svg.insert(open + 4, QStringLiteral(" xmlns=\"http://www.w3.org/2000/svg\""
                                            " xmlns:xlink=\"http://www.w3.org/1999/xlink\""));
    // Searched only after the insertion above, which shifts everything behind the opening tag.
    const int close = svg.indexOf(QLatin1String("</svg>"));
    if (close >= 0)
        svg.insert(close, styleBlock);
    return svg;
}

QString chooseExportPath(QWidget* parent, const QString& settingsKey, const QString& suffix,
                         const QString& proposedName, const QString& filter)
{
    UI_Settings* settings = settingsInstance();
    settings->sync();
    QString folder = settings->value(settingsKey).toString();
    if (folder.isEmpty())
        folder = QDir::home().absolutePath();
    QString path = Prompter::current()->getSaveFileName(
        parent, QString(), QDir(folder).filePath(proposedName), filter);
    if (path.isEmpty())
        return QString();
    // With the suffix "svg", "plot" becomes "plot.svg", while "plot.v2" stays as typed because
    // "v2" already counts as a suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    settings->setValue(settingsKey, QFileInfo(path).absoluteDir().absolutePath());
    settings->sync();
    return path;
}

bool exportWithSaveDialog(QWidget* parent, const QString& settingsKey, const QString& suffix,
                          const QString& proposedName, const QString& filter, const QString& text)
{
    const QString path = chooseExportPath(parent, settingsKey, suffix, proposedName, filter);
    if (path.isEmpty())
        return false;
    // Written to a temporary file that replaces the target only when complete, so a failed save
    // never leaves half a picture where the user's file was.
    const FileWriteResult written = writeFileSafely(path, [&](QIODevice& file) {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        stream << text;
        // The stream buffers its output, so a write error may show in the status only after the
        // flush.
        stream.flush();
        return stream.status() == QTextStream::Ok;
    });
    if (written.ok())
        return true;
    warnSaveFailed(parent, written);
    return false;
}
