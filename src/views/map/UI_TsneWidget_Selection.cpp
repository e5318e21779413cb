/*
 * Converts selections between the map's point indices and the global lists of file and row
 * references. Outwards, writeGlobalSelection translates the map's selection through the analysis's
 * points and announces the result with this dock as origin. Inwards, applyGlobalSelection marks
 * the rows in a bit mask per selection and reads the mask back in the order of the analysis's
 * points to get one flag per point. The masks outlast the call, so restoreSelectionHighlight can
 * repeat just the second step when the points have changed.
 */
#include "views/map/UI_TsneWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "panels/samples/UI_SampleSelectionWidget.h"
#include "panels/selection/UI_SelectedItemsWidget.h"
#include "views/map/SelectionConversion.h"
#include "views/map/UI_ScatterplotWidget.h"

#include <QDebug>

#include <algorithm>
#include <limits>

void UI_TsneWidget::scatterplotSelectionUpdated()
{
    writeGlobalSelection(0);
}

void UI_TsneWidget::scatterplotSecondarySelectionUpdated()
{
    writeGlobalSelection(1);
}

void UI_TsneWidget::scatterplotSelectionFinished()
{
    finishGlobalSelection(0);
}

void UI_TsneWidget::scatterplotSecondarySelectionFinished()
{
    finishGlobalSelection(1);
}

void UI_TsneWidget::writeGlobalSelection(int selectionIndex)
{
    if (!m_scatterplot)
        return;
    // A reference to the map's own member: the assignment below also repoints the map at the
    // renderer's selection.
    PointSelection*& mapSelection =
        selectionIndex == 0 ? m_scatterplot->_selection1 : m_scatterplot->_selection2;
    if (WQM_PointRenderer* renderer = m_scatterplot->_renderer.get())
        mapSelection = &renderer->selection(selectionIndex);

    WQM_DerivedDataPoints* global = WQM_DataManager::instance()->getSelection(selectionIndex);
    // Cleared before the checks, so that a map without a selection or points still announces an
    // empty list and not the previous one.
    global->points.clear();
    const std::vector<PointRef>* points = analysisPoints(m_analysis);
    if (mapSelection && points) {
        static const std::vector<bool> everySample;
        const UI_SampleSelectionWidget* samples = m_scatterplot->_sampleSelection;
        global->points = mapSelectionToGlobal(*mapSelection, *points,
                                              samples ? samples->sampleFlags : everySample);
    }
    global->setOutOfDate();
    if (global->callback) {
        // The origin must be set before the call, because applyGlobalSelection reads it to tell
        // its own change from another view's.
        global->origin = this;
        global->callback->dataRefreshed(global);
    }
}

void UI_TsneWidget::finishGlobalSelection(int selectionIndex)
{
    if (!m_scatterplot)
        return;
    WQM_DerivedDataPoints* global = WQM_DataManager::instance()->getSelection(selectionIndex);
    // The points were already written by the updates during the gesture; this only announces that
    // it has ended.
    global->setOutOfDate();
    if (global->callback) {
        global->origin = this;
        global->callback->selectionRefreshFinished(global);
    }
}

void UI_TsneWidget::applyGlobalSelection(const std::vector<PointRef>& points, int selectionIndex)
{
    // The index goes straight into arrays of two, so other values are turned away here.
    if (!m_scatterplot || (selectionIndex != 0 && selectionIndex != 1))
        return;
    const size_t k = size_t(selectionIndex);
    m_cachedSelections[k] = points;
    WQM_DataManager* manager = WQM_DataManager::instance();

    // An empty list after an empty one needs no work. After 5 points, an empty list still passes
    // because the stored size is 5: the mask is cleared, the size becomes 0, and the next empty
    // list is skipped.
    if (!points.empty() || convertedSizes[k] > 0) {
        clearFileRowBits(selectionBitMasks[k], loadedRowCounts(*manager));
        // The returned numbers are positions in the given list whose row was already marked; they
        // are only logged.
        for (int64_t j : setFileRowBits(selectionBitMasks[k], points)) {
            const PointRef& point = points[size_t(j)];
            qDebug().noquote() << QStringLiteral("double entry at %1:%2, %3")
                                      .arg(j)
                                      .arg(point.file)
                                      .arg(point.row);
        }
        static const std::vector<PointRef> noPoints;
        const std::vector<PointRef>* mapPoints = analysisPoints(m_analysis);
        selectionFlagsFromBits(selectionBitMasks[k], mapPoints ? *mapPoints : noPoints,
                               selectionFlags[k]);
        // Capped at the largest int32_t, so that a huge list cannot wrap to zero or below and pass
        // for an empty one.
        convertedSizes[k] =
            int32_t(std::min<size_t>(points.size(), size_t(std::numeric_limits<int32_t>::max())));
    }

    if (!selectionFlags[k].empty()) {
        const bool fromThisView = manager->getSelection(selectionIndex)->origin == this;
        m_scatterplot->setSelectionFlags(&selectionFlags[k], fromThisView, selectionIndex);
    }
    if (m_selectedItems)
        m_selectedItems->notifySelectionChanged(selectionIndex);
    m_scatterplot->update();
}

void UI_TsneWidget::restoreSelectionHighlight()
{
    if (!m_scatterplot)
        return;
    static const std::vector<PointRef> noPoints;
    const std::vector<PointRef>* mapPoints = analysisPoints(m_analysis);
    for (int k = 0; k < 2; ++k) {
        // Nothing applied yet, or an empty selection: there is nothing to show again.
        if (convertedSizes[size_t(k)] == 0)
            continue;
        // The mask is keyed by file and row, so it stays valid when the points come in another
        // order; only the flags must be derived again.
        selectionFlagsFromBits(selectionBitMasks[size_t(k)], mapPoints ? *mapPoints : noPoints,
                               selectionFlags[size_t(k)]);
        // The map's own selection is rebuilt too, for points that a new preparation may order
        // differently.
        if (!selectionFlags[size_t(k)].empty())
            m_scatterplot->setSelectionFlags(&selectionFlags[size_t(k)], false, k);
    }
}
