#pragma once
// The small CSV exports of the statistics panels: the cells of a table model as text lines, and
// the save dialog that starts in (and remembers) the "exportDefaultFilePath" folder.
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QWidget;

// One line per row, the display texts of its cells joined by `separator`.
QStringList tableLines(const QAbstractItemModel* model, const QString& separator);

// Asks for a file (a name without a suffix gets `.suffix`), remembers its folder and writes
// `text`. Nothing is written when the dialog is cancelled; a file that cannot be written is
// reported in a warning and leaves an existing one as it was.
void saveTableText(QWidget* parent, const QString& filter, const QString& suffix,
                   const QString& text);
