#pragma once
// The core's questions asked through the prompt layer: a choice as an input dialog with a list
// that cannot be edited, a warning as a message box.
#include "data/manager/UserQuestions.h"

class PromptedQuestions final : public UserQuestions
{
public:
    int chooseItem(const QString& title, const QString& label, const QStringList& items,
                   int current) override;
    void warn(const QString& title, const QString& text) override;
};

// Makes every question of the core show its dialog; called with installProgressWidgets().
void installPromptedQuestions();
