#pragma once
// The warning a failed save shows through the prompt layer: the text that names the file, then
// the system's reason on a line of its own.
#include <QString>

class QWidget;
struct FileWriteResult;

// `text` names the file in the words of the command that saved it.
void warnSaveFailed(QWidget* parent, const QString& title, const QString& text,
                    const FileWriteResult& result);

// For commands without words of their own: "Cannot Save File", "Cannot write the file <path>:".
void warnSaveFailed(QWidget* parent, const FileWriteResult& result);
