#pragma once
// Every modal question the program puts to the user (message boxes, file and directory dialogs,
// input dialogs, the colour dialog) goes through Prompter::current(). The default shows the Qt
// dialog; a test installs a scripted replacement, so no test ever waits on a modal window.
// GUI thread only.
#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <climits>

class QAction;
class QMenu;
class QPoint;
class QWidget;

class Prompter
{
public:
    Prompter() = default;
    virtual ~Prompter();
    Prompter(const Prompter&) = delete;
    Prompter& operator=(const Prompter&) = delete;

    // The prompter in use: the default one unless another has been installed.
    static Prompter* current();
    // Makes `prompter` current (null puts the default back) and returns the one it replaces, so
    // the caller can restore it. The prompter is not owned and must outlive its installation.
    static Prompter* install(Prompter* prompter);

    // The same arguments and results as the QMessageBox, QFileDialog, QInputDialog and
    // QColorDialog functions of the same names.
    virtual QMessageBox::StandardButton
    information(QWidget* parent, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    virtual QMessageBox::StandardButton
    warning(QWidget* parent, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    virtual QMessageBox::StandardButton
    critical(QWidget* parent, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    virtual QMessageBox::StandardButton
    question(QWidget* parent, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    virtual QString getOpenFileName(QWidget* parent, const QString& caption = QString(),
                                    const QString& dir = QString(),
                                    const QString& filter = QString(),
                                    QString* selectedFilter = nullptr,
                                    QFileDialog::Options options = QFileDialog::Options());
    virtual QStringList getOpenFileNames(QWidget* parent, const QString& caption = QString(),
                                         const QString& dir = QString(),
                                         const QString& filter = QString(),
                                         QString* selectedFilter = nullptr,
                                         QFileDialog::Options options = QFileDialog::Options());
    virtual QString getSaveFileName(QWidget* parent, const QString& caption = QString(),
                                    const QString& dir = QString(),
                                    const QString& filter = QString(),
                                    QString* selectedFilter = nullptr,
                                    QFileDialog::Options options = QFileDialog::Options());
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption = QString(),
                                         const QString& dir = QString(),
                                         QFileDialog::Options options = QFileDialog::ShowDirsOnly);

    virtual QString getText(QWidget* parent, const QString& title, const QString& label,
                            QLineEdit::EchoMode mode = QLineEdit::Normal,
                            const QString& text = QString(), bool* ok = nullptr);
    virtual QString getItem(QWidget* parent, const QString& title, const QString& label,
                            const QStringList& items, int current = 0, bool editable = true,
                            bool* ok = nullptr);
    virtual int getInt(QWidget* parent, const QString& title, const QString& label, int value = 0,
                       int minValue = -INT_MAX, int maxValue = INT_MAX, int step = 1,
                       bool* ok = nullptr);

    virtual QColor getColor(const QColor& initial = Qt::white, QWidget* parent = nullptr,
                            const QString& title = QString(),
                            QColorDialog::ColorDialogOptions options = {});

    // Pop-up menus run modally too: shows the menu at `globalPos` and returns the chosen action,
    // null when none was chosen (QMenu::exec).
    virtual QAction* execMenu(QMenu* menu, const QPoint& globalPos);

    // Dialogs the caller builds itself (a file dialog with option rows, an options or choice
    // dialog) run modally here: returns QDialog::exec's result, which the caller reads together
    // with the dialog's widgets.
    virtual int execDialog(QDialog* dialog);
};
