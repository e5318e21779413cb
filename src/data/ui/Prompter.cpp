/*
 * Puts one exchangeable object between the program and Qt's modal dialogs. A single pointer
 * selects the prompter in use, and install() swaps it and returns the former one, so nested
 * replacements are undone in reverse order. The virtual methods pass their arguments straight to
 * Qt and return once the user has answered; an override can answer without showing anything.
 */
#include "data/ui/Prompter.h"

#include <QMenu>

namespace {

// Null stands for the default prompter, so nothing has to be installed at start-up and current()
// always has an object to return.
Prompter* g_current = nullptr;

Prompter* defaultPrompter()
{
    // Created on first use and not deleted here, so it remains usable while static objects are
    // destroyed at exit.
    static Prompter* prompter = new Prompter();
    return prompter;
}

} // namespace

Prompter::~Prompter() = default;

Prompter* Prompter::current()
{
    return g_current ? g_current : defaultPrompter();
}

Prompter* Prompter::install(Prompter* prompter)
{
    // Read through current() before the change, so the caller gets a real object to restore even
    // when g_current is null.
    Prompter* previous = current();
    // The default is stored as null. From the start, install(&a) returns the default and stores
    // &a; installing that returned default then gives back &a and stores null again.
    g_current = prompter == defaultPrompter() ? nullptr : prompter;
    return previous;
}

QMessageBox::StandardButton Prompter::information(QWidget* parent, const QString& title,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    // The box runs its own event loop, so timers and slots still fire and the caller's state may
    // have changed on return.
    return QMessageBox::information(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton Prompter::warning(QWidget* parent, const QString& title,
                                              const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::warning(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton Prompter::critical(QWidget* parent, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::critical(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton Prompter::question(QWidget* parent, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    // With the default Yes and No buttons, closing the box with Escape counts as No.
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

QString Prompter::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter, QString* selectedFilter,
                                  QFileDialog::Options options)
{
    // A canceled dialog gives a null string, so callers test for an empty result.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter, options);
}

QStringList Prompter::getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter, QString* selectedFilter,
                                       QFileDialog::Options options)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, selectedFilter, options);
}

QString Prompter::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter, QString* selectedFilter,
                                  QFileDialog::Options options)
{
    // Only picks a name; no file is written here. Qt asks before accepting an existing file unless
    // the options hold DontConfirmOverwrite.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter, options);
}

QString Prompter::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                       QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

QString Prompter::getText(QWidget* parent, const QString& title, const QString& label,
                          QLineEdit::EchoMode mode, const QString& text, bool* ok)
{
    // Canceling and accepting an empty field both give an empty string; only `ok` tells them
    // apart.
    return QInputDialog::getText(parent, title, label, mode, text, ok);
}

QString Prompter::getItem(QWidget* parent, const QString& title, const QString& label,
                          const QStringList& items, int current, bool editable, bool* ok)
{
    // A canceled dialog returns the item that was preselected, so `ok` has to be read before the
    // answer is used.
    return QInputDialog::getItem(parent, title, label, items, current, editable, ok);
}

int Prompter::getInt(QWidget* parent, const QString& title, const QString& label, int value,
                     int minValue, int maxValue, int step, bool* ok)
{
    // Canceling returns the starting `value`, which again only `ok` reveals.
    return QInputDialog::getInt(parent, title, label, value, minValue, maxValue, step, ok);
}

QColor Prompter::getColor(const QColor& initial, QWidget* parent, const QString& title,
                          QColorDialog::ColorDialogOptions options)
{
    // Canceling gives an invalid colour; callers check isValid().
    return QColorDialog::getColor(initial, parent, title, options);
}

QAction* Prompter::execMenu(QMenu* menu, const QPoint& globalPos)
{
    return menu->exec(globalPos);
}

int Prompter::execDialog(QDialog* dialog)
{
    // The dialog stays the caller's. It must not have WA_DeleteOnClose set if its widgets are read
    // afterwards, since exec() would then delete it before returning.
    return dialog->exec();
}
