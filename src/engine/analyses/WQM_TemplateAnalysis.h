#pragma once
// Classifies every cell of every loaded file against template profiles (one value per dimension
// and cell type) and so carries a clustering found on a few cells over to the whole data set. A
// cell joins the template nearest by the summed absolute difference over the active markers,
// provided no single marker differs by more than maxSingleDistance and the sum stays below
// maxTotalDistance; the cells no template fits form one more cluster. The result is the cluster
// data named after the analysis, with the clusters' median profiles and a minimum spanning tree
// over them as links. Reports its work on standard output; announces nothing itself (the cluster
// data does). GUI thread only.
#include "data/model/ClusterLink.h"
#include "data/model/PointRef.h"
#include "engine/analyses/WQM_Analysis.h"
#include "engine/graph/MinimumSpanningTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WQM_TemplateAnalysis : public WQM_Analysis
{
public:
    WQM_TemplateAnalysis();
    ~WQM_TemplateAnalysis() override;

    // Creates the analysis's cluster data under `name`, or under the data manager's next free
    // name when that is taken, and takes that name; keeps a copy of the templates; then the base
    // initialisation.
    void initialize(WQM_UiInterface* ui, const std::string& name,
                    const std::vector<std::vector<float>>& templateProfiles);

    // The classification: restricts the templates, assigns every cell, computes the medians and
    // the tree and rewrites the cluster data. False, with a message and nothing changed, when a
    // template has no value for an active marker or a loaded file lacks one of its columns.
    bool upsample();

    // Each template's values at the active markers, in the active-marker order the cells' values
    // are taken in.
    void restrictTemplates();
    // Per cluster and active marker, the upper middle of the members' values (NaN left out);
    // 0 where there is none.
    void computeClusterMedians();
    // With clusters and active markers, a new tree over the medians, whose edges become the
    // links; otherwise the links stay as they were. Always true.
    bool buildMinimumSpanningTree();
    // The cluster data named after the analysis (reused or, without `reuse`, created under a
    // free name the analysis then takes) gets the clusters and links.
    void updateClusters(bool reuse);

    // The cluster data named after the analysis; the groups and the suffix are not used.
    WQM_DerivedDataClusters* createClusters(std::vector<std::vector<int32_t>> groups,
                                            std::string suffix) override;
    // A classification has no map images.
    void setRenderedImages(std::vector<std::vector<unsigned char>*> images) override;

    float maxSingleDistance = 2.5f;
    float maxTotalDistance = 20.0f;
    // One profile per template, one value per dimension in dimension order.
    std::vector<std::vector<float>> templates;
    std::vector<std::vector<float>> restrictedTemplates;
    // Members per template, then the cells no template fits.
    std::vector<std::vector<PointRef>> clusters;
    std::vector<ClusterLink> links;
    // [cluster][active marker]
    std::vector<std::vector<float>> medians;
    std::unique_ptr<MinimumSpanningTree> spanningTree;

private:
    // Why the active markers cannot be read from the templates or the files; empty when they can.
    std::string unreadableMarkers() const;
};
