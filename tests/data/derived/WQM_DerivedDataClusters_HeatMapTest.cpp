/*
 * Checks the JSON texts that WQM_DerivedDataClusters builds for heat maps, both as exact strings
 * and as parsed documents. The fixture loads a five-row matrix, splits it into two clusters joined
 * by one link, and the tests call a builder and then read json, escapedJson or the out-of-date
 * flags. The standard text, the marker heat map and the cluster-by-cluster heat map share the one
 * json member, so a result has to be read before the next build. Expected values follow from the
 * small matrix by arithmetic. The last test also runs the escaped copy through a JavaScript
 * engine.
 */
#include "data/derived/WQM_DerivedDataClusters.h"

#include "DerivedDataFixture.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebFrame>
#include <QWebPage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace derivedfixture;
using ::testing::ElementsAre;

namespace {

// JSON has no notation for NaN or infinity, so a builder that printed these values as they are
// would fail in parse().
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The expectation is non-fatal because a function that returns a value cannot use ASSERT. After a
// syntax error the failure shows the whole text and the caller goes on with an empty object.
QJsonObject parse(const std::string& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << json;
    return document.object();
}

// An absent key gives an undefined QJsonValue whose toArray() is empty, so a missing list and an
// empty list both come back as no strings. An element that is not a string becomes an empty
// string, which keeps the positions of the others.
std::vector<std::string> strings(const QJsonValue& array)
{
    std::vector<std::string> out;
    for (const QJsonValue& v : array.toArray())
        out.push_back(v.toString().toStdString());
    return out;
}

// Two clusters of one file with five dimensions. Medians (lower middle): T "x" 3 0 2 2 0,
// Y 0 6 0 2 0; percentages above 0: T "x" 100 33.3 66.7 100 0, Y 0 100 50 100 0.
class HeatMapJsonTest : public DataManagerTest
{
protected:
    void SetUp() override
    {
        loadFiles({{"f",
                    {{1, 0, 4, 2, 0},
                     {3, 0, 2, 2, 0},
                     {5, 1, 0, 2, 0},
                     {0, 6, 0, 2, 0},
                     {0, 8, 1, 2, 0}}}});
        // The points refer to file 0, so the file has to be loaded before this.
        source.setPoints("All", pointsOfFile(0, 5));
        clusters.setName("Map");
        // The link {0.5, 1, 0} holds the value first and then two cluster indexes; the JSON shows
        // it as source 0, target 1, value 0.5.
        clusters.setClusters({{{0, 0}, {0, 1}, {0, 2}}, {{0, 3}, {0, 4}}}, &source, {{0.5f, 1, 0}},
                             nullptr);
        clusters.setClusterName(0, "T \"x\"");
        clusters.setClusterName(1, "Y");
        // With five dimensions there is no dimension 9, so this list offers two usable markers, g3
        // and then g1.
        clusters.markerList = {3, 1, 9};
    }

    // The marker names of the heat map, all five candidates.
    std::vector<std::string> order(int32_t sortMode, bool allDimensions = true)
    {
        // The marker limit of 0 means no limit, so the names show the complete ranking.
        clusters.buildHeatMapJson(HeatMapMedian, 0, sortMode, allDimensions, 0.0f);
        return strings(parse(clusters.json)["names"]);
    }

    // Members are destroyed in reverse order, so source, whose address SetUp hands to the cluster
    // set, outlives clusters.
    WQM_DerivedDataPoints source;
    WQM_DerivedDataClusters clusters;
};

TEST_F(HeatMapJsonTest, RankedMedians)
{
    testing::internal::CaptureStdout();
    clusters.buildHeatMapJson(HeatMapMedian, 2, HeatMapSortedByMaxSumMedian, true, 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "sorting\nusing 2 out of 5 markers\n2 clusters\n1 edges\n");
    // In g0 cluster 0 holds 1, 3 and 5: the median is 3 and the deviation, dividing by n, is
    // sqrt(8 / 3) = 1.632993. In g2 cluster 1 holds 0 and 1: the lower middle is 0 and the
    // deviation 0.5. The limit of 2 keeps g0 and g2, and the value lists follow the order of the
    // names.
    EXPECT_EQ(clusters.json,
              "{\n\"nodes\":[\n"
              "{\"name\":\"T \\\"x\\\"\", \"size\":3, \"expression\":[3.000000,2.000000], "
              "\"stddev\":[1.632993,1.632993]},\n"
              "{\"name\":\"Y\", \"size\":2, \"expression\":[0.000000,0.000000], "
              "\"stddev\":[0.000000,0.500000]}\n]"
              ",\n\"links\":[\n{\"source\":0, \"target\":1, \"value\":0.500000}\n]"
              ",\n\"names\":[\"g0\",\"g2\"]\n}");
    // The escaped copy drops the layout's line breaks and escapes once more. A quote inside a
    // name, already a backslash and a quote in the JSON, becomes three backslashes and a quote.
    EXPECT_EQ(clusters.escapedJson,
              "{\\\"nodes\\\":[{\\\"name\\\":\\\"T \\\\\\\"x\\\\\\\"\\\", \\\"size\\\":3, "
              "\\\"expression\\\":[3.000000,2.000000], \\\"stddev\\\":[1.632993,1.632993]},"
              "{\\\"name\\\":\\\"Y\\\", \\\"size\\\":2, \\\"expression\\\":[0.000000,0.000000], "
              "\\\"stddev\\\":[0.000000,0.500000]}],\\\"links\\\":[{\\\"source\\\":0, "
              "\\\"target\\\":1, \\\"value\\\":0.500000}],\\\"names\\\":[\\\"g0\\\",\\\"g2\\\"]}");
    // Building one text overwrites json, so its own flag is cleared and the flags of the other two
    // kinds are set.
    EXPECT_FALSE(clusters.heatMapJsonOutOfDate);
    EXPECT_TRUE(clusters.jsonOutOfDate);
    EXPECT_TRUE(clusters.clusterClusterJsonOutOfDate);

    // The standard JSON takes the text back.
    clusters.getJson();
    EXPECT_FALSE(clusters.jsonOutOfDate);
    EXPECT_TRUE(clusters.heatMapJsonOutOfDate);
    EXPECT_EQ(strings(parse(clusters.json)["names"]),
              (std::vector<std::string>{"g0", "g1", "g2", "g3", "g4"}));
}

TEST_F(HeatMapJsonTest, SortModesRankTheMarkers)
{
    // 0 keeps the candidates' order: every dimension, or the marker list (without the dimension
    // it names that does not exist).
    EXPECT_THAT(order(HeatMapUnsorted), ElementsAre("g0", "g1", "g2", "g3", "g4"));
    EXPECT_THAT(order(HeatMapUnsorted, false), ElementsAre("g3", "g1"));
    EXPECT_THAT(order(HeatMapSortedByMaxSumMedian, false), ElementsAre("g1", "g3"));
    // Markers of all-zero values (no sum) come last, the smaller dimension first.
    EXPECT_THAT(order(HeatMapSortedByMaxSumMedian), ElementsAre("g0", "g2", "g1", "g3", "g4"));
    // The order agrees with the largest cluster value divided by the sum over the clusters: g0
    // gives 3 / 3 = 1, g1 7 / 7.33 = 0.95, g2 2 / 2.5 = 0.8 and g3 2 / 4 = 0.5.
    EXPECT_THAT(order(HeatMapSortedByMaxSumMean), ElementsAre("g0", "g1", "g2", "g3", "g4"));
    // With deviations g2 overtakes g1: 1.63 / 2.13 = 0.77 against 1 / 1.47 = 0.68. g3 and g4 do
    // not vary inside a cluster, so they have no sum.
    EXPECT_THAT(order(HeatMapSortedByMaxSumStdev), ElementsAre("g0", "g2", "g1", "g3", "g4"));
    EXPECT_THAT(order(HeatMapSortedByMarkerScore), ElementsAre("g0", "g1", "g2", "g3", "g4"));
    EXPECT_THAT(order(HeatMapSortedByBeta), ElementsAre("g0", "g1", "g2", "g3", "g4"));
    // No cluster above zero counts as every cluster far below the highest.
    EXPECT_THAT(order(HeatMapSortedByTau), ElementsAre("g4", "g0", "g1", "g2", "g3"));
}

TEST_F(HeatMapJsonTest, ViewModesChooseTheValues)
{
    struct Case
    {
        int32_t view;
        std::vector<std::string> first; // cluster 0's values of g0 .. g2
    };
    const Case cases[] = {
        {HeatMapMedian, {"3.000000", "0.000000", "2.000000"}},
        {HeatMapMean, {"3.000000", "0.333333", "2.000000"}},
        {HeatMapStdev, {"1.632993", "0.471405", "1.632993"}},
        {HeatMapPercentageAboveThreshold, {"100.000000", "33.333336", "66.666672"}},
        // Against the other cluster: |p - q| / 100.
        {HeatMapBetaPerCluster, {"1.000000", "0.666667", "0.166667"}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // Unsorted and limited to 3, the markers are g0 to g2 in every view, so a difference
        // between the cases comes from the view mode alone.
        clusters.buildHeatMapJson(c.view, 3, HeatMapUnsorted, true, 0.0f);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "using 3 out of 5 markers\n2 clusters\n1 edges\n");
        const QJsonObject object = parse(clusters.json);
        const QJsonArray nodes = object["nodes"].toArray();
        ASSERT_EQ(nodes.size(), 2);
        const std::string text = clusters.json;
        // The search stops at the first node, which is cluster 0, and 14 is the length of the
        // searched text. The raw digits are compared because parsing would hide the fixed six
        // decimals.
        const size_t at = text.find("\"expression\":[") + 14;
        EXPECT_EQ(text.substr(at, text.find(']', at) - at),
                  c.first[0] + "," + c.first[1] + "," + c.first[2])
            << "view " << c.view;
        for (const QJsonValue& node : nodes) {
            EXPECT_EQ(node.toObject()["expression"].toArray().size(), 3);
            EXPECT_EQ(node.toObject()["stddev"].toArray().size(), 3);
        }
        EXPECT_EQ(object["links"].toArray().size(), 1);
        EXPECT_THAT(strings(object["names"]), ElementsAre("g0", "g1", "g2"));
    }
}

TEST_F(HeatMapJsonTest, ClusterByCluster)
{
    // Mean absolute median difference over the five dimensions: (3 + 6 + 2 + 0 + 0) / 5.
    clusters.buildClusterClusterHeatMapJson(ClusterClusterMedian, 0.0f, false);
    EXPECT_EQ(clusters.json,
              "{\n\"nodes\":[\n"
              "{\"name\":\"T \\\"x\\\"\", \"size\":3, \"expression\":[0.000000,2.200000], "
              "\"stddev\":[0.000000,0.000000]},\n"
              "{\"name\":\"Y\", \"size\":2, \"expression\":[2.200000,0.000000], "
              "\"stddev\":[0.000000,0.000000]}\n]"
              ",\n\"links\":[\n{\"source\":0, \"target\":1, \"value\":0.500000}\n]"
              ",\n\"names\":[\"T \\\"x\\\"\",\"Y\"]\n}");
    // This builder also takes over json, so here the other two texts become out of date.
    EXPECT_FALSE(clusters.clusterClusterJsonOutOfDate);
    EXPECT_TRUE(clusters.jsonOutOfDate);
    EXPECT_TRUE(clusters.heatMapJsonOutOfDate);

    // Per mode the off-diagonal value; the logarithmic modes give ln(value + 1). The diagonal is
    // 0 in every mode.
    const std::pair<int32_t, double> cases[] = {
        {ClusterClusterMedian, 2.2},
        {ClusterClusterLogMedian, std::log(3.2)},
        // Means: |3 - 0| + |1/3 - 7| + |2 - 0.5| + 0 + 0.
        {ClusterClusterMean, (3.0 + 20.0 / 3 + 1.5) / 5},
        {ClusterClusterLogMean, std::log((3.0 + 20.0 / 3 + 1.5) / 5 + 1)},
        {ClusterClusterPercentageAboveThreshold,
         (100.0 + (100 - 100.0 / 3) + (200.0 / 3 - 50)) / 5},
        // No statistic: zeros.
        {ClusterClusterLogPercentageAboveThreshold + 1, 0.0},
    };
    for (const auto& c : cases) {
        clusters.buildClusterClusterHeatMapJson(c.first, 0.0f, false);
        const QJsonArray nodes = parse(clusters.json)["nodes"].toArray();
        ASSERT_EQ(nodes.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QJsonArray row = nodes[i].toObject()["expression"].toArray();
            ASSERT_EQ(row.size(), 2);
            EXPECT_EQ(row[i].toDouble(), 0.0) << "mode " << c.first;
            // The text carries six decimals, so the tolerance leaves room for that rounding and
            // for float arithmetic.
            EXPECT_NEAR(row[1 - i].toDouble(), c.second, 2e-6) << "mode " << c.first;
        }
    }
    // Non-zero means: 3 against 0, 1 against 7, 3 against 1, 2 against 2, 0 against 0.
    clusters.buildClusterClusterHeatMapJson(ClusterClusterMean, 0.0f, true);
    const QJsonArray row =
        parse(clusters.json)["nodes"].toArray()[0].toObject()["expression"].toArray();
    EXPECT_NEAR(row[1].toDouble(), (3.0 + 6.0 + 2.0 + 0 + 0) / 5, 2e-6);
}

// The middle cluster is empty, g0 is NaN throughout, g1 mixes infinities of both signs and g2 is
// finite. The loops pair view modes with sort modes, and parse() reports a text that is not valid
// JSON.
TEST_F(HeatMapJsonTest, EmptySetsEmptyClustersAndNonFiniteValuesGiveValidJson)
{
    loadFiles({{"f", {{kNaN, kInf, 1}, {kNaN, -kInf, 2}, {kNaN, 1, 3}}}});
    source.setPoints("All", pointsOfFile(0, 3));
    clusters.setClusters({{{0, 0}, {0, 1}}, {}, {{0, 2}}}, &source, {}, nullptr);
    clusters.markerList = {};
    // Empty links keep the earlier ones.
    clusters.links.clear();
    for (int32_t view = HeatMapMedian; view <= HeatMapBetaPerCluster; ++view) {
        for (int32_t sort = HeatMapUnsorted; sort <= HeatMapSortedByTau; ++sort) {
            testing::internal::CaptureStdout();
            clusters.buildHeatMapJson(view, 0, sort, true, 0.5f);
            testing::internal::GetCapturedStdout();
            const QJsonObject object = parse(clusters.json);
            EXPECT_EQ(object["nodes"].toArray().size(), 3) << view << " " << sort;
            EXPECT_EQ(strings(object["names"]).size(), 3u);
            EXPECT_FALSE(object.contains("links"));
        }
    }
    for (int32_t mode = ClusterClusterMedian; mode <= ClusterClusterLogPercentageAboveThreshold;
         ++mode) {
        // Odd modes average non-zero values only, so both settings of the flag meet the empty
        // cluster.
        clusters.buildClusterClusterHeatMapJson(mode, 0.5f, mode % 2 == 1);
        EXPECT_EQ(parse(clusters.json)["nodes"].toArray().size(), 3) << mode;
    }

    // No markers in the list, no clusters at all.
    testing::internal::CaptureStdout();
    // A limit above the number of candidates is cut down to it, here 0 out of 0.
    clusters.buildHeatMapJson(HeatMapMedian, 10, HeatMapSortedByMaxSumMedian, false, 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "sorting\nusing 0 out of 0 markers\n3 clusters\n0 edges\n");
    EXPECT_TRUE(strings(parse(clusters.json)["names"]).empty());
    WQM_DerivedDataClusters none;
    testing::internal::CaptureStdout();
    none.buildHeatMapJson(HeatMapMean, 0, HeatMapSortedByMarkerScore, true, 0.0f);
    testing::internal::GetCapturedStdout();
    // Without clusters the marker names still come from the loaded dimensions. The
    // cluster-by-cluster map is labelled with cluster names instead, so its list is empty. Neither
    // text has a links key.
    EXPECT_EQ(none.json, "{\n\"nodes\":[\n],\n\"names\":[\"g0\",\"g1\",\"g2\"]\n}");
    none.buildClusterClusterHeatMapJson(ClusterClusterLogMedian, 0.0f, false);
    EXPECT_EQ(none.json, "{\n\"nodes\":[\n],\n\"names\":[]\n}");
}

// Names of clusters and markers as they come from files: the JSON parses back to them, and so
// does its escaped copy inside a JavaScript string literal in the web view the heat maps run in.
TEST_F(HeatMapJsonTest, AwkwardNamesSurviveTheWebPage)
{
    const std::string awkward[] = {"say \"hi\"", "back\\slash\\", "two\nlines\r\n", "it's",
                                   "</script><script>alert(1)</script>"};
    clusters.setClusterName(0, awkward[0] + awkward[2]);
    clusters.setClusterName(1, awkward[1] + awkward[3]);
    WQM_DataManager::instance()->mergedHeader->dimensions()[0].longName =
        QString::fromStdString(awkward[4]);
    WQM_DataManager::instance()->mergedHeader->dimensions()[1].longName =
        QString::fromStdString(awkward[1]);

    QWebPage page;
    for (int text = 0; text < 3; ++text) {
        // Google Test allows one capture of standard output at a time, so each capture is ended
        // before the next round starts one.
        testing::internal::CaptureStdout();
        if (text == 0)
            clusters.buildHeatMapJson(HeatMapMedian, 0, HeatMapUnsorted, true, 0.0f);
        else if (text == 1)
            clusters.buildClusterClusterHeatMapJson(ClusterClusterMedian, 0.0f, false);
        else
            clusters.getJson();
        testing::internal::GetCapturedStdout();

        const QJsonObject object = parse(clusters.json);
        const QJsonArray nodes = object["nodes"].toArray();
        EXPECT_EQ(nodes[0].toObject()["name"].toString().toStdString(), awkward[0] + awkward[2]);
        EXPECT_EQ(nodes[1].toObject()["name"].toString().toStdString(), awkward[1] + awkward[3]);
        // Round 1 lists cluster names as its markers, so the renamed dimensions do not appear
        // there.
        if (text != 1) {
            EXPECT_THAT(strings(object["names"]),
                        ElementsAre(awkward[4], awkward[1], "g2", "g3", "g4"));
        }

        // The escaped copy is placed between double quotes: the JavaScript literal undoes one
        // level of escaping and JSON.parse the other. A raw line break or a bare quote in it would
        // end the literal early.
        const QString script = QString::fromUtf8(
            ("JSON.stringify(JSON.parse(\"" + clusters.escapedJson + "\"))").c_str());
        const QVariant result = page.mainFrame()->evaluateJavaScript(script);
        // A script that throws gives an invalid QVariant, so an escaping error stops here with the
        // text shown.
        ASSERT_TRUE(result.isValid()) << clusters.escapedJson;
        EXPECT_EQ(parse(result.toString().toStdString()), object) << "text " << text;
    }
}

} // namespace
