// What the map does when the mouse moves over it without a pressed button: the settings panel's
// handle near the bottom edge, the density cluster under the cursor, and the box with what is
// known of the cell under it.
#include "views/map/UI_ScatterplotWidget.h"

#include "data/manager/WQM_DataManager.h"
#include "engine/analyses/WQM_2DPlotAnalysis.h"
#include "engine/analyses/WQM_Analysis.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "views/controls/UI_TsneSettingsSliderWidget.h"
#include "views/map/UI_ScatterplotOverlayWidget.h"

#include <algorithm>
#include <cstdint>

namespace {

// The panel's handle shows while the cursor is this close to the bottom edge (logical pixels).
const int kHandleZone = 20;
// The hover box's distance from the cursor, and from the bottom edge on a comparison dataset.
const int kBoxOffset = 10;

} // namespace

void UI_ScatterplotWidget::hoverAt(const QPoint& pos)
{
    const int y = bottomBasedY(pos);
    if (!_externalPanel && _settingsPanel) {
        if (y < kHandleZone)
            _settingsPanel->showHandle();
        else
            _settingsPanel->hideHandle();
    }
    if (!_renderer)
        return;

    const int deviceX = toDevice(pos.x()), deviceY = toDevice(y);
    const int highlighted = _renderer->highlightedCluster();
    {
        ContextScope scope(this);
        _renderer->highlightClusterAt(deviceX, deviceY);
        if (scope.isCurrent())
            _renderer->refreshPickingImage();
    }
    if (_renderer->highlightedCluster() != highlighted)
        update();

    // One look-up in the picking image; outside it the box keeps its state.
    const std::optional<int64_t> picked = _renderer->pickedPointAt(deviceX, deviceY);
    if (!picked)
        return;
    const int64_t id = *picked;
    if (id < 0) {
        _hoverOverlay->hide();
        return;
    }

    const std::vector<PointRef>* points = nullptr;
    if (_analysis && _analysis->type == WQM_Analysis::Tsne)
        points = &static_cast<WQM_TsneAnalysis*>(_analysis)->points;
    else if (_analysis && _analysis->type == WQM_Analysis::Plot2D)
        points = &static_cast<WQM_2DPlotAnalysis*>(_analysis)->points;
    if (!points)
        return;
    // The picking image may still show points of an embedding that has since shrunk.
    if (uint64_t(id) >= points->size()) {
        _hoverOverlay->hide();
        return;
    }

    const PointRef& point = (*points)[size_t(id)];
    _hoverOverlay->showPointInfo(point);
    if (point.file < 0)
        return;
    _hoverOverlay->adjustSize();
    _hoverOverlay->move(hoverBoxPosition(pos));
    _hoverOverlay->show();
    _hoverOverlay->raise();
}

QPoint UI_ScatterplotWidget::hoverBoxPosition(const QPoint& pos) const
{
    const QSize box = _hoverOverlay->size();
    // The map's own panel lies over the map's bottom rows: the box keeps to the rows above the
    // part of it that shows, so that it never covers the panel's controls.
    int bottom = height();
    if (!_externalPanel && _settingsPanel && _settingsPanel->isVisible())
        bottom = std::max(0, std::min(bottom, _settingsPanel->y()));
    QPoint at = pos + QPoint(kBoxOffset, kBoxOffset);
    if (WQM_DataManager::instance()->datasetType() == MultiSpecies) {
        at = QPoint((width() - box.width()) / 2, bottom - box.height() - kBoxOffset);
    } else {
        if (at.x() + box.width() > width())
            at.setX(pos.x() - kBoxOffset - box.width());
        if (at.y() + box.height() > bottom)
            at.setY(pos.y() - kBoxOffset - box.height());
    }
    // A box larger than the room starts at its top left corner.
    at.setX(std::max(0, std::min(at.x(), width() - box.width())));
    at.setY(std::max(0, std::min(at.y(), bottom - box.height())));
    return at;
}
