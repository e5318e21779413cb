/*
 * Drives the heat map widget from both ends: synthetic mouse and key events go into its page and
 * results are read back by script, while the C++ side is watched through signal spies, a recorded
 * host interface and the data objects. The fixture loads twelve cells as three clusters of four,
 * and open() brings a view to the point where its page shows that set. Tests that need other
 * numbers put JSON straight into the page with setData, which leaves the host's three clusters as
 * they were. A view has to be opened before the script helpers are of use.
 */
#include "views/heatmap/UI_HeatMapWidget.h"

#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"
#include "WebViewTestSupport.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/settings/UI_Settings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Serves both as the key of the cluster set in the data manager and as the option value in the
// page's chooser. It is spliced into single-quoted script text, so it must not contain a single
// quote.
const QString kClusters = "Overview - level0";

// A new object is built for each test, so the log and the recorded host calls start empty. The
// settings outlive it and are therefore cleared by hand.
class UI_HeatMapWidgetTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        derivedfixture::Matrix values;
        // Integer division keeps the first column constant within a cluster: rows 0 to 3 give 0,
        // rows 4 to 7 give 1 and rows 8 to 11 give 2. Row 5, for example, becomes {1, 1, 4, 0.5}.
        for (int row = 0; row < 12; ++row)
            values.push_back(
                {float(row / 4), float(row % 4), float(row % 3) * 2.0f, row < 4 ? 5.0f : 0.5f});
        WQM_DataManager* manager = derivedfixture::loadFiles({{"cells", values}});
        // Set before any view exists, so calls made while a page loads are recorded too. A test
        // that counts calls has to allow for those or clear the recorder first.
        manager->callback = &ui;
        clusters = manager->getDerivedDataClusters(kClusters, true);
        std::vector<std::vector<PointRef>> members(3);
        // The same row / 4 assigns the members, so cluster 1 holds rows 4 to 7. That is why a
        // click on its column is later expected to yield row 4 as the first point.
        for (int row = 0; row < 12; ++row)
            members[size_t(row / 4)].push_back(PointRef{0, uint64_t(row)});
        clusters->setClusters(members, nullptr, {}, nullptr);
        clusters->markerList = {0, 1, 2, 3};
        // An export can leave its folder in the settings. Removing the keys here and again in
        // TearDown keeps one test's folder out of the next.
        settingsInstance()->remove("exportDefaultFilePath");
        settingsInstance()->remove("dataExportDefaultFilePath");
    }

    void TearDown() override
    {
        // Tasks still running in the global pool have to end before the base class takes down the
        // data they may be using.
        QThreadPool::globalInstance()->waitForDone();
        settingsInstance()->remove("exportDefaultFilePath");
        settingsInstance()->remove("dataExportDefaultFilePath");
        DataManagerTest::TearDown();
    }

    // The page loaded and showing the cluster set, chosen in its data-set chooser.
    void open(UI_HeatMapWidget& view)
    {
        view.resize(900, 700);
        view.show();
        // A fatal assertion inside a helper returns from the helper only. After a failed wait the
        // test body still goes on, so the first failure reported is the one to look at.
        ASSERT_TRUE(webtest::waitForPage(view.webView(), "qrc:/heatmap/"));
        ASSERT_TRUE(webtest::waitFor(view.webView(), "availableData.length === 1"));
        // Assigning a value by script fires no event, so a change event is built and dispatched by
        // hand to reach the page's handler.
        eval(view, "var c = document.getElementById('dataChooser'); c.value = '" + kClusters +
                       "'; var e = document.createEvent('HTMLEvents'); e.initEvent('change', "
                       "true, true); c.dispatchEvent(e);");
        ASSERT_TRUE(webtest::waitFor(view.webView(), "data !== null"));
    }

    QVariant eval(UI_HeatMapWidget& view, const QString& script)
    {
        return webtest::eval(view.webView(), script);
    }

    // A mouse event on the first element of `selector` whose datum satisfies `filter`.
    void dispatch(UI_HeatMapWidget& view, const QString& type, const QString& selector,
                  const QString& filter, bool shift = false)
    {
        // All five values go through one arg() call, which substitutes in a single pass, so a
        // percent sign inside a selector or filter is not taken for a placeholder. The selector
        // lands inside single quotes and may not contain any; the filter is bare script and may.
        // Button 2 is the right button, used for "contextmenu".
        const QString script =
            QStringLiteral(
                "(function () { var el = d3.selectAll('%1').filter(function (d) { return %2; })"
                ".node(); if (!el) return false; var e = document.createEvent('MouseEvents');"
                "e.initMouseEvent('%3', true, true, window, 1, 20, 20, 20, 20, false, false, %4,"
                " false, %5, null); el.dispatchEvent(e); return true; })()")
                .arg(selector, filter, type, shift ? "true" : "false",
                     type == "contextmenu" ? "2" : "0");
        // The script returns false when no element matches, so a wrong selector or filter fails
        // here and does not pass as an event without effect.
        ASSERT_TRUE(eval(view, script).toBool()) << selector.toStdString();
    }

    QString menuTexts(UI_HeatMapWidget& view)
    {
        // The menu's entries are read from the DOM, so it has to be opened first. Dividers become
        // "-", which lets one string check both the entries and their grouping.
        dispatch(view, "contextmenu", "#heatmapSvg", "true");
        return eval(view, "d3.selectAll('.d3-context-menu li').nodes().map(function (li) { "
                          "return li.classList.contains('is-divider') ? '-' : li.textContent; "
                          "}).join('|')")
            .toString();
    }

    void chooseMenuEntry(UI_HeatMapWidget& view, const QString& title)
    {
        // Each choice opens the menu afresh, so its entries reflect the current selection. The
        // filter relies on d3 binding "this" to the element, and the title must match the entry's
        // whole text.
        dispatch(view, "contextmenu", "#heatmapSvg", "true");
        dispatch(view, "click", ".d3-context-menu li", "this.textContent === '" + title + "'");
    }

    webtest::PageLogCollector log;
    RecordingUiInterface ui;
    WQM_DerivedDataClusters* clusters = nullptr;
};

// Four columns on two rows; row 1 has the distinct values that order them.
const QString kSortData =
    "{\"nodes\": [{\"name\": \"A\", \"expression\": [0, 2]}, {\"name\": \"B\", \"expression\": "
    "[0, 9]}, {\"name\": \"C\", \"expression\": [0, 4]}, {\"name\": \"D\", \"expression\": [0, "
    "1]}], \"names\": [\"m0\", \"m1\"]}";

} // namespace

TEST_F(UI_HeatMapWidgetTest, ThePageDrawsOneCellPerClusterAndMarker)
{
    UI_HeatMapWidget view;
    open(view);
    EXPECT_EQ(view.shownDataSet(), clusters);
    // With three clusters and four markers this makes twelve cells, three column labels and four
    // row labels.
    const int rows = int(clusters->markerList.size());
    EXPECT_EQ(webtest::count(view.webView(), "rect.cell"), clusters->clusterCount() * rows);
    EXPECT_EQ(webtest::count(view.webView(), "text.columnLabel"), clusters->clusterCount());
    EXPECT_EQ(webtest::count(view.webView(), "text.rowLabel"), rows);
    EXPECT_EQ(eval(view, "d3.select('#dataChooser option').text() + '|' + "
                         "d3.select('#variationSwitch .mdl-switch__label').text()")
                  .toString(),
              "Clusters|Variation");
    EXPECT_TRUE(log.lines().contains("Data set."));

    // Text that does not parse is reported and the picture stays.
    emit view.qt_setData("{\"nodes\": [");
    // The broken text must leave exactly one error in the log. That count is compared again at the
    // end, so the repeated announcement may not add another.
    EXPECT_EQ(log.errors().size(), 1);
    EXPECT_EQ(webtest::count(view.webView(), "rect.cell"), clusters->clusterCount() * rows);

    // The same name announced again is offered once.
    view.dataRefreshed(clusters);
    view.webViewFinishedLoading(true);
    // The two options are the "Clusters" heading, which is the first option, and the single data
    // set.
    EXPECT_EQ(eval(view, "d3.selectAll('#dataChooser option').size()").toInt(), 2);
    EXPECT_EQ(log.errors().size(), 1) << log.errors().join('\n').toStdString();
}

// displayOrder() lists column indices from left to right. Row 1 holds 2, 9, 4 and 1 for the
// columns 0 to 3, so descending order is 1,2,0,3 and ascending order is 3,0,2,1. The first press
// on a label sorts descending and a second press on the same label reverses it.
TEST_F(UI_HeatMapWidgetTest, RowLabelsSortTheColumnsAndSelectedColumnsStayInFront)
{
    UI_HeatMapWidget view;
    open(view);
    eval(view, "setData('" + kSortData + "')");
    EXPECT_EQ(eval(view, "displayOrder().join()").toString(), "0,1,2,3");
    dispatch(view, "mousedown", "text.rowLabel", "d === 1");
    EXPECT_EQ(eval(view, "displayOrder().join()").toString(), "1,2,0,3");
    dispatch(view, "mousedown", "text.rowLabel", "d === 1");
    EXPECT_EQ(eval(view, "displayOrder().join()").toString(), "3,0,2,1");
    // Another row keeps the direction; equal values keep the browser's order.
    dispatch(view, "mousedown", "text.rowLabel", "d === 0");
    // The row pressed last was sorted ascending, and that direction carries over to row 0. Only
    // the state is checked, because the values in row 0 are all 0 and their order is left to the
    // browser.
    EXPECT_EQ(eval(view, "ascending").toBool(), true);
    EXPECT_EQ(eval(view, "sortRow").toInt(), 0);

    // With two columns selected they come first, each group in value order.
    eval(view, "sortRow = 1; ascending = false;");
    dispatch(view, "click", "g.cellGroup", "d.column === 3 && d.row === 0");
    // Shift adds to the selection where a plain click would start a new one, so columns 0 and 3
    // end up flagged together.
    dispatch(view, "click", "g.cellGroup", "d.column === 0 && d.row === 0", true);
    EXPECT_EQ(eval(view, "selection.join()").toString(), "1,0,0,1");
    // The selected columns come first as 0 (value 2) and 3 (value 1), then the others as 1 (value
    // 9) and 2 (value 4), each group descending.
    EXPECT_EQ(eval(view, "displayOrder().join()").toString(), "0,3,1,2");
    // Unsorted, the selected ones lead in cluster order.
    eval(view, "sortRow = -1; computeSorting();");
    // The text equals the sorted result above, but it comes about differently: without a sort row,
    // both groups simply keep ascending column indices.
    EXPECT_EQ(eval(view, "displayOrder().join()").toString(), "0,3,1,2");
    EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
}

TEST_F(UI_HeatMapWidgetTest, TheDendrogramMergesTheClosestColumnsFirst)
{
    UI_HeatMapWidget view;
    open(view);
    // Distances on one row: |A-B| = 1, |C-D| = 2, the groups (0, 1) and (10, 12) far apart.
    eval(view, "setData('{\"nodes\": [{\"name\": \"A\", \"expression\": [0]}, {\"name\": \"C\","
               " \"expression\": [10]}, {\"name\": \"B\", \"expression\": [1]}, {\"name\": "
               "\"D\", \"expression\": [12]}], \"names\": [\"m\"]}')");
    // The columns are A, C, B, D, so the close pairs A-B and C-D have the indices 0, 2 and 1, 3.
    // Neither pair is adjacent in the input, and the tree has to bring them together.
    chooseMenuEntry(view, "Toggle Dendrogram");
    EXPECT_EQ(eval(view, "dendrogramOn + ' ' + document.getElementById('dendrogramInput').checked")
                  .toString(),
              "true true");
    // Each merge lists its two groups and their distance. The last distance is the mean of the
    // four pairs, (10 + 12 + 9 + 11) / 4 = 10.5; the nearest pair alone would give 9 and the
    // farthest 12.
    EXPECT_EQ(eval(view, "JSON.stringify(dendrogramMerges())").toString(),
              "[[[0],[2],1],[[1],[3],2],[[0,2],[1,3],10.5]]");
    // Neighbours in the tree are neighbours on screen.
    EXPECT_EQ(eval(view, "Math.abs(sorting[0] - sorting[2]) + ' ' + Math.abs(sorting[1] - "
                         "sorting[3])")
                  .toString(),
              "1 1");
    // Three merges with two branches each make six links. The labels below are sorted as text,
    // which places "10.50" before "2.00".
    EXPECT_EQ(webtest::count(view.webView(), "path.dendrogramLink"), 6);
    EXPECT_EQ(eval(view, "d3.selectAll('text.dendrogramLabel').nodes().map(function (t) { "
                         "return t.textContent; }).sort().join()")
                  .toString(),
              "1.00,10.50,2.00");
    chooseMenuEntry(view, "Toggle Dendrogram Labels");
    EXPECT_EQ(webtest::count(view.webView(), "text.dendrogramLabel"), 0);
    EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
}

TEST_F(UI_HeatMapWidgetTest, CellsSelectAndHighlightThroughTheView)
{
    UI_HeatMapWidget view;
    open(view);
    WQM_DerivedDataPoints* selection = WQM_DataManager::instance()->getSelection(0);
    dispatch(view, "click", "g.cellGroup", "d.column === 1 && d.row === 0");
    ASSERT_EQ(selection->points.size(), 4u);
    // Cluster 1 starts at row 4. The origin must be the view itself, which marks the selection as
    // coming from this widget.
    EXPECT_EQ(selection->points[0].row, 4u);
    EXPECT_EQ(selection->origin, &view);
    dispatch(view, "mouseenter", "g.cellGroup", "d.column === 2 && d.row === 1");
    EXPECT_EQ(clusters->highlightedCluster, 2);
    dispatch(view, "mouseenter", "text.rowLabel", "d === 0");
    // The recorder also holds calls from loading and from the click, so the highlight calls are
    // picked out. Exactly one may exist, which means that hovering the cell did not highlight a
    // marker.
    const std::vector<UiCall> markers = [&] {
        std::vector<UiCall> found;
        for (const UiCall& call : ui.calls)
            if (call.op == UiOp::HighlightMarker)
                found.push_back(call);
        return found;
    }();
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].text, eval(view, "data.names[0]").toString());

    // Flags beyond the cluster set and an empty list: selection 0 emptied, still announced.
    ui.clear();
    // Five flags meet three clusters, and the two set flags lie at positions 3 and 4, past the
    // end. The four points of the earlier click must vanish, and the refresh must still be
    // reported once.
    view.js_selectionUpdated({0, 0, 0, 1, 1});
    EXPECT_TRUE(selection->points.empty());
    const std::vector<UiOp> ops = ui.operations();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), UiOp::SelectionRefreshFinished), 1);

    // The host's cluster selection moves the outline.
    clusters->selection = {false, true, true};
    view.selectionRefreshed(clusters);
    EXPECT_EQ(eval(view, "selection.join()").toString(), "0,1,1");
    EXPECT_GT(webtest::count(view.webView(), "line.selectionOutline"), 0);
}

TEST_F(UI_HeatMapWidgetTest, TheMenuMergesTheSelectedClustersAndReselectsTheFirst)
{
    UI_HeatMapWidget view;
    open(view);
    EXPECT_EQ(menuTexts(view),
              "Toggle Marker Selection|Toggle Variation|Toggle Dendrogram|Toggle Dendrogram "
              "Labels|-|Save Clusters as ...|Save Cell Origins as CSV ...|-|Save Heatmap as "
              "Image ...|Save Heatmap as CSV ...");
    dispatch(view, "click", "g.cellGroup", "d.column === 1 && d.row === 0");
    dispatch(view, "click", "g.cellGroup", "d.column === 2 && d.row === 0", true);
    // The merge entry and its divider appear in front only after two clusters are selected; the
    // menu read before had neither.
    EXPECT_TRUE(menuTexts(view).startsWith("Merge Selected Clusters|-|Toggle Marker Selection"));
    chooseMenuEntry(view, "Merge Selected Clusters");
    ASSERT_EQ(clusters->clusterCount(), 2);
    // Clusters 1 and 2, with four cells each, become one cluster of eight at the lower index.
    EXPECT_EQ(clusters->clusterMembers(1)->size(), 8u);
    // The hub's refresh brings the merged set.
    view.dataRefreshed(clusters);
    // Two nodes remain and the flag sits on index 1, the place of the merged cluster.
    EXPECT_EQ(eval(view, "data.nodes.length + ' ' + selection.join()").toString(), "2 0,1");
    EXPECT_EQ(webtest::count(view.webView(), "g.column"), 2);

    // A single flagged cluster, or none shown: nothing.
    view.js_mergeClusters({1, 0});
    EXPECT_EQ(clusters->clusterCount(), 2);
    EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
}

TEST_F(UI_HeatMapWidgetTest, MarkerRowsToggleAndVariationShrinksCells)
{
    UI_HeatMapWidget view;
    open(view);
    // Clears the row flags in the page, so that both rows of the small data set below are shown.
    eval(view, "markerSelection = [];");
    eval(view, "setData('{\"nodes\": [{\"name\": \"A\", \"expression\": [1, 2], \"stddev\": [3.5,"
               " 0]}, {\"name\": \"B\", \"expression\": [0.5, 4]}], \"names\": [\"m0\", "
               "\"m1\"]}')");
    chooseMenuEntry(view, "Toggle Variation");
    // The width is read as a share of the column width, which makes the expected numbers
    // independent of the window size. The expectations fit 1 - 0.95 * v / 3 with a floor of 0.05:
    // a deviation of 3.5 lies past the floor, and 0 leaves the full width.
    const QString sizes = "(function () { var r = d3.selectAll('rect.cell').filter(function (d) {"
                          " return d.column === %1 && d.row === %2; }).node(); return "
                          "(r.getAttribute('width') / columnWidth()).toFixed(3); })()";
    ASSERT_TRUE(webtest::waitFor(view.webView(), sizes.arg(0).arg(0) + " === '0.050'"));
    EXPECT_EQ(eval(view, sizes.arg(0).arg(1)).toString(), "1.000");
    // Without "stddev" the expression stands in: 0.5 gives 1 - 0.95 / 6.
    EXPECT_EQ(eval(view, sizes.arg(1).arg(0)).toString(), "0.842");

    chooseMenuEntry(view, "Toggle Marker Selection");
    EXPECT_EQ(webtest::count(view.webView(), "g.rowToggle circle"), 2);
    dispatch(view, "mousedown", "g.rowToggle", "d === 0");
    // With row 0 hidden, the value range covers only row 1, which holds 2 and 4. Row 0 would have
    // pulled the lower end down to 0.5.
    EXPECT_EQ(eval(view, "markerSelection.join() + ' ' + valueRange.join()").toString(), "0,1 2,4");
    // A larger data set shows its new rows hidden.
    eval(view, "setData('{\"nodes\": [{\"name\": \"A\", \"expression\": [1, 2, 3]}], \"names\":"
               " [\"m0\", \"m1\", \"m2\"]}')");
    EXPECT_EQ(eval(view, "markerSelection.join()").toString(), "0,1,0");
    EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
}

TEST_F(UI_HeatMapWidgetTest, ArrowKeysMoveASingleSelection)
{
    UI_HeatMapWidget view;
    open(view);
    eval(view, "setData('" + kSortData + "')");
    // A generic event is used because keyCode can be set on it as an ordinary property. The
    // handler runs during dispatchEvent, so the selection returned is already the new one.
    const QString key = "(function (code) { var e = document.createEvent('Events'); "
                        "e.initEvent('keydown', true, true); e.keyCode = code; "
                        "document.body.dispatchEvent(e); return selection.join(); })(%1)";
    // Code 40 is the down arrow, 39 right, 38 up and 37 left. With nothing selected, down takes
    // the first column.
    EXPECT_EQ(eval(view, key.arg(40)).toString(), "1,0,0,0");
    // The host puts the selected cluster's cells into selection 0.
    EXPECT_EQ(WQM_DataManager::instance()->getSelection(0)->points.size(), 4u);
    EXPECT_EQ(eval(view, key.arg(39)).toString(), "0,1,0,0");
    // Up jumps to the last column, and the right arrow after it stays there without wrapping
    // round. With two columns selected, the left arrow changes nothing.
    EXPECT_EQ(eval(view, key.arg(38)).toString(), "0,0,0,1");
    EXPECT_EQ(eval(view, key.arg(39)).toString(), "0,0,0,1");
    eval(view, "selection = [1, 1, 0, 0];");
    EXPECT_EQ(eval(view, key.arg(37)).toString(), "1,1,0,0");
}

TEST_F(UI_HeatMapWidgetTest, ControlsActOnUpdateAndASetWithoutMarkersUsesAll)
{
    // The view is neither shown nor loaded here. The slots are called directly, and the spies see
    // what would be sent to a page.
    UI_HeatMapWidget view;
    QSignalSpy data(&view, &UI_HeatMapWidget::qt_setData);
    QSignalSpy markers(&view, &UI_HeatMapWidget::qt_setMarkerSelection);
    QSignalSpy resize(&view, &UI_HeatMapWidget::qt_resize);
    view.updateHeatView();
    EXPECT_EQ(data.count(), 0);

    view.maxMarkersChanged("");
    // An empty limit reads as 0, and text that is no number gives a threshold of 0. The later
    // update shows that a limit of 0 lets all four markers through.
    EXPECT_EQ(view.markerLimit(), 0);
    view.thresholdChanged("abc");
    EXPECT_EQ(view.threshold(), 0.0f);
    view.thresholdChanged("1.5");
    EXPECT_EQ(view.threshold(), 1.5f);
    view.maxMarkersChanged("2");
    view.js_selectData(kClusters);
    ASSERT_EQ(data.count(), 1);
    // A limit of 2 yields two flags. The extra parentheses are needed because the macro would
    // otherwise split its arguments at the comma inside the braces.
    EXPECT_EQ(markers.last().at(0).value<QList<int>>(), (QList<int>{1, 1}));
    view.maxMarkersChanged("");
    view.updateHeatView();
    EXPECT_EQ(resize.count(), 1);
    EXPECT_EQ(markers.last().at(0).value<QList<int>>().size(), 4);

    WQM_DerivedDataClusters* bare =
        WQM_DataManager::instance()->getDerivedDataClusters("No markers", true);
    bare->setClusters({{PointRef{0, 0}}}, nullptr, {}, nullptr);
    // A set without a marker list forces the chooser to AllMarkers and locks it. Going back to the
    // first set unlocks the chooser but does not restore the earlier choice.
    view.js_selectData("No markers");
    EXPECT_EQ(view.markerSetChooser()->currentIndex(), UI_HeatMapWidget::AllMarkers);
    EXPECT_FALSE(view.markerSetChooser()->isEnabled());
    EXPECT_TRUE(view.usesAllMarkers());
    EXPECT_TRUE(markers.last().at(0).value<QList<int>>().isEmpty());
    view.js_selectData(kClusters);
    EXPECT_TRUE(view.markerSetChooser()->isEnabled());
    EXPECT_EQ(view.markerSetChooser()->currentIndex(), UI_HeatMapWidget::AllMarkers);
}

TEST_F(UI_HeatMapWidgetTest, ExportsWriteIntoTheChosenFolderWithCleanNames)
{
    UI_HeatMapWidget view;
    open(view);
    clusters->setClusterName(0, "A");
    clusters->setClusterName(1, "../B");
    clusters->setClusterName(2, "C:\\x");
    QTemporaryDir dir;
    ScriptedPrompter prompter;

    prompter.answerText(dir.filePath("out.csv"));
    chooseMenuEntry(view, "Save Cell Origins as CSV ...");
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_EQ(prompter.asked()[0].filter, "Table Files (*.csv)");
    QStringList written = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // The cluster name is appended to the chosen base name after its path characters are dropped:
    // "../B" becomes "B" and "C:\x" becomes "Cx". No file can therefore land outside the chosen
    // folder.
    EXPECT_EQ(written, (QStringList{"outA.csv", "outB.csv", "outCx.csv"}));
    QFile origin(dir.filePath("outA.csv"));
    ASSERT_TRUE(origin.open(QIODevice::ReadOnly));
    EXPECT_TRUE(origin.readAll().startsWith("Idx, Filename"));

    // The answer has no suffix, so the ".svg" in the name opened below must have been added by the
    // export.
    prompter.answerText(dir.filePath("picture"));
    eval(view, "saveSVG()");
    QFile svg(dir.filePath("picture.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray markup = svg.readAll();
    EXPECT_TRUE(markup.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_TRUE(markup.contains("<style type=\"text/css\">"));

    prompter.answerText(dir.filePath("table.csv"));
    chooseMenuEntry(view, "Save Heatmap as CSV ...");
    QFile table(dir.filePath("table.csv"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EXPECT_TRUE(table.readAll().startsWith("Subset,"));

    // A second folder keeps these three files apart from the earlier exports, whose number is
    // checked at the end.
    QTemporaryDir clustersDir;
    prompter.answerText(clustersDir.filePath("cells.fcs"));
    chooseMenuEntry(view, "Save Clusters as ...");
    EXPECT_EQ(prompter.asked().back().filter, "CSV Files (*.csv);;Cytometry Files (*.fcs)");
    EXPECT_FALSE(prompter.asked().back().filter.contains(".bin"));
    const QStringList fcs = QDir(clustersDir.path()).entryList(QDir::Files);
    EXPECT_EQ(fcs.size(), 3);
    for (const QString& name : fcs)
        EXPECT_TRUE(name.endsWith(".fcs")) << name.toStdString();
    EXPECT_EQ(settingsInstance()->value("dataExportDefaultFilePath").toString(),
              QDir(clustersDir.path()).absolutePath());

    // A cancelled dialog writes nothing.
    prompter.answerCancel();
    view.js_saveStatistics();
    // The five files are the three origin tables, picture.svg and table.csv.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 5);
}
