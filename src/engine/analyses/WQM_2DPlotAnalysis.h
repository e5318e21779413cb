#pragma once
// Places the points of a selection by two chosen values instead of an embedding: the values of
// the active markers (normally two, x and y) read from the data containers, or the labels of
// meta-data categories read as numbers (then the active markers are category indices). Cells
// that have no value for one of them (a non-finite value, a label that is no number) are left
// out of the plot. The plot view draws the value matrix; compute() fills it. GUI thread only.
#include "data/model/PointRef.h"
#include "data/model/WQM_VirtualDataContainer.h"
#include "engine/analyses/WQM_Analysis.h"

#include <cstdint>
#include <string>
#include <vector>

class WQM_2DPlotAnalysis : public WQM_Analysis
{
public:
    // `comparisonView` marks the plots of the multi-species comparison viewer.
    explicit WQM_2DPlotAnalysis(bool comparisonView);
    ~WQM_2DPlotAnalysis() override;

    // The marker bits as the base sets them, but every non-negative index stays in the list:
    // with meta-data values the indices name categories, not dimensions. compute() checks them
    // against the chosen source.
    void setActiveMarkers(std::vector<int32_t> markers) override;
    // True: the values come from meta-data labels.
    void setUseMetaData(bool useMetaData);

    // Fills points, point files and values from the input selection and announces
    // analysisInitialized when the point count changed, then always analysisFinished. Without
    // markers, without an input selection, with markers the source does not have or with no
    // plottable point, the plot is empty.
    void compute();

    // Cluster data named name + " - " + suffix from groups of indices into `points`.
    WQM_DerivedDataClusters* createClusters(std::vector<std::vector<int32_t>> groups,
                                            std::string suffix) override;
    // A plot keeps no images.
    void setRenderedImages(std::vector<std::vector<unsigned char>*> images) override;

    // The plotted points, in selection order.
    std::vector<PointRef> points;
    uint64_t pointCount = 0;
    std::vector<int32_t> pointFiles;
    // Point-major: element i × m + k is point i's value of active marker k.
    std::vector<float> values;
    // Row view over the points for the plot view.
    WQM_VirtualDataContainer virtualContainer;
    bool useMetaDataValues = false;
    const bool comparisonView;

private:
    // Why the active markers name nothing of the chosen source; empty when they all do.
    std::string unreadableMarkers() const;
    void announce(bool changed);
};
