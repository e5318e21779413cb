#pragma once
// The questions the core itself puts to the user: a choice from a list and a warning. The widget
// library installs answers that show its prompt layer's dialogs (installProgressWidgets()), as it
// installs the progress display and the check watcher, so the core and the engine link no widgets.
// Without answers installed (tools, benchmarks) nobody is asked: a choice is declined, as if its
// dialog had been cancelled, and a warning shows nowhere (its callers print it too).
// GUI thread only.
#include <QString>
#include <QStringList>

class UserQuestions
{
public:
    virtual ~UserQuestions() = default;

    // The position in `items` of the entry the user chose, `current` preselected; -1 when the
    // question was declined.
    virtual int chooseItem(const QString& title, const QString& label, const QStringList& items,
                           int current) = 0;
    virtual void warn(const QString& title, const QString& text) = 0;

    // Installs the answers every question gets (null: none) and returns the ones it replaces.
    // They are not owned and must outlive their installation.
    static UserQuestions* install(UserQuestions* questions);
    static UserQuestions* installed();

    // The installed answers' reply, or the default one when none are installed.
    static int askChoice(const QString& title, const QString& label, const QStringList& items,
                         int current = 0);
    static void showWarning(const QString& title, const QString& text);
};
