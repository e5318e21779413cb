// The plot dock's half of the selection round trip: the map's selections become the global
// selections, and every refreshed global selection becomes the map's per-point flags.
#include "views/plot/UI_2DMarkerPlotWidget.h"

#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/manager/WQM_UiInterface.h"
#include "panels/samples/UI_SampleSelectionWidget.h"
#include "panels/selection/UI_SelectedItemsWidget.h"
#include "views/map/SelectionConversion.h"
#include "views/map/UI_ScatterplotWidget.h"

#include <algorithm>
#include <limits>

// Copies and announces the points at once; scatterplotSelectionFinished() later reports that the
// change is over.
void UI_2DMarkerPlotWidget::scatterplotSelectionUpdated()
{
    takeMapSelection(0);
}

void UI_2DMarkerPlotWidget::scatterplotSecondarySelectionUpdated()
{
    takeMapSelection(1);
}

void UI_2DMarkerPlotWidget::scatterplotSelectionFinished()
{
    finishGlobalSelection(0);
}

void UI_2DMarkerPlotWidget::scatterplotSecondarySelectionFinished()
{
    finishGlobalSelection(1);
}

// Copies map selection `index` into the global selection of the same index and announces it with
// dataRefreshed(). The global list is emptied first, so without a map selection or analysis points
// the announcement carries an empty selection.
void UI_2DMarkerPlotWidget::takeMapSelection(int index)
{
    if (!scatterplot)
        return;
    // A reference to the widget's own pointer, so the assignment below also points the widget at
    // the renderer's current selection; without a renderer the pointer stays as it was.
    PointSelection*& mapSelection =
        index == 0 ? scatterplot->_selection1 : scatterplot->_selection2;
    WQM_PointRenderer* renderer = scatterplot->_renderer.get();
    if (renderer)
        mapSelection = &renderer->selection(index);

    WQM_DataManager* manager = WQM_DataManager::instance();
    WQM_DerivedDataPoints* global = manager->getSelection(index);
    global->points.clear();
    const std::vector<PointRef>* points = analysisPoints(analysis);
    if (mapSelection && points) {
        static const std::vector<bool> everySample;
        const UI_SampleSelectionWidget* samples = scatterplot->_sampleSelection;
        global->points = mapSelectionToGlobal(*mapSelection, *points,
                                              samples ? samples->sampleFlags : everySample);
    }

    // In a cross-species comparison both selections stay within one species: a selection made
    // in another file's plot empties the other one.
    if (manager->datasetType() == MultiSpecies && !global->points.empty()) {
        // 1 - index is the other of the two selections. The first point's file stands for the
        // whole new selection: one from file 2 empties the other selection if that holds a point
        // of a file other than 2.
        WQM_DerivedDataPoints* other = manager->getSelection(1 - index);
        const int16_t file = global->points.front().file;
        const bool otherFile =
            std::any_of(other->points.begin(), other->points.end(),
                        [file](const PointRef& point) { return point.file != file; });
        if (otherFile) {
            other->points.clear();
            // This dock is the emptied selection's origin, so its own map would keep drawing the
            // old points: drop them here.
            if (renderer)
                renderer->selection(1 - index).clear();
            other->setOutOfDate();
            if (other->callback) {
                other->origin = this;
                other->callback->dataRefreshed(other);
            }
        }
    }

    global->setOutOfDate();
    if (global->callback) {
        // The origin is set before the call, so that applyGlobalSelection() can tell this dock's
        // own selection from one made elsewhere.
        global->origin = this;
        global->callback->dataRefreshed(global);
    }
}

// Leaves the points as takeMapSelection() stored them and only reports the end of the change.
void UI_2DMarkerPlotWidget::finishGlobalSelection(int index)
{
    if (!scatterplot)
        return;
    WQM_DerivedDataPoints* global = WQM_DataManager::instance()->getSelection(index);
    global->setOutOfDate();
    if (global->callback) {
        global->origin = this;
        global->callback->selectionRefreshFinished(global);
    }
}

// Turns the list into bits per file row, then into flags for this analysis's points, and hands
// those to the map.
void UI_2DMarkerPlotWidget::applyGlobalSelection(const std::vector<PointRef>& list, int index)
{
    if (!scatterplot || (index != 0 && index != 1))
        return;
    const size_t k = size_t(index);
    selectionRefs[k] = list;
    WQM_DataManager* manager = WQM_DataManager::instance();

    // An empty list is converted only after a non-empty one: going from 5 points to 0 clears the
    // bits and stores size 0, and a further empty list skips the work.
    if (!list.empty() || convertedSizes[k] > 0) {
        clearFileRowBits(selectionBitMasks[k], loadedRowCounts(*manager));
        // A plot reports no entry listed twice: the bit is simply set again.
        setFileRowBits(selectionBitMasks[k], list);
        static const std::vector<PointRef> noPoints;
        const std::vector<PointRef>* points = analysisPoints(analysis);
        selectionFlagsFromBits(selectionBitMasks[k], points ? *points : noPoints,
                               selectionFlags[k]);
        // Capped to fit 32 bits; the test above only asks whether the size is greater than zero.
        convertedSizes[k] =
            int32_t(std::min<size_t>(list.size(), size_t(std::numeric_limits<int32_t>::max())));
    }

    if (!selectionFlags[k].empty()) {
        const bool fromThisView = manager->getSelection(index)->origin == this;
        scatterplot->setSelectionFlags(&selectionFlags[k], fromThisView, index);
    }
    if (selectedItems)
        selectedItems->notifySelectionChanged(index);
    scatterplot->update();
}
