// The marker list's slots: filters, searches, the threshold slider, choosing visible markers,
// names, marker selection files and the context menu.
#include "panels/markers/UI_MarkerSelectionListWidget.h"

#include "data/manager/WQM_DataManager.h"
#include "data/settings/DefaultMarkerStates.h"
#include "data/settings/UI_Settings.h"
#include "data/ui/Prompter.h"
#include "data/ui/SaveFailureWarning.h"
#include "data/util/SafeFileWrite.h"
#include "engine/analyses/WQM_Analysis.h"
#include "panels/markers/MarkerStatesFile.h"
#include "panels/markers/UI_MarkerSelectionFilteringWidget.h"
#include "panels/models/QTableItemModel.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTableView>
#include <QTextStream>

namespace {

// Syncs first so that a folder changed elsewhere in the settings is picked up. An unset or empty
// setting falls back to the home directory.
QString dataFolder()
{
    UI_Settings* settings = settingsInstance();
    settings->sync();
    const QString folder = settings->value(QStringLiteral("dataDefaultFilePath")).toString();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

} // namespace

// The six bound slots write to the proxy through the filtering widget and leave the text of its
// fields alone. The count line follows through that widget's updateSignal.
void UI_MarkerSelectionListWidget::filter1Changed(QString text)
{
    filteringWidget->setLowerBound(1, text);
}
void UI_MarkerSelectionListWidget::filter2Changed(QString text)
{
    filteringWidget->setLowerBound(2, text);
}
void UI_MarkerSelectionListWidget::filter3Changed(QString text)
{
    filteringWidget->setLowerBound(3, text);
}
void UI_MarkerSelectionListWidget::filter4Changed(QString text)
{
    filteringWidget->setLowerBound(4, text);
}
void UI_MarkerSelectionListWidget::filter5Changed(QString text)
{
    filteringWidget->setLowerBound(5, text);
}
void UI_MarkerSelectionListWidget::filter6Changed(QString text)
{
    filteringWidget->setLowerBound(6, text);
}
// The digit in the slot's name is the table column, as for the bounds: 1 to 3 are the means and
// their difference, 4 to 6 the deviations and their ratio.
void UI_MarkerSelectionListWidget::filter1AbsChanged(int state)
{
    filteringWidget->setAbsolute(1, state);
}
void UI_MarkerSelectionListWidget::filter2AbsChanged(int state)
{
    filteringWidget->setAbsolute(2, state);
}
void UI_MarkerSelectionListWidget::filter3AbsChanged(int state)
{
    filteringWidget->setAbsolute(3, state);
}
void UI_MarkerSelectionListWidget::filter4AbsChanged(int state)
{
    filteringWidget->setAbsolute(4, state);
}
void UI_MarkerSelectionListWidget::filter5AbsChanged(int state)
{
    filteringWidget->setAbsolute(5, state);
}
void UI_MarkerSelectionListWidget::filter6AbsChanged(int state)
{
    filteringWidget->setAbsolute(6, state);
}

void UI_MarkerSelectionListWidget::filterSelectedChanged(int state)
{
    proxy.checkedOnly = state == Qt::Checked;
    proxy.invalidateFilter();
    updateListViewNrSlot();
}

void UI_MarkerSelectionListWidget::applyExclusionListChanged(int state)
{
    // The proxy flag is set before the filter is invalidated, and the count is read last, because
    // it depends on the filtered rows.
    proxy.excludeNames = state == Qt::Checked;
    proxy.invalidateFilter();
    updateListViewNrSlot();
    if (analysis)
        analysis->applyExclusionList = state == Qt::Checked;
}

void UI_MarkerSelectionListWidget::ZeroFilteringChanged(int state)
{
    const bool value = state == Qt::Checked;
    // An unchanged state returns early, which spares a complete refill of the table and its
    // statistics.
    if (value == ignoreZeros)
        return;
    ignoreZeros = value;
    fillTable();
}

void UI_MarkerSelectionListWidget::ShowStatisticsChanged(int state)
{
    const bool value = state == Qt::Checked;
    if (value == useStatistics)
        return;
    useStatistics = value;
    // fillTable can return early when the analysis has no input selection, so the controls and
    // columns are updated by a separate call that runs in either case.
    fillTable();
    applyStatisticsVisibility();
}

void UI_MarkerSelectionListWidget::VSTStatisticsChanged(int state)
{
    const bool value = state == Qt::Checked;
    if (value == vstStatistics)
        return;
    // fillTable reads this flag to decide which of the two statistics sets is computed and shown,
    // for the global and the local columns alike.
    vstStatistics = value;
    fillTable();
    applyStatisticsVisibility();
}

void UI_MarkerSelectionListWidget::searchFieldChanged(QString text)
{
    // Key 0 is the name column. The text is a wildcard pattern, so * and ? act as placeholders,
    // and case is ignored.
    proxy.regularExpressions[0] = QRegExp(text, Qt::CaseInsensitive, QRegExp::Wildcard);
    proxy.invalidateFilter();
    updateListViewNrSlot();
}

void UI_MarkerSelectionListWidget::annotationFieldChanged(QString text)
{
    proxy.regularExpressions[7] = QRegExp(text, Qt::CaseInsensitive, QRegExp::Wildcard);
    proxy.invalidateFilter();
    updateListViewNrSlot();
}

// Turns a slider position into the lower bound of column 5, the local deviation. It writes to the
// field and not to the proxy, so the user sees the value and the field's textChanged applies it.
// With steps 0.2, 0.5 and 1.1, position 2 writes 0.5 and position 0 clears the field.
void UI_MarkerSelectionListWidget::stdevThresholdSliderChanged(int value)
{
    QLineEdit* field = filteringWidget->boundField(5);
    if (value == 0)
        field->clear();
    else if (size_t(value) <= thresholdSteps.size())
        field->setText(QString::number(thresholdSteps[size_t(value) - 1], 'g', 6));
}

void UI_MarkerSelectionListWidget::markerCheckboxClicked(QModelIndex modelIndex)
{
    const QModelIndex source = proxy.mapToSource(modelIndex);
    if (!source.isValid())
        return;
    const size_t r = size_t(source.row());
    if (r >= selection.size() || r >= tableModel->rows.size())
        return;
    // The state is copied from the model instead of being toggled here, so a click on another cell
    // of the row writes back the value it already had.
    selection[r] = tableModel->rows[r].checkState == Qt::Checked;
    if (analysis) {
        // Only one marker changed, so it is passed on alone; publishChoice would replace the whole
        // active list.
        analysis->setMarkerActive(int32_t(r), selection[r]);
        defaultMarkerStates()->markerStates = selection;
    }
    updateListViewNrSlot();
}

void UI_MarkerSelectionListWidget::selectAllVisible(bool value)
{
    // Goes through the rows that pass the filters and maps each to its dimension; hidden markers
    // keep their state. Only selection changes inside the loop, and the check boxes follow in
    // applyChoice once all rows have been read.
    for (int row = 0; row < proxy.rowCount(); ++row) {
        const int source = proxy.mapToSource(proxy.index(row, 0)).row();
        if (source >= 0 && size_t(source) < selection.size())
            selection[size_t(source)] = value;
    }
    if (showSample && sampleBox) {
        sampleTicked = value;
        sampleBox->setChecked(value);
    }
    applyChoice();
}

void UI_MarkerSelectionListWidget::selectOnlyVisibleMarkers()
{
    // Clearing everything first also drops hidden markers: with five markers of which 1 and 3 are
    // visible, exactly 1 and 3 end up selected.
    std::fill(selection.begin(), selection.end(), false);
    selectAllVisible(true);
}

void UI_MarkerSelectionListWidget::selectOnlyNonVisibleMarkers()
{
    // Works as the complement: all are selected, then the visible ones are cleared. With 1 and 3
    // of five markers visible, 0, 2 and 4 remain. The value false also unticks the Sample box if
    // it is shown.
    std::fill(selection.begin(), selection.end(), true);
    selectAllVisible(false);
}

void UI_MarkerSelectionListWidget::switchMarkerNamesClicked()
{
    // The choice is stored by dimension, so it survives the change of names. The search text was
    // typed for the other kind of name and is cleared, which fires searchFieldChanged if there was
    // any.
    nameKind = nameKind == LongNames ? ShortNames : LongNames;
    fillTable();
    nameSearchField->clear();
}

void UI_MarkerSelectionListWidget::customMenuRequested(QPoint pos)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy table to clipboard"));
    // exec waits for the user and returns null when the menu is dismissed, so nothing is copied
    // then. The position is relative to the viewport, not to the whole table with its header.
    if (menu.exec(tableView->viewport()->mapToGlobal(pos)) == copy)
        tableModel->copyToClipboard();
}

// Writes one short name per line, whichever names the table shows, because loadSelection looks
// markers up by short name.
void UI_MarkerSelectionListWidget::saveSelection()
{
    const QString path = Prompter::current()->getSaveFileName(
        this, QString(), dataFolder(), tr("Marker Selection Files (*.*)"), nullptr,
        QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    if (!header) {
        qDebug().noquote() << "\nCannot open file " + path + ".";
        Prompter::current()->warning(this, QStringLiteral("Cannot Save File"),
                                     QStringLiteral("Cannot open file ") + path + ".");
        return;
    }
    const FileWriteResult written = writeFileSafely(
        path,
        [&](QIODevice& file) {
            QTextStream stream(&file);
            const QStringList& names = header->shortNames();
            for (size_t i = 0; i < selection.size() && int(i) < names.size(); ++i)
                if (selection[i])
                    stream << names[int(i)] << '\n';
            // The stream buffers its output, so a failed write may show in the status only after
            // the flush.
            stream.flush();
            return stream.status() == QTextStream::Ok;
        },
        WriteMode::Text);
    if (written.ok())
        return;
    // A file that could not be opened and one that failed during writing get different messages;
    // only the first is logged here.
    if (!written.opened)
        qDebug().noquote() << "\nCannot open file " + path + ".";
    warnSaveFailed(this, QStringLiteral("Cannot Save File"),
                   (written.opened ? QStringLiteral("Cannot write file ")
                                   : QStringLiteral("Cannot open file ")) +
                       written.path + ".",
                   written);
}

void UI_MarkerSelectionListWidget::loadSelection()
{
    const QString path = Prompter::current()->getOpenFileName(
        this, QString(), dataFolder(), tr("Marker Selection Files (*.*)"), nullptr,
        QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    QFile file(path);
    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    if (!header || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << "\nCannot open file " + path + ".";
        Prompter::current()->warning(this, QStringLiteral("Cannot open file"),
                                     QStringLiteral("Cannot open file ") + path + ".");
        // The old selection is still intact at this point and is applied again unchanged.
        applyChoice();
        return;
    }
    // Short names by their case-folded text, first dimension of each name first.
    QHash<QString, int> byName;
    const QStringList& names = header->shortNames();
    // insert replaces an existing entry, so going backwards lets the lowest dimension win: if
    // dimensions 2 and 5 are both called CD4, the name leads to 2.
    for (int i = names.size() - 1; i >= 0; --i)
        byName.insert(names[i].toCaseFolded(), i);
    // Cleared only after the file has been opened, so cancelling or a failed open keeps the
    // current choice.
    std::fill(selection.begin(), selection.end(), false);
    QStringList unknown;
    QTextStream stream(&file);
    const QStringList lines = stream.readAll().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const auto found = byName.constFind(line.toCaseFolded());
        if (found != byName.constEnd() && size_t(*found) < selection.size()) {
            selection[size_t(*found)] = true;
        } else {
            qDebug().noquote() << "Error: " + line + "not found\n";
            // A final line break in the file leaves an empty last entry after the split; it is
            // logged but kept out of the warning.
            if (!line.isEmpty())
                unknown << line;
        }
    }
    // The warning lists at most 20 names to keep the dialog small: of 25 unknown markers the first
    // 20 appear, followed by dots. Known markers are applied all the same.
    if (!unknown.isEmpty())
        Prompter::current()->warning(
            this, QStringLiteral("Unknown markers"),
            QStringLiteral(
                "These markers of the file are not in the data set and were skipped:\n") +
                unknown.mid(0, 20).join(QLatin1Char('\n')) +
                (unknown.size() > 20 ? QStringLiteral("\n...") : QString()));
    applyChoice();
}

void UI_MarkerSelectionListWidget::loadClicked()
{
    const QString path = Prompter::current()->getOpenFileName(this, QString(), dataFolder(),
                                                              tr("Text Files (*.txt)"), nullptr,
                                                              QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    // The default is replaced only if the file could be read. The rebuild below runs in both
    // cases, and its fillTable fits selection to the number of dimensions again.
    if (readMarkerStates(path.toStdString(), selection)) {
        defaultMarkerStates()->markerStates = selection;
        qDebug().noquote() << "\nLoaded default marker states from file. New Analyses will be "
                              "created with the new default setting.";
    }
    rebuild(showSample);
}

void UI_MarkerSelectionListWidget::setDefaultClicked()
{
    storeDefaultMarkerStates(selection, this);
}
