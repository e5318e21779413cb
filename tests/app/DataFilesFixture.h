#pragma once
// Data files in a test's folder and the dialogs of the window's file commands, answered through
// the prompt layer: FCS files written by the viewer's own writer, single-cell HDF5 files from the
// generator, file dialogs filled as a user types into them.
#include "ScriptedPrompter.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QFileDialog;
class QPushButton;
class QWidget;

namespace datafiles {

using Matrix = std::vector<std::vector<float>>;

// One FCS file per matrix (rows are events, columns the dimensions "g0", "g1", ...), named
// `stem` + k + ".fcs" in `folder`. Uses, and then deletes, the process-wide data manager.
QStringList writeFcsFiles(const QString& folder, const QString& stem,
                          const std::vector<Matrix>& matrices);
// A small synthetic single-cell HDF5 file.
QString writeSingleCellHdf5(const QString& folder, const QString& name, uint32_t cells,
                            uint32_t genes, uint64_t seed = 3);

// Answers the next file dialog: `fill` sets its option rows, then the paths (of one folder) are
// typed into its name field and the dialog is accepted.
void chooseFiles(ScriptedPrompter& prompter, const QStringList& paths,
                 std::function<void(QFileDialog&)> fill = {});
// The widget in `column` of the option row whose first column is the label `label`.
QWidget* optionRowWidget(QFileDialog& dialog, const QString& label, int column = 1);

// Answers the next post-load dialog: `fill` ticks its boxes, then the button with that text is
// clicked (an empty text closes the dialog as Escape does).
void answerPostLoad(ScriptedPrompter& prompter, const QString& button,
                    std::function<void(QDialog&)> fill = {});
QCheckBox* checkBoxWithText(QWidget& parent, const QString& text);
QPushButton* buttonWithText(QWidget& parent, const QString& text);

} // namespace datafiles
