#pragma once
// A Prompter for tests: it answers from a queue the test fills beforehand and records every
// prompt. It makes itself current while it exists and puts the previous prompter back after.
//
//   ScriptedPrompter prompter;
//   prompter.answerButton(QMessageBox::Yes);
//   codeThatAsks();
//   EXPECT_EQ(prompter.asked().at(0).title, "Remove old data files ?");
//
// Unscripted notices (information, warning, critical) are acknowledged with their default button
// or Ok. Any other unscripted prompt, or an answer that does not fit the prompt, fails the test
// and is treated as cancelled.
#include "data/ui/Prompter.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <vector>

class ScriptedPrompter : public Prompter
{
public:
    enum class Kind {
        Information,
        Warning,
        Critical,
        Question,
        OpenFileName,
        OpenFileNames,
        SaveFileName,
        ExistingDirectory,
        Text,
        Item,
        Int,
        Color,
        Menu,
        Dialog
    };

    struct Prompt
    {
        Kind kind;
        QString title;     // title or caption (a built dialog's window title)
        QString text;      // message or label
        QString directory; // start folder of a file dialog
        QString filter;    // name filter of a file dialog
        QStringList items; // choices of an item dialog, action texts of a menu
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void answerButton(QMessageBox::StandardButton button);
    void answerText(const QString& text);       // a file or folder name, a text or an item
    void answerTexts(const QStringList& texts); // several file names
    void answerInt(int value);
    void answerColor(const QColor& color);
    void answerCancel(); // a dialog closed without a choice
    // Answers the next dialog the code built itself: `fill` acts on it as the user would
    // (choosing files, ticking boxes, pressing a button) and returns the dialog's result.
    void answerDialog(std::function<int(QDialog&)> fill);

    const std::vector<Prompt>& asked() const { return m_asked; }
    size_t pendingAnswers() const { return m_answers.size(); }
    // The last menu's action texts with "---" where it has a separator.
    const QStringList& lastMenuLayout() const { return m_lastMenuLayout; }

    QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) override;
    QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter, QString* selectedFilter,
                            QFileDialog::Options options) override;
    QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter, QString* selectedFilter,
                                 QFileDialog::Options options) override;
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter, QString* selectedFilter,
                            QFileDialog::Options options) override;
    QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                 QFileDialog::Options options) override;
    QString getText(QWidget* parent, const QString& title, const QString& label,
                    QLineEdit::EchoMode mode, const QString& text, bool* ok) override;
    QString getItem(QWidget* parent, const QString& title, const QString& label,
                    const QStringList& items, int current, bool editable, bool* ok) override;
    int getInt(QWidget* parent, const QString& title, const QString& label, int value, int minValue,
               int maxValue, int step, bool* ok) override;
    QColor getColor(const QColor& initial, QWidget* parent, const QString& title,
                    QColorDialog::ColorDialogOptions options) override;
    // Chooses the action whose text is the scripted text (answerText); a cancel answer chooses
    // none.
    QAction* execMenu(QMenu* menu, const QPoint& globalPos) override;
    // Records a file dialog's folder and name filters with its title.
    int execDialog(QDialog* dialog) override;

private:
    enum class AnswerType { Button, Text, Texts, Int, Color, Dialog, Cancel };
    struct Answer
    {
        AnswerType type;
        QVariant value;
        std::function<int(QDialog&)> fill = {};
    };

    // Records the prompt and takes the next answer into `value`. False for a cancel answer, and
    // (failing the test) when no answer is queued or the next one is of another type.
    bool next(const Prompt& prompt, AnswerType expected, QVariant* value);
    QMessageBox::StandardButton messageBox(Kind kind, const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton);
    QString fileDialog(Kind kind, const QString& caption, const QString& dir,
                       const QString& filter);

    std::deque<Answer> m_answers;
    // The fill of the dialog answer next() just took.
    std::function<int(QDialog&)> m_nextFill;
    std::vector<Prompt> m_asked;
    QStringList m_lastMenuLayout;
    Prompter* m_previous = nullptr;
};
