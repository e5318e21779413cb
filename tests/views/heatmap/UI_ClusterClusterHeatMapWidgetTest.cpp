/*
 * Tests the heat map of clusters against clusters from both of its ends, the page in the web view
 * and the widget behind it. Some tests open the page and send it mouse events or scripts, which
 * reach the widget's js_ methods and from there the shared data manager; others call those methods
 * directly. Results are read from the page, from the two selections and the cluster set, or from
 * the signals the widget sends to the page. Tests that use the page must go through open(), which
 * waits until it holds the data.
 */
#include "views/heatmap/UI_ClusterClusterHeatMapWidget.h"

#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"
#include "WebViewTestSupport.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/settings/UI_Settings.h"

#include <QCheckBox>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Finds the cluster set in the data manager, selects it in the page and forms the suggested export
// name.
const QString kClusters = "Overview - level0";

class UI_ClusterClusterHeatMapWidgetTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        derivedfixture::Matrix values;
        for (int row = 0; row < 9; ++row)
            values.push_back({float(row / 3) * 3.0f, float(row % 3), row < 3 ? 5.0f : 0.5f});
        WQM_DataManager* manager = derivedfixture::loadFiles({{"cells", values}});
        manager->callback = &ui;
        clusters = manager->getDerivedDataClusters(kClusters, true);
        std::vector<std::vector<PointRef>> members(3);
        // Cluster c holds rows 3c to 3c + 2, so a selection made from cluster 2 begins at row 6
        // and one from cluster 1 at row 3. The tests tell clusters apart by that first row.
        for (int row = 0; row < 9; ++row)
            members[size_t(row / 3)].push_back(PointRef{0, uint64_t(row)});
        clusters->setClusters(members, nullptr, {}, nullptr);
        clusters->markerList = {0, 1, 2};
        // The export remembers its path in the settings. It is removed before and after each test
        // so that none starts from another's directory.
        settingsInstance()->remove("dataExportDefaultFilePath");
    }

    void TearDown() override
    {
        // Background work may still use the data, so the pool is emptied before the base class
        // tears down.
        QThreadPool::globalInstance()->waitForDone();
        settingsInstance()->remove("dataExportDefaultFilePath");
        DataManagerTest::TearDown();
    }

    // The order matters: the page has to be loaded and know its one data set before that set can
    // be selected, and the last wait ends when the data has arrived. A failed wait leaves this
    // helper but not the calling test.
    void open(UI_ClusterClusterHeatMapWidget& view)
    {
        view.resize(900, 700);
        view.show();
        ASSERT_TRUE(webtest::waitForPage(view.webView(), "qrc:/heatmap/"));
        ASSERT_TRUE(webtest::waitFor(view.webView(), "availableData.length === 1"));
        eval(view, "Qt.js_selectData('" + kClusters + "')");
        ASSERT_TRUE(webtest::waitFor(view.webView(), "data !== null"));
    }

    QVariant eval(UI_ClusterClusterHeatMapWidget& view, const QString& script)
    {
        return webtest::eval(view.webView(), script);
    }

    // Sends a mouse event to the first element that matches the selector and whose bound datum d
    // passes the filter, a JavaScript expression. With no match the script returns false and the
    // check fails, so a wrong selector cannot pass unnoticed. The button is 2, the right one, for
    // a context menu and 0 otherwise.
    void dispatch(UI_ClusterClusterHeatMapWidget& view, const QString& type,
                  const QString& selector, const QString& filter)
    {
        const QString script =
            QStringLiteral(
                "(function () { var el = d3.selectAll('%1').filter(function (d) { return %2; })"
                ".node(); if (!el) return false; var e = document.createEvent('MouseEvents');"
                "e.initMouseEvent('%3', true, true, window, 1, 20, 20, 20, 20, false, false, "
                "false, false, %4, null); el.dispatchEvent(e); return true; })()")
                .arg(selector, filter, type, type == "contextmenu" ? "2" : "0");
        ASSERT_TRUE(eval(view, script).toBool()) << selector.toStdString();
    }

    int highlightAnnouncements() const
    {
        const std::vector<UiOp> ops = ui.operations();
        return int(std::count(ops.begin(), ops.end(), UiOp::HighlightRefreshed));
    }

    webtest::PageLogCollector log;
    RecordingUiInterface ui;
    WQM_DerivedDataClusters* clusters = nullptr;
};

} // namespace

TEST_F(UI_ClusterClusterHeatMapWidgetTest, TheMatrixKeepsRowsInTheColumnsOrder)
{
    UI_ClusterClusterHeatMapWidget view;
    open(view);
    const int n = clusters->clusterCount();
    EXPECT_EQ(webtest::count(view.webView(), "rect.cell"), n * n);
    EXPECT_EQ(eval(view, "d3.select('#variationSwitch .mdl-switch__label').text()").toString(),
              "Variaton");
    dispatch(view, "contextmenu", "#heatmapSvg", "true");
    // Entries without text are left out before the first three are compared.
    EXPECT_EQ(eval(view, "d3.selectAll('.d3-context-menu li').nodes().map(function (li) { "
                         "return li.textContent; }).filter(function (t) { return t; })"
                         ".slice(0, 3).join('|')")
                  .toString(),
              "Toggle Cluster Selection|Toggle Dendrogram|Toggle Dendrogram Labels");
    eval(view, "d3.contextMenu('close')");
    // Sorting by a row moves the rows with their columns.
    dispatch(view, "mousedown", "text.rowLabel", "d === 0");
    EXPECT_EQ(eval(view, "(function () { for (var r = 0; r < rowCount(); ++r) if (rowSlot(r) !== "
                         "sorting[r]) return false; return true; })()")
                  .toBool(),
              true);
    // Makes sure that sorting changed something; in the original order the comparison above could
    // pass without any row having moved.
    EXPECT_NE(eval(view, "displayOrder().join()").toString(), "0,1,2");
    EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
}

TEST_F(UI_ClusterClusterHeatMapWidgetTest, ACellPutsItsClustersIntoBothSelections)
{
    UI_ClusterClusterHeatMapWidget view;
    open(view);
    WQM_DataManager* manager = WQM_DataManager::instance();
    // The column's cluster goes to the first selection and the row's to the second, so column 2
    // and row 0 give first rows 6 and 0.
    dispatch(view, "click", "g.cellGroup", "d.column === 2 && d.row === 0");
    ASSERT_EQ(manager->getSelection(0)->points.size(), 3u);
    EXPECT_EQ(manager->getSelection(0)->points[0].row, 6u);
    EXPECT_EQ(manager->getSelection(1)->points[0].row, 0u);
    EXPECT_EQ(manager->getSelection(1)->origin, &view);
    // The page's own selection waits for the host.
    EXPECT_EQ(eval(view, "selection.join()").toString(), "0,0,0");
    // The diagonal puts one cluster into both.
    view.js_selectionUpdated(1, 1);
    EXPECT_EQ(manager->getSelection(0)->points, manager->getSelection(1)->points);
    // Indices the set does not have change nothing.
    view.js_selectionUpdated(0, 7);
    // Row 3 is the start of cluster 1, so the selection from the call before is still there
    // although one of the two indices was valid.
    EXPECT_EQ(manager->getSelection(0)->points[0].row, 3u);
}

TEST_F(UI_ClusterClusterHeatMapWidgetTest, StatisticsAndIgnoreZerosRebuildAtOnce)
{
    UI_ClusterClusterHeatMapWidget view;
    // Only a chosen statistic decides the box's state.
    EXPECT_TRUE(view.ignoreZerosBox()->isEnabled());
    EXPECT_FALSE(view.ignoreZerosBox()->isChecked());
    QSignalSpy data(&view, &UI_ClusterClusterHeatMapWidget::qt_setData);
    QSignalSpy rows(&view, &UI_ClusterClusterHeatMapWidget::qt_resetMarkerSelection);
    QSignalSpy resize(&view, &UI_ClusterClusterHeatMapWidget::qt_resize);
    // Called directly, without a page: the signals to the page are what this test counts.
    view.js_selectData(kClusters);
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(resize.count(), 1);
    EXPECT_EQ(rows.last().at(0).value<QList<int>>(), (QList<int>{1, 1, 1}));
    // Only the means and standard deviations, plain and log, have zeros to leave out.
    const std::pair<int, bool> statistics[] = {
        {ClusterClusterMedian, false},    {ClusterClusterMean, true},
        {ClusterClusterStdev, true},      {ClusterClusterPercentageAboveThreshold, false},
        {ClusterClusterLogMedian, false}, {ClusterClusterLogMean, true},
        {ClusterClusterLogStdev, true},   {ClusterClusterLogPercentageAboveThreshold, false}};
    // Each of the eight statistics sends the data once, which with the first selection makes nine.
    for (const auto& [mode, allowsZeros] : statistics) {
        view.setViewMode(mode);
        EXPECT_EQ(view.ignoreZerosBox()->isEnabled(), allowsZeros) << mode;
    }
    EXPECT_EQ(data.count(), 9);
    // The last statistic leaves the box disabled, which stops the user but not a call from code.
    // The change sends the data a tenth time.
    view.ignoreZerosBox()->setChecked(true);
    EXPECT_TRUE(view.ignoresZeros());
    EXPECT_EQ(data.count(), 10);
    // A new threshold is stored but does not send the data again.
    view.thresholdChanged("2.5");
    EXPECT_EQ(data.count(), 10);
    EXPECT_EQ(view.threshold(), 2.5f);
    EXPECT_EQ(resize.count(), 10);
}

TEST_F(UI_ClusterClusterHeatMapWidgetTest, RowLabelsHighlightTheirClusterAndColumnsRename)
{
    UI_ClusterClusterHeatMapWidget view;
    open(view);
    // Two clusters share a name to show which one a search by name finds: the one with the higher
    // index, although the other was renamed last.
    clusters->setClusterName(2, "Twin");
    clusters->setClusterName(1, "Twin");
    view.dataRefreshed(clusters);
    // Drops what the renaming announced, so the counts below belong to the highlighting. An
    // unknown name announces nothing, a found one twice.
    ui.clear();
    view.js_highlightMarker("nobody");
    EXPECT_EQ(highlightAnnouncements(), 0);
    view.js_highlightMarker("Twin");
    EXPECT_EQ(clusters->highlightedCluster, 2);
    EXPECT_EQ(highlightAnnouncements(), 2);

    dispatch(view, "click", "g.columnLabelGroup", "d === 0");
    EXPECT_EQ(eval(view, "document.getElementById('subsetNameInput').value").toString(),
              QString::fromStdString(clusters->clusterName(0)));
    // The variable i is global in the page and is used again by the next script.
    eval(view, "var i = document.getElementById('subsetNameInput'); i.value = ''; "
               "updateSaveNameButton();");
    EXPECT_TRUE(eval(view, "document.getElementById('saveNameButton').disabled").toBool());
    // The button is updated before the click because a disabled button ignores it.
    eval(view, "i.value = 'T cells'; updateSaveNameButton(); "
               "document.getElementById('saveNameButton').click();");
    EXPECT_EQ(clusters->clusterName(0), "T cells");
}

TEST_F(UI_ClusterClusterHeatMapWidgetTest, TheClusterExportOffersOnlyFcs)
{
    UI_ClusterClusterHeatMapWidget view;
    open(view);
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    // The answer has no extension and serves as a base: the export writes three files to the
    // directory, as many as there are clusters.
    prompter.answerText(dir.filePath("cells"));
    view.js_saveClusters();
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].filter, "Cytometry Files (*.fcs)");
    EXPECT_TRUE(prompter.asked()[0].directory.endsWith(kClusters + ".fcs"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}
