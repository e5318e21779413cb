// The map control panel's actions: marker and colour span, meta-data, kernel width and
// clustering, and the t-SNE commands.
#include "views/controls/UI_TsneSettingsSliderWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "data/ui/Prompter.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/metadata/MetaDataLabelling.h"
#include "views/renderer/WQM_PointRenderer.h"
#include "views/web/UI_DualSliderWidget.h"

#include <QComboBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

// Turns the name into its position in the manager's dimensionNames and sends that, so a name that
// isn't listed goes out as -1. Outside the plain layout the colour mode is switched to the single
// marker before the marker itself is sent.
void UI_TsneSettingsSliderWidget::selectMarker(QString markerName)
{
    if (m_kind != PlainMapKind) {
        if (expressionButton)
            expressionButton->setChecked(true);
        emit parentSetMode(SingleMarkerMode);
    }
    emit parentSetMarker(int(WQM_DataManager::instance()->dimensionNames.indexOf(markerName)));
}

// Takes an entry of the marker combo, not a marker index, and translates it through markerTable.
// With a table of {-1, 4, 7}, entry 2 sends marker 7, while entry 0, a negative index or one past
// the end sends -1.
void UI_TsneSettingsSliderWidget::setMarker(int index)
{
    if (m_kind != PlainMapKind) {
        // A combo without a current entry reports -1; that must not flip the radio button to
        // expression.
        if (index >= 0 && expressionButton)
            expressionButton->setChecked(true);
        emit parentSetMode(SingleMarkerMode);
    }
    const int marker =
        index >= 0 && size_t(index) < markerTable.size() ? markerTable[size_t(index)] : -1;
    // qt_enable is a signal of the slider widget, raised here from outside: without a marker there
    // is no span to drag, so the slider is disabled.
    if (rangeSlider)
        emit rangeSlider->qt_enable(marker >= 0);
    emit parentSetMarker(marker);
}

void UI_TsneSettingsSliderWidget::setMarkerSpan(float lower, float upper)
{
    emit parentSetMarkerSpan(lower, upper);
}

void UI_TsneSettingsSliderWidget::setMarkerRange(std::pair<float, float> range,
                                                 std::pair<float, float> span)
{
    if (rangeSlider) {
        // The same end state as storing the span and then clamping it into the new range.
        rangeSlider->setRange(range.first, range.second);
        rangeSlider->setValues(span.first, span.second);
    }
    // The span goes to the map as it was passed in, not as the slider may have clamped it.
    emit parentSetMarkerSpan(span.first, span.second);
}

void UI_TsneSettingsSliderWidget::showMarker(const QString& markerName, int markerIndex)
{
    if (m_kind == PlainMapKind && modeCombo)
        modeCombo->setCurrentIndex(0);
    if (!markerCombo)
        return;
    // MatchFixedString ignores case, so "cd4" finds an entry "CD4".
    const int entry = markerCombo->findText(markerName, Qt::MatchFixedString);
    if (entry >= 0) {
        markerCombo->setCurrentIndex(entry);
    } else {
        // The combo is reset before the marker is sent, so that a marker change raised by the
        // reset comes first and cannot replace markerIndex.
        markerCombo->setCurrentIndex(0);
        emit parentSetMarker(markerIndex);
    }
}

// Resolves the label to a category index and sends it in every layout. The plain layout also
// refills the list of values first; the others switch to meta-data colouring instead. Index 0 or
// below counts as no category for the controls here, but is still sent.
void UI_TsneSettingsSliderWidget::selectMetaData(QString metaDataLabel)
{
    const int32_t index = findMetaDataCategory(metaDataLabel);
    if (m_kind != PlainMapKind) {
        if (metaDataButton)
            metaDataButton->setChecked(true);
        emit parentSetMode(MetaDataMode);
    } else if (valuesCombo) {
        valuesCombo->clear();
        const std::vector<MetaDataCategory>& categories = WQM_DataManager::instance()->metaData;
        // One file with values is enough to make the category worth listing.
        bool hasValues = false;
        if (index > 0 && size_t(index) < categories.size())
            for (const auto& fileValues : categories[size_t(index)].values)
                hasValues = hasValues || !fileValues.empty();
        valuesCombo->setEnabled(hasValues);
        if (hasValues) {
            valuesCombo->addItem(QStringLiteral("Values"));
            // The map's key pairs a label with its colour, which becomes the entry's swatch. The
            // "Values" heading takes entry 0, so the labels start at entry 1, in map order.
            for (const auto& [key, labelIndex] : categories[size_t(index)].labelIndexMap) {
                QPixmap swatch(16, 16);
                swatch.fill(QColor(key.second));
                valuesCombo->addItem(QIcon(swatch), key.first);
            }
        }
        if (clusterByMetaDataButton)
            clusterByMetaDataButton->setEnabled(index > 0);
    }
    emit parentSelectMetaData(index);
}

void UI_TsneSettingsSliderWidget::addMetaDataCategory()
{
    const QString name = createMetaDataCategory();
    // An empty name means no category was created, and the current choice stays.
    if (!name.isEmpty() && metaDataCombo)
        metaDataCombo->setCurrentText(name);
}

void UI_TsneSettingsSliderWidget::labelSelection()
{
    if (metaDataCombo)
        labelSelectionInMetaData(metaDataCombo->currentText());
}

void UI_TsneSettingsSliderWidget::clusterUsingMetaData()
{
    if (!metaDataCombo)
        return;
    const int32_t index = findMetaDataCategory(metaDataCombo->currentText());
    // Leaves out entry 0 as well as a label that wasn't found.
    if (index >= 1)
        emit parentClusterUsingMetaData(index);
}

// Stores the step and copies it to both sliders and both fields, whichever control it came from.
// Qt's setValue signals only a real change, so the copies settle instead of echoing endlessly. The
// kernel width is the step times 0.005: step 30 gives 0.15.
void UI_TsneSettingsSliderWidget::sigmaChanged(int sigma)
{
    sigmaStep = sigma;
    for (QSlider* slider : {sigmaSlider, secondSigmaSlider})
        if (slider)
            slider->setValue(sigma);
    for (QSpinBox* field : {sigmaField, secondSigmaField})
        if (field)
            field->setValue(sigma);
    emit parentSetSigma(float(sigma) * 0.005f);
}

// Reclusters with the step last stored by sigmaChanged, which itself only sends the new width.
void UI_TsneSettingsSliderWidget::sigmaSliderUp()
{
    emit parentReclusterWithSigma(float(sigmaStep) * 0.005f);
}

void UI_TsneSettingsSliderWidget::computeMSOnce()
{
    emit computeMSOnceSignal();
}

void UI_TsneSettingsSliderWidget::computeMSotf(int state)
{
    emit computeMSotfSignal(state);
}

void UI_TsneSettingsSliderWidget::msGridSizeChanged(int value)
{
    emit msGridSizeChangedSignal(value);
}

void UI_TsneSettingsSliderWidget::saturationChanged(int saturation)
{
    // The sent number shrinks as the slider value grows: 2 gives 0.0005 and 10 gives 0.0001.
    emit parentSetSaturation(float(1.0 / double(float(saturation) * 1000.0f)));
}

void UI_TsneSettingsSliderWidget::iterationsChanged(int value)
{
    // The cast yields null for a missing analysis or one of another class, and the value is then
    // ignored. Storing it starts no computation.
    if (auto* tsne = dynamic_cast<WQM_TsneAnalysis*>(analysis))
        tsne->iterations = value;
}

void UI_TsneSettingsSliderWidget::exaggerationItChanged(int value)
{
    if (auto* tsne = dynamic_cast<WQM_TsneAnalysis*>(analysis))
        tsne->exaggerationIterations = value;
}

void UI_TsneSettingsSliderWidget::expDecayChanged(int value)
{
    if (auto* tsne = dynamic_cast<WQM_TsneAnalysis*>(analysis))
        tsne->exponentialDecay = value;
}

bool UI_TsneSettingsSliderWidget::checkActiveMarkers()
{
    if (analysis && !analysis->activeMarkers.empty())
        return true;
    Prompter::current()->warning(this, QStringLiteral("No markers selected"),
                                 QStringLiteral("No markers selected.\nSelect at least one marker "
                                                "to compute the tSNE."),
                                 QMessageBox::Ok);
    return false;
}

// Starts the descent afresh. Joint probabilities that already exist are reused, otherwise they are
// computed first; a failure in either preparation step ends the restart before embed().
void UI_TsneSettingsSliderWidget::restartEmbeddingPressed()
{
    if (!checkActiveMarkers())
        return;
    auto* tsne = dynamic_cast<WQM_TsneAnalysis*>(analysis);
    if (!tsne || analysis->type != WQM_Analysis::Tsne)
        return;
    if (tsne->isBusy()) {
        // Re-initialising the descent inside its own running loop would pull the state from under
        // it: stop the run, and restart once its loop has returned.
        tsne->running = false;
        // The flag keeps further presses during the wait from starting a second chain of timers.
        if (!m_restartQueued) {
            m_restartQueued = true;
            QTimer::singleShot(0, this, &UI_TsneSettingsSliderWidget::restartWhenIdle);
        }
        return;
    }
    if (tsne->jointProbabilities.rows.empty()) {
        if (!tsne->computeJointProbabilities())
            return;
    } else {
        emit computationStartedSignal();
        tsne->running = false;
    }
    if (tsne->initializeGradientDescent())
        tsne->embed();
}

// A zero timer can also fire while the running loop processes events, so this checks isBusy()
// again and re-arms itself until the loop has returned.
void UI_TsneSettingsSliderWidget::restartWhenIdle()
{
    auto* tsne = dynamic_cast<WQM_TsneAnalysis*>(analysis);
    if (tsne && tsne->isBusy()) {
        QTimer::singleShot(0, this, &UI_TsneSettingsSliderWidget::restartWhenIdle);
        return;
    }
    // Cleared before the restart, which repeats all its checks and must be able to queue itself
    // again.
    m_restartQueued = false;
    restartEmbeddingPressed();
}

// Toggles between run and pause. Unlike a restart, it doesn't re-initialise the descent when joint
// probabilities exist.
void UI_TsneSettingsSliderWidget::computeEmbeddingPressed()
{
    if (!checkActiveMarkers())
        return;
    auto* tsne = dynamic_cast<WQM_TsneAnalysis*>(analysis);
    if (!tsne || analysis->type != WQM_Analysis::Tsne)
        return;
    if (tsne->running) {
        tsne->running = false; // pause: the loop ends after its current iteration
        return;
    }
    // Only the built-in and plot layouts prepare a first run here; a plain map goes straight to
    // embed().
    if (m_kind != PlainMapKind && tsne->jointProbabilities.rows.empty()) {
        if (!tsne->computeJointProbabilities() || !tsne->initializeGradientDescent())
            return;
    } else {
        emit computationStartedSignal();
    }
    tsne->embed();
}

void UI_TsneSettingsSliderWidget::linkedSelectionChecked(int mode)
{
    const bool linked = mode != Qt::Unchecked;
    WQM_DataManager* manager = WQM_DataManager::instance();
    // The flag is shared through the manager; without this exit, a repeated state would wipe both
    // selections for nothing.
    if (linked == manager->linkedSelection)
        return;
    manager->linkedSelection = linked;
    for (int32_t i = 0; i < 2; ++i) {
        WQM_DerivedDataPoints* selection = manager->getSelection(i);
        selection->points.clear();
        selection->setOutOfDate();
        // The selection is emptied and marked out of date even without a callback. With one, the
        // first refresh carries the previous origin and the second names this panel, before the
        // refresh is declared finished.
        if (WQM_UiInterface* ui = selection->callback) {
            ui->dataRefreshed(selection);
            selection->origin = this;
            ui->dataRefreshed(selection);
            ui->selectionRefreshFinished(selection);
        }
    }
    // The inverse of the check box: a secondary selection is available only while the selections
    // aren't linked.
    emit secondarySelectionEnabledSignal(mode == Qt::Unchecked);
}

// Takes the first checked button as the mode. Cluster colours are sent as single-marker mode, the
// other choices as density clustering. With no button checked, the stored mode is sent again and
// the colour mode isn't touched.
void UI_TsneSettingsSliderWidget::setAdvancedMode()
{
    for (int choice = 0; choice < 4; ++choice) {
        QAbstractButton* button = advancedModeChoices[choice];
        if (button && button->isChecked()) {
            advancedMode = choice;
            emit parentSetMode(choice == WQM_PointRenderer::ClusterColoursMode
                                   ? SingleMarkerMode
                                   : DensityClusteringMode);
            break;
        }
    }
    emit parentSetAdvancedMode(advancedMode);
}
