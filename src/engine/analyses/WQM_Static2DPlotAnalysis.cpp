/*
 * Both setters forward to the plot base only while their own field is still unset, so once a value
 * is stored further calls change nothing.
 */
#include "engine/analyses/WQM_Static2DPlotAnalysis.h"

WQM_Static2DPlotAnalysis::WQM_Static2DPlotAnalysis(bool comparisonView)
    : WQM_2DPlotAnalysis(comparisonView)
{
}

void WQM_Static2DPlotAnalysis::setInputSelection(WQM_DerivedDataPoints* selection)
{
    if (!inputSelection)
        WQM_2DPlotAnalysis::setInputSelection(selection);
}

void WQM_Static2DPlotAnalysis::setActiveMarkers(std::vector<int32_t> markers)
{
    if (activeMarkers.empty())
        WQM_2DPlotAnalysis::setActiveMarkers(std::move(markers));
}
