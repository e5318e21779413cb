/*
 * Assigns cells to their nearest template and publishes the result as cluster data. The markers
 * are set after initialize, which empties the active list once a data set is loaded, and upsample
 * follows both. Within upsample data runs one way: restricted templates give clusters, clusters
 * give medians, medians give the tree and its links, and updateClusters passes clusters and links
 * on. Each of these steps relies on the one before having run with the same markers.
 */
#include "engine/analyses/WQM_TemplateAnalysis.h"

#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/manager/WQM_DataManager.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <iostream>

WQM_TemplateAnalysis::WQM_TemplateAnalysis()
{
    type = TemplateClassification;
}

WQM_TemplateAnalysis::~WQM_TemplateAnalysis() = default;

void WQM_TemplateAnalysis::initialize(WQM_UiInterface* ui, const std::string& name,
                                      const std::vector<std::vector<float>>& templateProfiles)
{
    analysisName = name;
    updateClusters(false);
    templates = templateProfiles;
    // The base step comes last because updateClusters may exchange the requested name for a free
    // one, and it is this final name that has to be stored.
    WQM_Analysis::initialize(ui, analysisName);
}

// Runs before any value is read, so the loops in upsample and computeClusterMedians can index
// without tests. With no active markers nothing is checked and the answer is empty.
std::string WQM_TemplateAnalysis::unreadableMarkers() const
{
    for (const int32_t marker : activeMarkers) {
        if (marker < 0)
            return "marker " + std::to_string(marker) + " names no dimension";
        for (size_t j = 0; j < templates.size(); ++j)
            if (size_t(marker) >= templates[j].size())
                return "template " + std::to_string(j) + " has " +
                       std::to_string(templates[j].size()) + " values, too few for marker " +
                       std::to_string(marker);
        for (const WQM_FileEntry& file : WQM_DataManager::instance()->files)
            if (!file.container() || uint64_t(marker) >= file.container()->columnCount())
                return "file " + file.path().toStdString() + " has no column " +
                       std::to_string(marker);
    }
    return std::string();
}

void WQM_TemplateAnalysis::restrictTemplates()
{
    if (templates.empty())
        return;
    // Keeps position k of a restricted profile on the same marker as position k of a cell; for
    // active markers 4, 1 a profile becomes its values 4 and 1, in that order.
    restrictedTemplates.assign(templates.size(), {});
    for (size_t j = 0; j < templates.size(); ++j)
        for (const int32_t marker : activeMarkers)
            restrictedTemplates[j].push_back(templates[j][size_t(marker)]);
}

bool WQM_TemplateAnalysis::upsample()
{
    std::cout << "\nUpsampling data .."
              << "\nMaximum Distance for a single marker is " << maxSingleDistance
              << "\nMaximum Distance for the complete marker profile is " << maxTotalDistance;
    const std::string why = unreadableMarkers();
    if (!why.empty()) {
        std::cout << "\nCannot classify: " << why << ".\n";
        return false;
    }
    restrictTemplates();

    const size_t templateCount = templates.size();
    const size_t markerCount = activeMarkers.size();
    // The extra slot at index templateCount takes the cells without a template: 3 templates give
    // clusters 0 to 2, and slot 3 holds the rest.
    clusters.assign(templateCount + 1, {});
    std::vector<uint64_t> counts(templateCount + 1, 0);
    uint64_t singleFailures = 0, combinedFailures = 0, mixedFailures = 0;

    const std::vector<WQM_FileEntry>& files = WQM_DataManager::instance()->files;
    std::vector<float> cell(markerCount);
    for (size_t d = 0; d < files.size(); ++d) {
        std::cout << "\n\tFile " << files[d].path().toStdString() << " (" << d + 1 << " of "
                  << files.size() << ").\n\t";
        // Only a run without active markers gets here with a missing container, since
        // unreadableMarkers refuses it otherwise.
        if (!files[d].container())
            continue;
        const WQM_HybridNonSparseDataContainer& container = *files[d].container();
        const WQM_FileHeader* header = files[d].header();
        // Rows beyond the container (a header that claims more) have no values to classify.
        const uint64_t rows = std::min<uint64_t>(
            header ? uint64_t(std::max(header->eventCount(), 0)) : 0, container.rowCount());
        // Files of fewer than ten cells report every cell.
        const uint64_t step = std::max<uint64_t>(rows / 10, 1);
        for (uint64_t r = 0; r < rows; ++r) {
            if (r % step == 0)
                std::cout << (r / step) * 10 << "%..";
            for (size_t k = 0; k < markerCount; ++k)
                cell[k] = container.get(r, uint32_t(activeMarkers[k]));

            // Starting at the limit makes one comparison serve two tests: a sum has to be below
            // maxTotalDistance and below the best so far. A sum equal to the limit does not match,
            // and of two equal sums the earlier template wins.
            float best = maxTotalDistance;
            size_t bestIndex = templateCount;
            uint64_t single = 0, total = 0;
            for (size_t j = 0; j < templateCount; ++j) {
                // Without markers each distance is an empty sum, so the first template takes the
                // cell as long as maxTotalDistance is above zero.
                if (markerCount == 0) {
                    if (0.0f < best) {
                        best = 0.0f;
                        bestIndex = j;
                    }
                    continue;
                }
                const std::vector<float>& profile = restrictedTemplates[j];
                float sum = 0.0f;
                bool rejected = false;
                for (size_t k = 0; k < markerCount; ++k) {
                    const float difference = float(std::fabs(double(cell[k]) - double(profile[k])));
                    // One marker over the limit rules the template out however close the others
                    // are. A NaN difference passes this test but turns the sum into NaN, which
                    // fails both comparisons below, so the template is neither chosen nor counted
                    // as too far.
                    if (difference > maxSingleDistance) {
                        ++single;
                        rejected = true;
                        break;
                    }
                    sum += difference;
                }
                if (rejected)
                    continue;
                if (sum < best) {
                    best = sum;
                    bestIndex = j;
                } else if (sum > maxTotalDistance) {
                    ++total;
                }
            }
            if (bestIndex == templateCount) {
                // The tallies tell why no template took the cell. With 3 templates, 3
                // single-marker rejections count as a single failure, while 2 of those and 1
                // excessive sum count as mixed.
                if (single == templateCount)
                    ++singleFailures;
                else if (total == templateCount)
                    ++combinedFailures;
                else
                    ++mixedFailures;
            }
            clusters[bestIndex].push_back(PointRef{int16_t(d), r});
            ++counts[bestIndex];
        }
    }

    std::cout << "\n\n";
    uint64_t clustered = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        std::cout << "Cluster " << i << " contains " << counts[i] << " cells.\n";
        clustered += counts[i];
    }
    std::cout << clustered << " total cells clustered.\n"
              << singleFailures
              << " failed because all matches resulted in failures in a single marker.\n"
              << combinedFailures
              << " failed because all matches resulted in failures the combined markers.\n"
              << mixedFailures << " failed because of a mix of both.\n";

    computeClusterMedians();
    buildMinimumSpanningTree();
    updateClusters(true);
    std::cout << " done.\n";
    return true;
}

void WQM_TemplateAnalysis::computeClusterMedians()
{
    const std::vector<WQM_FileEntry>& files = WQM_DataManager::instance()->files;
    // Sized before the parallel loop, so that each thread writes just the rows of its own clusters
    // and shares only data that is read.
    medians.assign(clusters.size(), std::vector<float>(activeMarkers.size(), 0.0f));
    const int64_t n = int64_t(clusters.size());
#pragma omp parallel for schedule(static)
    for (int64_t c = 0; c < n; ++c) {
        const std::vector<PointRef>& members = clusters[size_t(c)];
        std::vector<float> values;
        values.reserve(members.size());
        for (size_t k = 0; k < activeMarkers.size(); ++k) {
            values.clear();
            for (const PointRef& member : members) {
                const float v = files[size_t(member.file)].container()->get(
                    member.row, uint32_t(activeMarkers[k]));
                // NaN has no place in an ordering.
                if (!std::isnan(v))
                    values.push_back(v);
            }
            if (values.empty())
                continue;
            // With the values 1, 2, 3, 4 the index is 2 and the result 3; nth_element places that
            // value without a full sort.
            const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
            std::nth_element(values.begin(), middle, values.end());
            medians[size_t(c)][k] = *middle;
        }
    }
}

bool WQM_TemplateAnalysis::buildMinimumSpanningTree()
{
    if (medians.empty() || medians.front().empty())
        return true;
    std::cout << "\nBuilding minimum spanning tree.. ";
    spanningTree = std::make_unique<MinimumSpanningTree>();
    spanningTree->buildEdges(medians);
    spanningTree->run();
    links = spanningTree->edges();
    return true;
}

void WQM_TemplateAnalysis::updateClusters(bool reuse)
{
    // The name is both key and result: the object found or created may carry another name, and
    // storing it lets the next call with reuse find the same data.
    WQM_DerivedDataClusters* data = WQM_DataManager::instance()->getDerivedDataClusters(
        QString::fromStdString(analysisName), reuse);
    analysisName = data->name();
    std::cout << "Updating Clusters.\n";
    data->setClusters(clusters, inputSelection, links, nullptr);
}

WQM_DerivedDataClusters*
WQM_TemplateAnalysis::createClusters(std::vector<std::vector<int32_t>> /*groups*/,
                                     std::string /*suffix*/)
{
    return WQM_DataManager::instance()->getDerivedDataClusters(QString::fromStdString(analysisName),
                                                               true);
}

void WQM_TemplateAnalysis::setRenderedImages(std::vector<std::vector<unsigned char>*> /*images*/) {}
