/*
 * Reports a failed write to the user: the shorter overload builds title and text from the result's
 * path, then the longer one appends the reason and prompts.
 */
#include "data/ui/SaveFailureWarning.h"

#include "data/ui/Prompter.h"
#include "data/util/SafeFileWrite.h"

void warnSaveFailed(QWidget* parent, const QString& title, const QString& text,
                    const FileWriteResult& result)
{
    Prompter::current()->warning(parent, title, text + QLatin1Char('\n') + result.reason);
}

void warnSaveFailed(QWidget* parent, const FileWriteResult& result)
{
    warnSaveFailed(parent, QStringLiteral("Cannot Save File"),
                   QStringLiteral("Cannot write the file %1:").arg(result.path), result);
}
