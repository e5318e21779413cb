// The JSON texts of a cluster set for the web-page views: the shared layout and the standard JSON.
#include "data/derived/WQM_DerivedDataClusters.h"

#include "data/derived/StoredRows.h"
#include "data/manager/WQM_DataManager.h"
#include "data/util/JsonEscape.h"
#include "data/util/NumberFormat.h"

// The strings in expressions and stddevs are finished comma-joined number lists, one per cluster,
// pasted between the brackets as they are. A list shorter than the cluster count gives the
// remaining clusters an empty array. Cluster and marker names, by contrast, pass through
// jsonEscape here, so they must arrive unescaped.
void WQM_DerivedDataClusters::setJsonText(const std::vector<std::string>& expressions,
                                          const std::vector<std::string>& stddevs,
                                          const std::vector<std::string>& listNames)
{
    const size_t k = members.size();
    std::string text = "{\n\"nodes\":[\n";
    for (size_t c = 0; c < k; ++c) {
        text += "{\"name\":\"" + jsonEscape(clusterName(int32_t(c))) + "\", ";
        text += "\"size\":" + uint64ToString(members[c].size()) + ", ";
        text += "\"expression\":[" + (c < expressions.size() ? expressions[c] : std::string());
        text += "], \"stddev\":[" + (c < stddevs.size() ? stddevs[c] : std::string());
        text += c + 1 < k ? "]},\n" : "]}\n";
    }
    text += "]";

    // Without links the "links" member is left out altogether, so a reader of the text has to
    // treat it as optional.
    if (!links.empty()) {
        text += ",\n\"links\":[\n";
        for (size_t i = 0; i < links.size(); ++i) {
            text += "{\"source\":" + std::to_string(links[i].source) +
                    ", \"target\":" + std::to_string(links[i].target) +
                    ", \"value\":" + floatToFixedString(links[i].value) + "}";
            text += i + 1 < links.size() ? ",\n" : "\n";
        }
        text += "]";
    }

    text += ",\n\"names\":[";
    for (size_t i = 0; i < listNames.size(); ++i)
        text += (i ? ",\"" : "\"") + jsonEscape(listNames[i]) + "\"";
    text += "]\n}";

    // The text goes into json only once it is complete, and the escaped form is updated after that
    // because it has to follow the new text.
    json = std::move(text);
    updateEscapedJson();
}

void WQM_DerivedDataClusters::rebuildJson()
{
    if (!jsonOutOfDate)
        return;
    // Both calls come before the loop below, which reads medians and statistics by cluster and
    // dimension.
    computeMedians();
    computeMarkerStatistics();
    const uint32_t dimensions = mergedDimensionCount();
    const size_t k = members.size();

    std::vector<std::string> expressions(k);
    std::vector<std::string> stddevs(k);
    for (size_t c = 0; c < k; ++c) {
        for (uint32_t d = 0; d < dimensions; ++d) {
            expressions[c] += (d ? "," : "") + floatToFixedString(medians[c][d]);
            stddevs[c] += (d ? "," : "") + numberToFixedString(statistics[c][d].standardDeviation);
        }
    }
    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    std::vector<std::string> names;
    for (uint32_t d = 0; d < dimensions; ++d)
        names.push_back(header->dimensionName(int32_t(d)).toStdString());

    setJsonText(expressions, stddevs, names);
    // The new text clears its own flag and marks the heat map and cluster-to-cluster texts as
    // stale; neither is rebuilt here.
    jsonOutOfDate = false;
    heatMapJsonOutOfDate = true;
    clusterClusterJsonOutOfDate = true;
}
