/*
 * Answers the program's prompts from a queue that the test fills beforehand, so no dialog has to
 * wait for a person. The constructor installs the object as the current prompter and the
 * destructor puts the previous one back. Each answer method appends a typed answer; each prompt
 * method describes its prompt and hands it to next(), which logs it, takes the front answer and
 * checks its type. A prompt without a fitting answer fails the test and then behaves as if
 * cancelled, so the code under test can carry on. Answers must therefore be queued in the order in
 * which the prompts will appear.
 */
#include "ScriptedPrompter.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

const char* kindName(ScriptedPrompter::Kind kind)
{
    using K = ScriptedPrompter::Kind;
    switch (kind) {
    case K::Information:
        return "information box";
    case K::Warning:
        return "warning box";
    case K::Critical:
        return "critical box";
    case K::Question:
        return "question";
    case K::OpenFileName:
        return "open-file dialog";
    case K::OpenFileNames:
        return "open-files dialog";
    case K::SaveFileName:
        return "save-file dialog";
    case K::ExistingDirectory:
        return "directory dialog";
    case K::Text:
        return "text input";
    case K::Item:
        return "item input";
    case K::Int:
        return "integer input";
    case K::Color:
        return "colour dialog";
    case K::Menu:
        return "menu";
    case K::Dialog:
        return "dialog";
    }
    return "prompt";
}

// Notices merely inform, so messageBox() lets them pass without a scripted answer; a question is
// not among them and needs one.
bool isNotice(ScriptedPrompter::Kind kind)
{
    using K = ScriptedPrompter::Kind;
    return kind == K::Information || kind == K::Warning || kind == K::Critical;
}

} // namespace

// install() hands back the prompter it replaces. Nested instances must end in reverse order of
// creation, or a destructor would reinstall the wrong one.
ScriptedPrompter::ScriptedPrompter() : m_previous(Prompter::install(this)) {}

ScriptedPrompter::~ScriptedPrompter()
{
    Prompter::install(m_previous);
}

void ScriptedPrompter::answerButton(QMessageBox::StandardButton button)
{
    // Stored as an int because QVariant has no built-in type for the enum; messageBox() casts it
    // back.
    m_answers.push_back({AnswerType::Button, QVariant(static_cast<int>(button))});
}

void ScriptedPrompter::answerText(const QString& text)
{
    m_answers.push_back({AnswerType::Text, QVariant(text)});
}

void ScriptedPrompter::answerTexts(const QStringList& texts)
{
    m_answers.push_back({AnswerType::Texts, QVariant(texts)});
}

void ScriptedPrompter::answerInt(int value)
{
    m_answers.push_back({AnswerType::Int, QVariant(value)});
}

void ScriptedPrompter::answerColor(const QColor& color)
{
    m_answers.push_back({AnswerType::Color, QVariant(color)});
}

void ScriptedPrompter::answerDialog(std::function<int(QDialog&)> fill)
{
    // The function travels beside the QVariant, which stays empty. It runs when execDialog()
    // reaches this answer, so whatever it captures by reference must still exist then.
    m_answers.push_back({AnswerType::Dialog, QVariant(), std::move(fill)});
}

void ScriptedPrompter::answerCancel()
{
    // Fits a prompt of any type that reaches next(), where it makes the call return false without
    // failing the test.
    m_answers.push_back({AnswerType::Cancel, QVariant()});
}

bool ScriptedPrompter::next(const Prompt& prompt, AnswerType expected, QVariant* value)
{
    // Logged before the answer is looked at, so unscripted and cancelled prompts appear in the
    // record too.
    m_asked.push_back(prompt);
    if (m_answers.empty()) {
        ADD_FAILURE() << "unscripted " << kindName(prompt.kind) << " \""
                      << prompt.title.toStdString() << "\": \"" << prompt.text.toStdString()
                      << "\"";
        return false;
    }
    // Copied, since pop_front() destroys the queued element. The answer is used up even when its
    // type does not fit, so one mismatch does not block the prompts that follow.
    const Answer answer = m_answers.front();
    m_answers.pop_front();
    if (answer.type == AnswerType::Cancel)
        return false;
    if (answer.type != expected) {
        ADD_FAILURE() << "the next scripted answer does not fit the " << kindName(prompt.kind)
                      << " \"" << prompt.title.toStdString() << "\"";
        return false;
    }
    *value = answer.value;
    // Replaced on each accepted answer, and empty for all but dialog answers. execDialog() picks
    // it up right after this call.
    m_nextFill = answer.fill;
    return true;
}

QMessageBox::StandardButton ScriptedPrompter::messageBox(Kind kind, const QString& title,
                                                         const QString& text,
                                                         QMessageBox::StandardButtons buttons,
                                                         QMessageBox::StandardButton defaultButton)
{
    // A notice that passes without an answer returns its default button, or Ok when the caller
    // named none.
    const QMessageBox::StandardButton acknowledged =
        defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
    // A notice takes a queued answer only when it is a button; other answers wait for their
    // dialog.
    if (isNotice(kind) && (m_answers.empty() || m_answers.front().type != AnswerType::Button)) {
        m_asked.push_back({kind, title, text, {}, {}, {}});
        return acknowledged;
    }
    QVariant value;
    // Without an answer the result is Cancel if the box offers it, otherwise NoButton; callers
    // must cope with both.
    if (!next({kind, title, text, {}, {}, {}}, AnswerType::Button, &value))
        return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::NoButton;
    const auto button = static_cast<QMessageBox::StandardButton>(value.toInt());
    // An unoffered button fails the test but is still returned, so the caller takes the branch
    // that the script asked for.
    if (!buttons.testFlag(button))
        ADD_FAILURE() << "the scripted button is not offered by the " << kindName(kind) << " \""
                      << title.toStdString() << "\"";
    return button;
}

QMessageBox::StandardButton ScriptedPrompter::information(QWidget*, const QString& title,
                                                          const QString& text,
                                                          QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton)
{
    return messageBox(Kind::Information, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ScriptedPrompter::warning(QWidget*, const QString& title,
                                                      const QString& text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton)
{
    return messageBox(Kind::Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ScriptedPrompter::critical(QWidget*, const QString& title,
                                                       const QString& text,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultButton)
{
    return messageBox(Kind::Critical, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ScriptedPrompter::question(QWidget*, const QString& title,
                                                       const QString& text,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultButton)
{
    return messageBox(Kind::Question, title, text, buttons, defaultButton);
}

QString ScriptedPrompter::fileDialog(Kind kind, const QString& caption, const QString& dir,
                                     const QString& filter)
{
    QVariant value;
    // The caption is logged as the prompt's title and its text stays empty. Cancelling gives a
    // null string, as Qt's own file dialogs do.
    if (!next({kind, caption, QString(), dir, filter, {}}, AnswerType::Text, &value))
        return QString();
    return value.toString();
}

QString ScriptedPrompter::getOpenFileName(QWidget*, const QString& caption, const QString& dir,
                                          const QString& filter, QString*, QFileDialog::Options)
{
    // The parent, the selected-filter pointer and the options are ignored, so a caller's filter
    // variable keeps its value.
    return fileDialog(Kind::OpenFileName, caption, dir, filter);
}

QStringList ScriptedPrompter::getOpenFileNames(QWidget*, const QString& caption, const QString& dir,
                                               const QString& filter, QString*,
                                               QFileDialog::Options)
{
    QVariant value;
    // Needs an answer from answerTexts(), even for a single file; one from answerText() has the
    // wrong type and fails the test.
    if (!next({Kind::OpenFileNames, caption, QString(), dir, filter, {}}, AnswerType::Texts,
              &value))
        return QStringList();
    return value.toStringList();
}

QString ScriptedPrompter::getSaveFileName(QWidget*, const QString& caption, const QString& dir,
                                          const QString& filter, QString*, QFileDialog::Options)
{
    return fileDialog(Kind::SaveFileName, caption, dir, filter);
}

QString ScriptedPrompter::getExistingDirectory(QWidget*, const QString& caption, const QString& dir,
                                               QFileDialog::Options)
{
    // A directory dialog has no name filter, so an empty one is logged.
    return fileDialog(Kind::ExistingDirectory, caption, dir, QString());
}

QString ScriptedPrompter::getText(QWidget*, const QString& title, const QString& label,
                                  QLineEdit::EchoMode, const QString&, bool* ok)
{
    QVariant value;
    const bool answered = next({Kind::Text, title, label, {}, {}, {}}, AnswerType::Text, &value);
    // The ok flag is optional. It tells an accepted empty text from a cancelled prompt, which both
    // return an empty string.
    if (ok)
        *ok = answered;
    return answered ? value.toString() : QString();
}

QString ScriptedPrompter::getItem(QWidget*, const QString& title, const QString& label,
                                  const QStringList& items, int, bool editable, bool* ok)
{
    QVariant value;
    bool answered = next({Kind::Item, title, label, {}, {}, items}, AnswerType::Text, &value);
    // Only a fixed list restricts the answer. With items "A" and "B", a scripted "C" passes when
    // editable is true; otherwise it fails the test and counts as cancelled.
    if (answered && !editable && !items.contains(value.toString())) {
        ADD_FAILURE() << "the scripted item \"" << value.toString().toStdString()
                      << "\" is not a choice of \"" << title.toStdString() << "\"";
        answered = false;
    }
    if (ok)
        *ok = answered;
    return answered ? value.toString() : QString();
}

int ScriptedPrompter::getInt(QWidget*, const QString& title, const QString& label, int value,
                             int minValue, int maxValue, int, bool* ok)
{
    QVariant answer;
    bool answered = next({Kind::Int, title, label, {}, {}, {}}, AnswerType::Int, &answer);
    // Both limits are allowed values: for 1..10, an answer of 10 passes, while 11 fails the test,
    // clears ok and returns the caller's initial value.
    if (answered && (answer.toInt() < minValue || answer.toInt() > maxValue)) {
        ADD_FAILURE() << "the scripted integer " << answer.toInt() << " lies outside " << minValue
                      << ".." << maxValue << " of \"" << title.toStdString() << "\"";
        answered = false;
    }
    if (ok)
        *ok = answered;
    return answered ? answer.toInt() : value;
}

QColor ScriptedPrompter::getColor(const QColor&, QWidget*, const QString& title,
                                  QColorDialog::ColorDialogOptions)
{
    QVariant value;
    // An invalid QColor stands for cancel, so callers have to test isValid() before using the
    // result.
    if (!next({Kind::Color, title, QString(), {}, {}, {}}, AnswerType::Color, &value))
        return QColor();
    return value.value<QColor>();
}

QAction* ScriptedPrompter::execMenu(QMenu* menu, const QPoint&)
{
    QStringList texts;
    // Rebuilt before the answer is taken, so the layout of the latest menu can be read even when
    // the prompt was cancelled or unscripted. It keeps separators as "---", while the logged
    // choices leave them out.
    m_lastMenuLayout.clear();
    for (QAction* action : menu->actions()) {
        m_lastMenuLayout << (action->isSeparator() ? QStringLiteral("---") : action->text());
        if (!action->isSeparator())
            texts << action->text();
    }
    QVariant value;
    if (!next({Kind::Menu, menu->title(), QString(), {}, {}, texts}, AnswerType::Text, &value))
        return nullptr;
    // The text must match exactly, including any "&" mnemonic, and the first match wins. Only the
    // menu's own entries are searched, not those inside submenus. The action is returned without
    // being triggered, which is left to the caller.
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->text() == value.toString())
            return action;
    ADD_FAILURE() << "the scripted action \"" << value.toString().toStdString()
                  << "\" is not in the menu";
    return nullptr;
}

int ScriptedPrompter::execDialog(QDialog* dialog)
{
    Prompt prompt{Kind::Dialog, dialog->windowTitle(), QString(), {}, {}, {}};
    // A file dialog that is run as an object gets its directory and filters logged like the static
    // calls, with several filters joined as in "Images (*.png);;All files (*)".
    if (const auto* files = qobject_cast<const QFileDialog*>(dialog)) {
        prompt.directory = files->directory().absolutePath();
        prompt.filter = files->nameFilters().join(QStringLiteral(";;"));
    }
    QVariant unused;
    // The value goes unused because a dialog answer carries only its function.
    if (!next(prompt, AnswerType::Dialog, &unused))
        return QDialog::Rejected;
    // Moved to a local before it runs, because filling the dialog may open another prompt, and
    // next() would then overwrite m_nextFill while the function is still executing. The member is
    // cleared explicitly, as a moved-from std::function has no specified content.
    const std::function<int(QDialog&)> fill = std::move(m_nextFill);
    m_nextFill = nullptr;
    // The dialog is not executed here: the function sets its fields directly, and its return value
    // stands for the dialog's result code. An empty function counts as a rejected dialog.
    return fill ? fill(*dialog) : QDialog::Rejected;
}
