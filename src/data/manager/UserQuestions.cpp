/*
 * Passes each static question on to the one installed object, and answers with a declined choice
 * or silence while the pointer to it is null.
 */
#include "data/manager/UserQuestions.h"

namespace {

UserQuestions* g_installed = nullptr;

} // namespace

UserQuestions* UserQuestions::install(UserQuestions* questions)
{
    // The replaced pointer goes back to the caller, who can install it again later.
    UserQuestions* previous = g_installed;
    g_installed = questions;
    return previous;
}

UserQuestions* UserQuestions::installed()
{
    return g_installed;
}

int UserQuestions::askChoice(const QString& title, const QString& label, const QStringList& items,
                             int current)
{
    return g_installed ? g_installed->chooseItem(title, label, items, current) : -1;
}

void UserQuestions::showWarning(const QString& title, const QString& text)
{
    if (g_installed)
        g_installed->warn(title, text);
}
