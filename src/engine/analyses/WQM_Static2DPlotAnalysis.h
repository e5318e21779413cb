#pragma once
// The two-dimensional plot of the multi-species comparison viewer: it keeps its first input
// selection and its first non-empty marker list for its whole life, so the viewer's controls
// cannot redirect it.
#include "engine/analyses/WQM_2DPlotAnalysis.h"

class WQM_Static2DPlotAnalysis : public WQM_2DPlotAnalysis
{
public:
    explicit WQM_Static2DPlotAnalysis(bool comparisonView);

    // Stores the selection only while none is set.
    void setInputSelection(WQM_DerivedDataPoints* selection) override;
    // Sets the markers only while the list is empty.
    void setActiveMarkers(std::vector<int32_t> markers) override;
};
