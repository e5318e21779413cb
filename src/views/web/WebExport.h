#pragma once
// The save dialog and the SVG completion shared by the exports of the web-page views.
#include <QString>

class QWidget;

// Completes the markup a page sends (its main svg element, without namespace declarations and
// without its style sheet): the SVG and XLink namespaces go right after the first "<svg", the
// style block right before the first "</svg>". Markup without them is returned as far as it can
// be completed.
QString completeSvg(const QString& markup, const QString& styleBlock);

// Asks for a file through the prompt layer, starting in the folder stored under `settingsKey` (the
// home folder the first time) with `proposedName` and the name filter; a name without suffix gets
// `suffix`. Stores the chosen folder under the key and writes `text` as UTF-8. A cancelled dialog
// writes and stores nothing. A file that cannot be written is reported ("Cannot Save File") and
// leaves an existing one as it was.
// True when the file was written.
// The dialog part alone, for exports that write their own files: the chosen path (with `suffix`
// when it had none), its folder stored under the key; empty when cancelled.
QString chooseExportPath(QWidget* parent, const QString& settingsKey, const QString& suffix,
                         const QString& proposedName, const QString& filter);
bool exportWithSaveDialog(QWidget* parent, const QString& settingsKey, const QString& suffix,
                          const QString& proposedName, const QString& filter, const QString& text);
