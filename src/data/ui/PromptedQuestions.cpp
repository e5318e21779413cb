#include "data/ui/PromptedQuestions.h"

#include "data/ui/Prompter.h"

int PromptedQuestions::chooseItem(const QString& title, const QString& label,
                                  const QStringList& items, int current)
{
    bool accepted = false;
    // Without a parent the input dialog is a top-level dialog window of its own.
    const QString answer =
        Prompter::current()->getItem(nullptr, title, label, items, current, false, &accepted);
    return accepted ? int(items.indexOf(answer)) : -1;
}

void PromptedQuestions::warn(const QString& title, const QString& text)
{
    Prompter::current()->warning(nullptr, title, text);
}

void installPromptedQuestions()
{
    static PromptedQuestions questions;
    UserQuestions::install(&questions);
}
