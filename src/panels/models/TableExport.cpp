/*
 * Turns a table model into lines of text and saves text to a file the user picks. The two
 * functions are independent: a caller builds its text, with tableLines if it likes, and hands it
 * to saveTableText.
 */
#include "panels/models/TableExport.h"

#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/util/SafeFileWrite.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>

QStringList tableLines(const QAbstractItemModel* model, const QString& separator)
{
    QStringList lines;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        // An invalid cell gives an empty string but still takes its place, so later columns do not
        // shift.
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->data(model->index(r, c), Qt::DisplayRole).toString();
        lines << cells.join(separator);
    }
    return lines;
}

void saveTableText(QWidget* parent, const QString& filter, const QString& suffix,
                   const QString& text)
{
    UI_Settings* settings = settingsInstance();
    settings->sync();
    QString folder = settings->value(QStringLiteral("exportDefaultFilePath")).toString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString path = Prompter::current()->getSaveFileName(parent, QString(), folder, filter, nullptr,
                                                        QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    // "run1" with suffix "csv" becomes "run1.csv", while "run1.txt" stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    // Stored before the write, so the folder is remembered even when writing fails.
    settings->setValue(QStringLiteral("exportDefaultFilePath"), QFileInfo(path).absolutePath());
    settings->sync();
    // In the locale's encoding, as a text stream writes by default.
    const FileWriteResult written = writeBytesSafely(path, text.toLocal8Bit());
    if (!written.ok())
        warnSaveFailed(parent, written);
}
