#pragma once
// Hands one of the core's recorded announcements to a map or plot dock, to the slot the main
// window's hub connects it to.
#include "RecordingUiInterface.h"

namespace dockannouncements {

// `Dock` is UI_TsneWidget or UI_2DMarkerPlotWidget; announcements no dock takes are dropped.
template <class Dock> void forwardToDock(Dock& dock, UiOp op, void* object)
{
    switch (op) {
    case UiOp::AnalysisInitialized:
        dock.initComputation(object);
        break;
    case UiOp::AnalysisUpdated:
        dock.computationUpdated(object);
        break;
    case UiOp::AnalysisMilestone:
        dock.computationMilestoneReached(object);
        break;
    case UiOp::AnalysisFinished:
        dock.computationFinished(object);
        break;
    case UiOp::DataRefreshed:
        dock.dataRefreshed(object);
        break;
    case UiOp::HighlightRefreshed:
        dock.highlightRefreshed(object);
        break;
    case UiOp::MetaDataUpdated:
        dock.metaDataUpdated();
        break;
    default:
        break;
    }
}

} // namespace dockannouncements
