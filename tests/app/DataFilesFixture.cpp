/*
 * Creates input files for tests and scripts the answers to the dialogs that open them. The writers
 * return the paths of their files, which can be handed to chooseFiles. chooseFiles and
 * answerPostLoad only queue an answer with the prompter, so they are called before the action that
 * opens the dialog. The lookup helpers find widgets by their visible text and return null when
 * nothing matches, which leaves the check to the caller.
 */
#include "DataFilesFixture.h"

#include "DerivedDataFixture.h"
#include "SingleCellGenerator.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/fcs/FcsWriter.h"
#include "data/manager/WQM_DataManager.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace datafiles {

QStringList writeFcsFiles(const QString& folder, const QString& stem,
                          const std::vector<Matrix>& matrices)
{
    std::vector<derivedfixture::FileSpec> specs;
    for (size_t k = 0; k < matrices.size(); ++k)
        specs.push_back({stem + QString::number(k), matrices[k]});
    // The matrices go through the data manager because the FCS writer takes a point set together
    // with a file header, and the manager supplies both. File k of the manager corresponds to
    // matrix k.
    WQM_DataManager* manager = derivedfixture::loadFiles(specs);
    QStringList paths;
    for (size_t k = 0; k < matrices.size(); ++k) {
        WQM_DerivedDataPoints* points =
            manager->getDerivedDataPoints(QStringLiteral("file %1").arg(k), false);
        points->points = derivedfixture::pointsOfFile(int16_t(k), matrices[k].size());
        const QString path = QDir(folder).filePath(stem + QString::number(k) + ".fcs");
        // A failed write marks the test as failed but does not stop the loop, so the returned list
        // still has one path per matrix.
        EXPECT_EQ(writeFcsFile({points, manager->files[k].header()}, path), 0);
        paths << path;
    }
    delete manager;
    return paths;
}

QString writeSingleCellHdf5(const QString& folder, const QString& name, uint32_t cells,
                            uint32_t genes, uint64_t seed)
{
    // Only the path, the size and the seed come from the caller; the remaining options are fixed
    // at small numbers.
    scgen::SingleCellOptions options;
    options.outputPath = QDir(folder).filePath(name).toStdString();
    options.cells = cells;
    options.genes = genes;
    options.seed = seed;
    options.classes = 2;
    options.subclassesPerClass = 2;
    options.typesPerSubclass = 1;
    options.markersPerCluster = 2;
    options.donors = 2;
    options.threads = 1;
    scgen::writeSingleCellFile(options);
    return QString::fromStdString(options.outputPath);
}

void chooseFiles(ScriptedPrompter& prompter, const QStringList& paths,
                 std::function<void(QFileDialog&)> fill)
{
    // The answer runs later, when the dialog opens, so paths and fill are captured by value;
    // references would dangle once this function has returned.
    prompter.answerDialog([paths, fill](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        EXPECT_NE(files, nullptr) << "not a file dialog: " << dialog.windowTitle().toStdString();
        if (!files)
            return int(QDialog::Rejected);
        if (fill)
            fill(*files);
        // Needs at least one path. The folder is taken from the first path alone and the others
        // contribute only their file names, hence the rule that all lie in one folder.
        files->setDirectory(QFileInfo(paths.first()).absolutePath());
        QStringList names;
        // Several names in the field must each be quoted, as in "s0.fcs" "s1.fcs"; the quotes also
        // keep a name with spaces in one piece.
        for (const QString& path : paths)
            names << '"' + QFileInfo(path).fileName() + '"';
        // This is the object name of the name field in Qt's own file dialog; a native dialog has
        // no such child widget.
        auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_NE(edit, nullptr);
        if (edit)
            edit->setText(names.join(' '));
        return int(QDialog::Accepted);
    });
}

QWidget* optionRowWidget(QFileDialog& dialog, const QString& label, int column)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return nullptr;
    // The first row with exactly this label decides: if its cell in the wanted column is empty,
    // the result is null and no later row is tried.
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem* first = grid->itemAtPosition(row, 0);
        auto* text = first ? qobject_cast<QLabel*>(first->widget()) : nullptr;
        if (!text || text->text() != label)
            continue;
        QLayoutItem* item = grid->itemAtPosition(row, column);
        return item ? item->widget() : nullptr;
    }
    return nullptr;
}

void answerPostLoad(ScriptedPrompter& prompter, const QString& button,
                    std::function<void(QDialog&)> fill)
{
    prompter.answerDialog([button, fill](QDialog& dialog) {
        if (fill)
            fill(dialog);
        if (button.isEmpty())
            return int(QDialog::Rejected);
        QPushButton* pressed = buttonWithText(dialog, button);
        EXPECT_NE(pressed, nullptr) << button.toStdString();
        if (!pressed)
            return int(QDialog::Rejected);
        pressed->click();
        // The click has already run the dialog's handlers, so the answer is the result they left
        // rather than one assumed here.
        return dialog.result();
    });
}

QCheckBox* checkBoxWithText(QWidget& parent, const QString& text)
{
    // The search covers nested children too. The text must match exactly, including an ampersand
    // that marks a shortcut, and the first match wins.
    for (QCheckBox* box : parent.findChildren<QCheckBox*>())
        if (box->text() == text)
            return box;
    return nullptr;
}

QPushButton* buttonWithText(QWidget& parent, const QString& text)
{
    for (QPushButton* button : parent.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace datafiles
