// The JSON texts of a cluster set for the web-page views.
#include "data/derived/WQM_DerivedDataClusters.h"

#include "data/util/JsonEscape.h"
#include "data/util/NumberFormat.h"
#include "data/derived/StoredRows.h"
#include "data/manager/WQM_DataManager.h"

void WQM_DerivedDataClusters::rebuildJson()
{
    if (!jsonOutOfDate)
        return;
    computeMedians();
    computeMarkerStatistics();
    const uint32_t dimensions = mergedDimensionCount();
    const size_t k = members.size();

    std::string text = "{\n\"nodes\":[\n";
    for (size_t c = 0; c < k; ++c) {
        text += "{\"name\":\"" + jsonEscape(clusterName(int32_t(c))) + "\", ";
        text += "\"size\":" + uint64ToString(members[c].size()) + ", ";
        text += "\"expression\":[";
        for (uint32_t d = 0; d < dimensions; ++d)
            text += (d ? "," : "") + floatToFixedString(medians[c][d]);
        text += "], \"stddev\":[";
        for (uint32_t d = 0; d < dimensions; ++d)
            text += (d ? "," : "") + numberToFixedString(statistics[c][d].standardDeviation);
        text += c + 1 < k ? "]},\n" : "]}\n";
    }
    text += "]";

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

    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    text += ",\n\"names\":[";
    for (uint32_t d = 0; d < dimensions; ++d) {
        text +=
            (d ? ",\"" : "\"") + jsonEscape(header->dimensionName(int32_t(d)).toStdString()) + "\"";
    }
    text += "]\n}";

    json = std::move(text);
    updateEscapedJson();
    jsonOutOfDate = false;
    heatMapJsonOutOfDate = true;
    clusterClusterJsonOutOfDate = true;
}
