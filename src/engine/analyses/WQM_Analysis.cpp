/*
 * Holds the state analyses share: the input selection, the marker choice kept both as bits and as
 * an ordered list, and the count of open busy scopes. The bits get their size in initialize, and
 * as long as they are empty both marker setters drop each index they are given. A deletion asked
 * for during work only sets a flag, which the end of the outermost BusyScope reads.
 */
#include "engine/analyses/WQM_Analysis.h"

#include "data/manager/WQM_DataManager.h"
#include "data/model/WQM_FileHeader.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

WQM_Analysis::WQM_Analysis() = default;

WQM_Analysis::~WQM_Analysis() = default;

void WQM_Analysis::setInputSelection(WQM_DerivedDataPoints* selection)
{
    inputSelection = selection;
}

void WQM_Analysis::setActiveMarkers(std::vector<int32_t> markers)
{
    std::fill(markerBits.begin(), markerBits.end(), false);
    activeMarkers.clear();
    // A dimension listed twice sets one bit but stays twice in the list.
    for (int32_t marker : markers) {
        if (marker < 0 || size_t(marker) >= markerBits.size())
            continue;
        markerBits[size_t(marker)] = true;
        activeMarkers.push_back(marker);
    }
}

void WQM_Analysis::initialize(WQM_UiInterface* ui, const std::string& name)
{
    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    if (!header)
        return;
    callback = ui;
    analysisName = name;
    markerBits.resize(size_t(header->dimensionCount()), false);
    activeMarkers.clear();
}

void WQM_Analysis::setMarkerActive(int32_t dimension, bool active)
{
    if (dimension < 0 || size_t(dimension) >= markerBits.size())
        return;
    if (markerBits[size_t(dimension)] == active)
        return;
    markerBits[size_t(dimension)] = active;
    // Rebuilding from the bits gives up the list's earlier order: with 4, 1 active, adding 2 gives
    // 1, 2, 4.
    activeMarkers.clear();
    for (size_t i = 0; i < markerBits.size(); ++i)
        if (markerBits[i])
            activeMarkers.push_back(int32_t(i));
}

void WQM_Analysis::deleteWhenIdle(WQM_Analysis* analysis)
{
    if (!analysis || analysis->m_deletionPending)
        return;
    if (!analysis->isBusy()) {
        delete analysis;
        return;
    }
    analysis->m_deletionPending = true;
}

WQM_Analysis::BusyScope::BusyScope(WQM_Analysis& analysis) : m_analysis(analysis)
{
    ++m_analysis.m_busyDepth;
}

WQM_Analysis::BusyScope::~BusyScope()
{
    // The count drops first, so a nested scope going from 2 to 1 leaves the object alone.
    if (--m_analysis.m_busyDepth > 0 || !m_analysis.m_deletionPending)
        return;
    WQM_Analysis* analysis = &m_analysis;
    // The frame that opened this scope is still returning; whoever called it may touch the
    // analysis too, so the deletion waits for the event loop.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [analysis] { delete analysis; }, Qt::QueuedConnection);
    else
        delete analysis;
}
