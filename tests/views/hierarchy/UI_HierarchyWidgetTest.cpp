/*
 * Tests the hierarchy widget and its two pages, the sunburst and the icicle. The fixture builds an
 * exploration with an "Overview" root and three clusters below it, then open() loads the page; the
 * sunburst picks the announced exploration itself, while icicle tests have to choose it. Events
 * and script go in through eval() and dispatch(), and effects are read from the page, from
 * signals, from the selections or from the recorded host calls. Two further tests load the same
 * pages in a plain web view without a host and let them draw on their own.
 */
#include "views/hierarchy/UI_HierarchyWidget.h"
#include "views/web/WebPage.h"

#include "DerivedDataFixture.h"
#include "RecordingUiInterface.h"
#include "ScriptedPrompter.h"
#include "WebViewTestSupport.h"
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/derived/WQM_DerivedDataExploration.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/settings/DefaultMarkerStates.h"
#include "data/settings/UI_Settings.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWebPage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kClusters = "Overview - level0";
// Names as they may come from data: quotes, a backslash, a line break, a script end tag.
const std::string kAwkwardCluster = "T \"helper\" \\ cells\nline </script>";

// A point-by-point picture of one colour per quadrant, so the thumbnails are not blank.
std::vector<unsigned char> thumbnail(unsigned side)
{
    // Three bytes per pixel, stored row by row, so pixel (x, y) starts at (y * side + x) * 3. For
    // side 192, pixel (1, 1) starts at byte 579.
    std::vector<unsigned char> rgb(size_t(side) * side * 3);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            unsigned char* p = &rgb[(size_t(y) * side + x) * 3];
            // Red depends on the left or right half and green on the upper or lower half, which
            // gives four colours in all. Blue stays constant.
            p[0] = x < side / 2 ? 230 : 40;
            p[1] = y < side / 2 ? 80 : 200;
            p[2] = 120;
        }
    return rgb;
}

class UI_HierarchyWidgetTest : public derivedfixture::DataManagerTest
{
protected:
    void SetUp() override
    {
        derivedfixture::Matrix values;
        for (int row = 0; row < 12; ++row)
            values.push_back(
                {float(row % 4), float(row / 4), float(row % 3) * 2.0f, row < 4 ? 5.0f : 0.5f});
        WQM_DataManager* manager = derivedfixture::loadFiles({{"cells", values}});
        // Quotes in a marker name check the escaping on its way into the page; two tests below
        // expect this name back unchanged.
        manager->mergedHeader->dimensions()[0].longName = "CD\"3\"";
        manager->callback = &ui;
        // The default marker states are a shared object that outlives the test, so the old value
        // is kept and TearDown puts it back.
        savedMarkers = defaultMarkerStates()->markerStates;
        // Marker 2 is switched off. Each cluster therefore draws three marker cells, and the first
        // cell of a cluster need not be the first entry of its marker order.
        defaultMarkerStates()->markerStates = {true, true, false, true};

        clusters = manager->getDerivedDataClusters(QString::fromStdString(kClusters), true);
        std::vector<std::vector<PointRef>> members(3);
        for (int row = 0; row < 12; ++row)
            members[size_t(row / 4)].push_back(PointRef{0, uint64_t(row)});
        clusters->setClusters(members, nullptr, {}, nullptr);
        clusters->markerList = {0, 1, 2, 3};
        // The names are set before the clusters are added to the exploration, since the child
        // nodes are looked up by these names throughout the tests.
        clusters->setClusterNameColorAndId(0, kAwkwardCluster, "#E41A1C", 0);
        clusters->setClusterNameColorAndId(1, "NK cells", "#377EB8", 0);
        // A leaf: a cluster without a map of its own.
        clusters->setClusterNameColorAndId(2, "B cells", "#4DAF4A", 7);

        exploration = manager->getDerivedDataExploration("Demo", true);
        // Three sizes of the same picture for one node, matching the three thumbnail images the
        // page holds for each node.
        std::vector<unsigned char> large = thumbnail(768), medium = thumbnail(384),
                                   small = thumbnail(192);
        exploration->addNode("Overview", {&large, &medium, &small}, "", false);
        // The parent is found by name, so "Overview" has to be added first. Afterwards the nodes
        // are Overview at 0 and the clusters at 1 to 3, which makes "NK cells" number 2.
        exploration->addClustersAsChildren(kClusters, "Overview", false);
        settingsInstance()->remove("exportDefaultFilePath");
    }

    void TearDown() override
    {
        // Pool tasks are waited for first, because they might still use the marker states and the
        // data that the next lines restore and take down.
        QThreadPool::globalInstance()->waitForDone();
        defaultMarkerStates()->markerStates = savedMarkers;
        settingsInstance()->remove("exportDefaultFilePath");
        DataManagerTest::TearDown();
    }

    // The view with its page loaded and, for the sunburst page (which chooses every announced
    // exploration inside the host), the hierarchy drawn.
    void open(UI_HierarchyWidget& view)
    {
        view.resize(900, 800);
        view.show();
        const QString folder = view.mode() == UI_HierarchyWidget::Icicle ? "qrc:/hierarchy_icicle/"
                                                                         : "qrc:/hierarchy/";
        ASSERT_TRUE(webtest::waitForPage(view.webView(), folder));
        // Scripts in the tests call layout() directly, so the page's own code has to be in place
        // and not just its markup.
        ASSERT_TRUE(webtest::waitFor(view.webView(), "typeof layout === 'function'"));
        // The icicle page waits for a choice in its chooser, so waiting for its data here would
        // run into the time limit.
        if (view.mode() != UI_HierarchyWidget::Icicle) {
            ASSERT_TRUE(webtest::waitFor(view.webView(), "data !== null"));
        }
    }

    QVariant eval(UI_HierarchyWidget& view, const QString& script)
    {
        return webtest::eval(view.webView(), script);
    }

    // A click (or another mouse event) with modifiers on the first element the selector finds
    // among those whose datum satisfies `filter` (a script expression over d).
    void dispatch(UI_HierarchyWidget& view, const QString& type, const QString& selector,
                  const QString& filter, bool ctrl = false, bool alt = false, bool shift = false)
    {
        // The script takes the modifiers in the order Ctrl, Alt, Shift, Meta, with Meta fixed to
        // false. Swapping two of them would still run but test a different gesture. One arg() call
        // fills all seven places in a single pass, so filter text is never scanned for
        // placeholders.
        const QString script =
            QStringLiteral(
                "(function () { var el = d3.selectAll('%1').filter(function (d) { return %2; })"
                ".node(); if (!el) return false; var e = document.createEvent('MouseEvents');"
                "e.initMouseEvent('%3', true, true, window, 1, 20, 20, 20, 20, %4, %5, %6, "
                "false, %7, null); el.dispatchEvent(e); return true; })()")
                .arg(selector, filter, type, ctrl ? "true" : "false", alt ? "true" : "false",
                     shift ? "true" : "false", type == "contextmenu" ? "2" : "0");
        // Fails when no element matched. The assertion leaves only this helper, so the calling
        // test continues after it.
        ASSERT_TRUE(eval(view, script).toBool())
            << selector.toStdString() << " " << filter.toStdString();
    }

    size_t nodeCount() const { return exploration->nodes().size(); }

    webtest::PageLogCollector log;
    // The data manager keeps a pointer to this recorder. As a member of the fixture it outlives
    // both the test body and TearDown.
    RecordingUiInterface ui;
    WQM_DerivedDataClusters* clusters = nullptr;
    WQM_DerivedDataExploration* exploration = nullptr;
    std::vector<bool> savedMarkers;
};

// Turns a cluster name into a script condition for dispatch(), escaped for a single-quoted string.
// Double quotes may stay as they are.
QString clusterFilter(const std::string& name)
{
    QString escaped = QString::fromStdString(name);
    // Backslashes have to be doubled first. Done last, the step would also double the ones just
    // added, so a line break turned into \n would reach the script as a backslash followed by the
    // letter n.
    escaped.replace("\\", "\\\\").replace("'", "\\'").replace("\n", "\\n");
    return "d.data.name === '" + escaped + "'";
}

} // namespace

TEST_F(UI_HierarchyWidgetTest, TheModeChoosesThePageAndTheDemoLayout)
{
    // The log belongs to the fixture and spans all three passes, so an error from one mode also
    // shows in the checks of the modes after it.
    for (int mode : {UI_HierarchyWidget::Sunburst, UI_HierarchyWidget::Icicle,
                     UI_HierarchyWidget::SunburstDemo}) {
        SCOPED_TRACE(mode);
        UI_HierarchyWidget view(mode);
        open(view);
        ASSERT_TRUE(webtest::waitFor(view.webView(), "availableData.length === 1"));
        // What every completed load sends.
        QSignalSpy demo(&view, &UI_HierarchyWidget::qt_setDemoMode);
        QSignalSpy names(&view, &UI_HierarchyWidget::qt_addAvailableData);
        // The page has loaded before the spies exist, so the slot is called once more to let them
        // see what a finished load sends.
        view.webViewFinishedLoading(true);
        // Only SunburstDemo sends the demo signal. The plain sunburst still runs in demo mode, as
        // checked further down, so that signal cannot be what switches it on.
        EXPECT_EQ(demo.count(), mode == UI_HierarchyWidget::SunburstDemo ? 1 : 0);
        ASSERT_EQ(names.count(), 1);
        EXPECT_EQ(names.at(0).at(0).toString(), "Demo");
        EXPECT_TRUE(view.styleBlock().startsWith("<style type=\"text/css\">"));
        EXPECT_TRUE(
            view.styleBlock().contains(mode == UI_HierarchyWidget::Icicle ? "icicle" : "sunburst"));
        if (mode == UI_HierarchyWidget::Icicle) {
            EXPECT_EQ(eval(view, "d3.select('#dataChooser option').text() + '|' + "
                                 "d3.select('#variationSwitch .mdl-switch__label').text() + '|'"
                                 " + variationActive")
                          .toString(),
                      "HSNE Exploration|Variaton|true");
            EXPECT_EQ(webtest::count(view.webView(), "#screenshotButton"), 0);
        } else {
            // Inside the host the sunburst page always runs in demo mode; the demo layout hides
            // the chooser and colours by expression.
            EXPECT_EQ(eval(view, "demoMode").toBool(), true);
            EXPECT_EQ(eval(view, "d3.select('#dataChooser').style('display') + ' ' + "
                                 "variationActive")
                          .toString(),
                      mode == UI_HierarchyWidget::SunburstDemo ? "none false" : "block true");
            EXPECT_EQ(eval(view, "d3.select('#dataChooser option').text()").toString(),
                      "Exploration");
        }
        EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
    }
}

TEST_F(UI_HierarchyWidgetTest, TheSunburstDrawsOneSegmentBarAndRingPerNode)
{
    UI_HierarchyWidget view(UI_HierarchyWidget::SunburstDemo);
    open(view);
    EXPECT_EQ(view.shownExploration(), exploration);
    // The root and its three clusters make four nodes, and the twelve images below are three sizes
    // for each of them.
    ASSERT_EQ(nodeCount(), 4u);
    EXPECT_EQ(webtest::count(view.webView(), "path.segment"), 4);
    EXPECT_EQ(webtest::count(view.webView(), "path.colorBar"), 4);
    EXPECT_EQ(webtest::count(view.webView(), "path.ringOutline"), 4);
    EXPECT_EQ(webtest::count(view.webView(), "image.thumbnail"), 12);
    // Three active markers of four: three cells per cluster, none on the root.
    EXPECT_EQ(webtest::count(view.webView(), "path.markerCell"), 9);
    // The leaf cluster has no thumbnails and so no segment, only its bars.
    EXPECT_EQ(eval(view, "(function () { var el = d3.selectAll('path.segment').filter("
                         "function (d) { return d.data.name === 'B cells'; }).node();"
                         "var b = el.getBBox(); return b.width * b.height; })()")
                  .toDouble(),
              0.0);
    // The image elements exist for the leaf too, which is why they count towards the twelve. They
    // are only hidden.
    EXPECT_EQ(eval(view, "d3.selectAll('g.node').filter(function (d) { return d.data.name === "
                         "'B cells'; }).selectAll('image.thumbnail').style('display')")
                  .toString(),
              "none");
    EXPECT_EQ(eval(view, "d3.select('#legendActivePalette').attr('fill')").toString(),
              "url(#Greys)");
    // The names arrive before the hierarchy and reach the page intact.
    EXPECT_EQ(eval(view, "markerNames.join('|')").toString(), "CD\"3\"|g1|g2|g3");
    // The flags mirror the marker states set in SetUp, with 0 for marker 2.
    EXPECT_EQ(eval(view, "markerFlags.join('')").toString(), "1101");
    EXPECT_EQ(eval(view, "hierarchyRoot.children[0].data.name").toString().toStdString(),
              kAwkwardCluster);
    EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();

    // The page is not blank: the thumbnail's colours show.
    const QImage frame = view.webView()->grab().toImage();
    // Every fourth pixel in both directions is sampled and the distinct colours are counted. A
    // blank page would give a single colour, and the limit of 20 is low enough not to depend on
    // exact rendering.
    QSet<QRgb> colours;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4)
            colours.insert(frame.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}

TEST_F(UI_HierarchyWidgetTest, ClicksRaiseMapsAndSelectClusters)
{
    UI_HierarchyWidget view(UI_HierarchyWidget::SunburstDemo);
    // Created before the page loads, so the counts below also prove that loading raises no map.
    QSignalSpy raised(&view, &UI_HierarchyWidget::raiseView);
    open(view);
    const QString awkward = clusterFilter(kAwkwardCluster);

    dispatch(view, "click", "g.node", awkward);
    ASSERT_EQ(raised.count(), 1);
    EXPECT_EQ(raised.at(0).at(0).toString().toStdString(), kAwkwardCluster);
    // A marker of -1 means that the click named none, in contrast to the marker cells below.
    EXPECT_EQ(raised.at(0).at(1).toInt(), -1);

    // A plain click on a marker cell shows the parent map coloured by that marker.
    dispatch(view, "click", "path.markerCell", "d.node.data.name === 'NK cells'");
    ASSERT_EQ(raised.count(), 2);
    EXPECT_EQ(raised.at(1).at(0).toString(), "Overview");
    const int marker = raised.at(1).at(1).toInt();
    const auto& nk = exploration->nodes()[size_t(exploration->nodeIndex("NK cells"))];
    // The event goes to the first cell drawn for the cluster. Marker 2 is inactive and has no
    // cell, so when it leads the order the first cell belongs to the entry after it.
    EXPECT_EQ(uint64_t(marker),
              nk.markerOrder.at(0) == 2 ? nk.markerOrder.at(1) : nk.markerOrder.at(0));
    // Ctrl in demo mode raises the map titled "tSNE Analysis".
    dispatch(view, "click", "path.markerCell", "d.node.data.name === 'NK cells'", true);
    EXPECT_EQ(raised.at(2).at(0).toString(), "tSNE Analysis");

    // The colour bar puts the cluster's cells into selection 0, with Alt into selection 1.
    WQM_DerivedDataPoints* first = WQM_DataManager::instance()->getSelection(0);
    WQM_DerivedDataPoints* second = WQM_DataManager::instance()->getSelection(1);
    // The two flags are Ctrl and Alt, so this is a click with Alt alone.
    dispatch(view, "click", "path.colorBar", "d.data.name === 'NK cells'", false, true);
    EXPECT_EQ(second->points, clusters->members[1]);
    EXPECT_TRUE(first->points.empty());
    EXPECT_EQ(second->origin, &view);
    // The host must hear about the changed selection, and this must be the last call made.
    EXPECT_EQ(ui.calls.back(), UiCall(UiOp::DataRefreshed, second));
    dispatch(view, "click", "path.colorBar", awkward);
    // The plain click fills selection 0 and leaves selection 1 with the cells it got before.
    EXPECT_EQ(first->points, clusters->members[0]);
    EXPECT_EQ(second->points, clusters->members[1]);
}

TEST_F(UI_HierarchyWidgetTest, RequestsWhileTheWaitCursorShowsAreDropped)
{
    UI_HierarchyWidget view(UI_HierarchyWidget::SunburstDemo);
    QSignalSpy raised(&view, &UI_HierarchyWidget::raiseView);
    open(view);
    WQM_DerivedDataPoints* first = WQM_DataManager::instance()->getSelection(0);
    // Loading has already caused host calls, so the number so far is the baseline for "nothing
    // happened".
    const size_t calls = ui.calls.size();

    // The override cursor is a stack in the application, so each set needs its restore. A failed
    // dispatch in between returns only from the helper, and the restore still runs.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    dispatch(view, "click", "g.node", "d.data.name === 'NK cells'");
    dispatch(view, "click", "path.colorBar", "d.data.name === 'NK cells'");
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(raised.count(), 0);
    EXPECT_TRUE(first->points.empty());
    EXPECT_EQ(ui.calls.size(), calls);

    // The same two clicks work once the cursor is gone, so it was the cursor that stopped them. A
    // count of exactly one also shows that the earlier clicks were dropped and not queued.
    dispatch(view, "click", "g.node", "d.data.name === 'NK cells'");
    dispatch(view, "click", "path.colorBar", "d.data.name === 'NK cells'");
    EXPECT_EQ(raised.count(), 1);
    EXPECT_EQ(first->points, clusters->members[1]);
}

TEST_F(UI_HierarchyWidgetTest, SelectionsOrClustersThatDoNotExistAreIgnored)
{
    UI_HierarchyWidget view(UI_HierarchyWidget::Sunburst);
    const size_t calls = ui.calls.size();
    // The first argument is the selection and the last one the cluster. The calls try selection 2,
    // selection -1, cluster 3 where only 0 to 2 exist, and finally an unknown cluster set.
    view.js_selectCluster(2, QString::fromStdString(kClusters), 0);
    view.js_selectCluster(-1, QString::fromStdString(kClusters), 0);
    view.js_selectCluster(1, QString::fromStdString(kClusters), 3);
    view.js_selectCluster(0, "no such clusters", 0);
    EXPECT_TRUE(WQM_DataManager::instance()->getSelection(0)->points.empty());
    EXPECT_TRUE(WQM_DataManager::instance()->getSelection(1)->points.empty());
    EXPECT_EQ(ui.calls.size(), calls);
    // Looking up the unknown name must not create an empty cluster set as a side effect, so the
    // list still has one entry.
    EXPECT_EQ(WQM_DataManager::instance()->listDerivedDataClusters().size(), 1u);
}

TEST_F(UI_HierarchyWidgetTest, RefreshesAnnounceEveryHierarchyAndTheShownOneGetsItsData)
{
    UI_HierarchyWidget view(UI_HierarchyWidget::Sunburst);
    open(view);
    // The spies start after loading, so the counts cover only the refreshes made below.
    QSignalSpy names(&view, &UI_HierarchyWidget::qt_addAvailableData);
    QSignalSpy data(&view, &UI_HierarchyWidget::qt_setData);
    WQM_DerivedDataExploration* other =
        WQM_DataManager::instance()->getDerivedDataExploration("Other", true);
    other->addNode("Root of other", {}, "", false);

    view.dataRefreshed(exploration);
    view.dataRefreshed(exploration);
    // A refresh can carry any data object. The manager and a cluster set are no hierarchies, so
    // the four calls lead to two announcements and two transfers.
    view.dataRefreshed(WQM_DataManager::instance());
    view.dataRefreshed(clusters);
    EXPECT_EQ(names.count(), 2);
    EXPECT_EQ(data.count(), 2);
    // The page keeps a name once.
    EXPECT_EQ(eval(view, "availableData.join('|')").toString(), "Demo");

    // Every later announced hierarchy replaces the shown one in demo mode.
    view.dataRefreshed(other);
    EXPECT_EQ(eval(view, "availableData.join('|')").toString(), "Demo|Other");
    // The page chooses the new hierarchy by itself and reports that back, which is how the
    // widget's shown exploration changes without a call from the test.
    EXPECT_EQ(view.shownExploration(), other);
    EXPECT_EQ(eval(view, "data.name").toString(), "Root of other");
}

// Held, the page is not redrawn for every change of the shown hierarchy; the release sends the
// last state once, and nothing when nothing changed meanwhile.
TEST_F(UI_HierarchyWidgetTest, HeldUpdatesReachThePageOnceWhenReleased)
{
    UI_HierarchyWidget view(UI_HierarchyWidget::Sunburst);
    open(view);
    QSignalSpy data(&view, &UI_HierarchyWidget::qt_setData);
    view.holdPageUpdates(true);
    // Released with nothing pending, so not even the current state is sent.
    view.holdPageUpdates(false);
    EXPECT_EQ(data.count(), 0);

    view.holdPageUpdates(true);
    view.dataRefreshed(exploration);
    // Added between two held refreshes. Text kept from the first one would lack this child, so the
    // check for its name proves that the latest state is sent.
    exploration->addNode("Late child", {}, "Overview", false);
    view.dataRefreshed(exploration);
    EXPECT_EQ(data.count(), 0);
    view.holdPageUpdates(false);
    ASSERT_EQ(data.count(), 1);
    EXPECT_TRUE(data.front().front().toString().contains("Late child"));

    // After the release, refreshes go straight through again; nothing of the hold remains.
    view.dataRefreshed(exploration);
    EXPECT_EQ(data.count(), 2);
}

TEST_F(UI_HierarchyWidgetTest, TheMarkerSelectionIsSentOnlyWhenThereAreMarkerStates)
{
    // Emptied before the view exists. TearDown restores the saved states, so other tests do not
    // notice.
    defaultMarkerStates()->markerStates.clear();
    UI_HierarchyWidget view(UI_HierarchyWidget::Icicle);
    open(view);
    QSignalSpy selection(&view, &UI_HierarchyWidget::qt_setMarkerSelection);
    QSignalSpy markerNames(&view, &UI_HierarchyWidget::qt_setMarkerNames);
    // The icicle page has chosen nothing so far, so this call is what makes the widget send its
    // data with the spies already listening.
    view.js_selectData("Demo");
    EXPECT_EQ(selection.count(), 0);
    ASSERT_EQ(markerNames.count(), 1);
    // The names travel as JSON text, in which the quotes of CD"3" carry a backslash.
    EXPECT_EQ(markerNames.at(0).at(0).toString(),
              "{\"names\": [\"CD\\\"3\\\"\", \"g1\", \"g2\", \"g3\"]}");
}

TEST_F(UI_HierarchyWidgetTest, TheIcicleDrawsOneRectanglePerNodeAndDrillsIntoClusters)
{
    UI_HierarchyWidget view(UI_HierarchyWidget::Icicle);
    // Holds the arguments of one drill request with their own types, so the exploration can be
    // compared as a pointer.
    struct Drill
    {
        WQM_DerivedDataExploration* exploration;
        QString name, clusterName;
        int clusterId;
        QString parentName;
        int activeMarker;
    };
    std::vector<Drill> drilled;
    QObject::connect(&view, &UI_HierarchyWidget::drillIntoCluster,
                     [&](WQM_DerivedDataExploration* e, QString name, QString clusterName, int id,
                         QString parent, int marker) {
                         drilled.push_back({e, name, clusterName, id, parent, marker});
                     });
    QSignalSpy raised(&view, &UI_HierarchyWidget::raiseView);
    open(view);
    // Setting the value by script triggers no handler, so onchange is called directly.
    eval(view, "var chooser = document.getElementById('dataChooser'); chooser.value = 'Demo';"
               "chooser.onchange();");
    ASSERT_TRUE(webtest::waitFor(view.webView(), "data !== null"));
    EXPECT_EQ(webtest::count(view.webView(), "rect.segment"), 4);
    EXPECT_EQ(webtest::count(view.webView(), "rect.colorBar"), 4);
    // Three active markers for each of the three clusters; the root has no marker cells.
    EXPECT_EQ(webtest::count(view.webView(), "rect.markerCell"), 9);
    // The colour is built in the page from the hue of node 2, "NK cells", with fixed saturation
    // and value. Both sides pass through d3, so they are written in the same format.
    EXPECT_EQ(eval(view, "d3.selectAll('rect.colorBar').filter(function (d) { return "
                         "d.data.name === 'NK cells'; }).attr('fill')")
                  .toString(),
              eval(view, "d3.hsv(" + QString::number(exploration->nodes()[2].hue) +
                             ", 0.5, 1.0).toString()")
                  .toString());

    // A plain click on a map raises it and zooms to it.
    dispatch(view, "click", "g.node", "d.data.name === 'NK cells'");
    ASSERT_EQ(raised.count(), 1);
    EXPECT_EQ(raised.at(0).at(0).toString(), "NK cells");
    EXPECT_EQ(eval(view, "viewRootName").toString(), "NK cells");
    // Stops the running zoom transition and draws the end state at once, so the following steps do
    // not depend on timing.
    eval(view, "svg.interrupt('zoom'); layout();");

    // The context menu of a cluster without a map of its own offers the drill.
    eval(view, "viewRootName = ''; layout();");
    dispatch(view, "contextmenu", "g.node", "d.data.name === 'NK cells'");
    ASSERT_EQ(webtest::count(view.webView(), ".d3-context-menu li"), 3);
    EXPECT_EQ(eval(view, "d3.select('.d3-context-menu li').text()").toString(),
              "Zoom into Cluster");
    // The selector returns the first list item, whose text has just been checked, so the click
    // lands on the drill entry.
    eval(view, "var e = document.createEvent('MouseEvents'); e.initEvent('click', true, true);"
               "document.querySelector('.d3-context-menu li').dispatchEvent(e);");
    ASSERT_EQ(drilled.size(), 1u);
    EXPECT_EQ(drilled[0].exploration, exploration);
    EXPECT_EQ(drilled[0].name, "NK cells");
    EXPECT_EQ(drilled[0].clusterName.toStdString(), kClusters);
    // The id is the position inside the cluster set, whereas the same cluster is node 2 in the
    // exploration, because the root is counted there.
    EXPECT_EQ(drilled[0].clusterId, 1);
    EXPECT_EQ(drilled[0].parentName, "Overview");
    // The marker passed along is the one the page found as the node's maximum, so it is read from
    // the page and not fixed here.
    EXPECT_EQ(drilled[0].activeMarker, eval(view, "findNode('NK cells').maxIdx").toInt());
    EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
}

TEST_F(UI_HierarchyWidgetTest, ZoomingToAChildHidesTheSizeSwitchAndTheFirstCrumbLeadsBack)
{
    UI_HierarchyWidget view(UI_HierarchyWidget::Sunburst);
    open(view);
    const QString sizeSwitch = "d3.select('#uniformSizeSwitch').style('display')";
    // Only Shift is set. On the sunburst this zooms, while a plain click raises the map.
    dispatch(view, "click", "g.node", "d.data.name === 'NK cells'", false, false, true);
    EXPECT_EQ(eval(view, "viewRootName").toString(), "NK cells");
    EXPECT_EQ(eval(view, sizeSwitch).toString(), "none");
    // The crumbs show the path from the root to the current view: Overview and NK cells. Back at
    // the root only one is left.
    EXPECT_EQ(webtest::count(view.webView(), "g.crumb"), 2);
    eval(view, "svg.interrupt('zoom'); layout();");

    dispatch(view, "click", "g.crumb", "d.data.name === 'Overview'");
    EXPECT_EQ(eval(view, "viewRootName").toString(), "Overview");
    EXPECT_NE(eval(view, sizeSwitch).toString(), "none");
    EXPECT_EQ(webtest::count(view.webView(), "g.crumb"), 1);
}

TEST_F(UI_HierarchyWidgetTest, AZoomedNodeSitsCentredWithItsThumbnailAndNoBarsInTheMiddle)
{
    std::vector<unsigned char> large = thumbnail(768), medium = thumbnail(384),
                               small = thumbnail(192);
    // The images and children are added before the view is created, so the first data the page
    // receives already contains them. Without thumbnails the node would have no picture to centre.
    exploration->setNodeImages("NK cells", {&large, &medium, &small});
    exploration->addNode("NK a", {&large, &medium, &small}, "NK cells", false);
    exploration->addNode("NK b", {&large, &medium, &small}, "NK cells", false);
    UI_HierarchyWidget view(UI_HierarchyWidget::Sunburst);
    open(view);
    const QString nk = "d.data.name === 'NK cells'";
    dispatch(view, "click", "g.node", nk, false, false, true);
    eval(view, "svg.interrupt('zoom'); layout();");
    ASSERT_EQ(eval(view, "viewRootName").toString(), "NK cells");

    // Its thumbnail square is centred on the sunburst, as the root's is before a zoom.
    const QString circle = "(function () { var c = incircle(findNode('%1')); return c ? "
                           "[Math.round(c.x), Math.round(c.y), Math.round(100 * c.r / radius)]"
                           ".join(',') : 'none'; })()";
    // The numbers are the centre's x and y and the radius in percent of the sunburst's radius. The
    // circle sits at the origin and takes up 90 percent. Rounding hides small floating-point
    // differences.
    EXPECT_EQ(eval(view, circle.arg("NK cells")).toString(), "0,0,90");
    // Neither it nor the root above it draws a bar or a marker cell in the middle.
    const QString barsOf = "d3.selectAll('path.colorBar').filter(function (d) { return %1; })"
                           ".attr('d')";
    // "M0,0Z" is a path without extent, so the element stays in the page but draws nothing.
    EXPECT_EQ(eval(view, barsOf.arg(nk)).toString(), "M0,0Z");
    EXPECT_EQ(eval(view, barsOf.arg("d === hierarchyRoot")).toString(), "M0,0Z");
    EXPECT_EQ(eval(view, "d3.selectAll('path.markerCell').filter(function (c) { return "
                         "c.node.data.name === 'NK cells'; }).size()")
                  .toInt(),
              0);
    // The clusters beside it, outside the zoomed part, leave no stray lines at the centre.
    EXPECT_EQ(eval(view, barsOf.arg("d.data.name === 'B cells'")).toString(), "M0,0Z");
    EXPECT_EQ(eval(view, "d3.selectAll('path.markerCell').filter(function (c) { return "
                         "c.node.data.name === 'B cells'; }).size()")
                  .toInt(),
              0);
    // Its children keep their bars and their thumbnails around it.
    EXPECT_NE(eval(view, barsOf.arg("d.data.name === 'NK a'")).toString(), "M0,0Z");
    EXPECT_NE(eval(view, circle.arg("NK a")).toString(), "none");
    // Only the leading "0,0," is compared, which tests the position whatever the radius is. A
    // result of "none" would pass as well, so the line before rules it out.
    EXPECT_NE(eval(view, circle.arg("NK a")).toString().left(4), "0,0,");

    // Back at the root, NK cells has its bars again and its thumbnail in its segment.
    dispatch(view, "click", "g.crumb", "d.data.name === 'Overview'");
    eval(view, "svg.interrupt('zoom'); layout();");
    EXPECT_NE(eval(view, barsOf.arg(nk)).toString(), "M0,0Z");
    // Away from the origin again, so the zoom left no lasting change in the layout.
    EXPECT_NE(eval(view, circle.arg("NK cells")).toString().left(4), "0,0,");
    EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
}

TEST_F(UI_HierarchyWidgetTest, TheScriptExportLoadsBackAsTheSameHierarchy)
{
    UI_HierarchyWidget view(UI_HierarchyWidget::Sunburst);
    open(view);
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    const QString path = dir.filePath("Demo.js");
    prompter.answerText(path);
    eval(view, "saveJSON()");
    ASSERT_EQ(prompter.asked().size(), 1u);
    // The dialog proposes a file named after the shown exploration.
    EXPECT_TRUE(prompter.asked()[0].directory.endsWith("Demo.js"));
    EXPECT_EQ(prompter.asked()[0].filter, "JSON Files (*.js)");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(script.startsWith("var data = \""));
    EXPECT_TRUE(script.endsWith("\";"));
    // The awkward cluster name contains this tag. Left as it is, it would end a script element
    // into which the file is pasted.
    EXPECT_FALSE(script.contains("</script>"));
    // A JavaScript string literal may not run over a line end, so the whole text has to sit on one
    // line.
    EXPECT_EQ(script.count('\n'), 0);

    QWebPage page;
    // The bare "data" at the end makes the variable's value the result of the evaluation. This
    // checks the file as real JavaScript, in a page that has nothing to do with the widget.
    const QString loaded = page.mainFrame()->evaluateJavaScript(script + " data").toString();
    // Only the layout's line breaks are lost in the export. The break inside the cluster name is
    // an escape sequence in the JSON and survives, as the parsed name below confirms.
    EXPECT_EQ(loaded, QString::fromStdString(exploration->getJson()).remove('\n'));
    EXPECT_EQ(page.mainFrame()
                  ->evaluateJavaScript("JSON.parse(data).children[0].name")
                  .toString()
                  .toStdString(),
              kAwkwardCluster);
}

TEST_F(UI_HierarchyWidgetTest, TheImageExportWritesTheCompletedSvg)
{
    UI_HierarchyWidget view(UI_HierarchyWidget::Sunburst);
    open(view);
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    const QString path = dir.filePath("hierarchy.svg");
    prompter.answerText(path);
    eval(view, "saveSVG()");
    ASSERT_EQ(prompter.asked().size(), 1u);
    EXPECT_TRUE(prompter.asked()[0].directory.endsWith("Demo.svg"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(svg.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                               "xmlns:xlink=\"http://www.w3.org/1999/xlink\""));
    // The style rules stand directly before the closing tag, so the picture keeps its look outside
    // the page.
    EXPECT_TRUE(svg.contains(view.styleBlock() + "</svg>"));
    EXPECT_EQ(svg.count("class=\"segment\""), 4);
    // Thumbnails are embedded as data, so the file needs no other files beside it.
    EXPECT_TRUE(svg.contains("xlink:href=\"data:image/png;base64,"));
}

namespace {

// Records the console of a page that runs without its host.
class ConsolePage : public QWebPage
{
public:
    QStringList messages;

protected:
    // Replaces the default handling and keeps the messages in order. Line number and source are
    // ignored.
    void javaScriptConsoleMessage(const QString& message, int, const QString&) override
    {
        messages.append(message);
    }
};

} // namespace

TEST(HierarchyPagesWithoutTheHost, DrawTheSampleHierarchyAndLogToTheConsole)
{
    for (const char* folder : {":/hierarchy/", ":/hierarchy_icicle/"}) {
        SCOPED_TRACE(folder);
        UI_HierarchyWidget host(0); // registers the pages
        QWebView view;
        auto* page = new ConsolePage;
        view.setPage(page);
        view.resize(900, 800);
        loadWebPage(&view, folder, "hierarchy.html");
        ASSERT_TRUE(webtest::waitForPage(&view, QStringLiteral("qrc") + folder));
        // Nothing sends data here, so this wait succeeds only when the page falls back to its own
        // sample.
        ASSERT_TRUE(webtest::waitFor(&view, "typeof data !== 'undefined' && data !== null"));
        // value(0) gives an empty string when no message came, so a silent page fails the
        // comparison without an index error.
        EXPECT_EQ(page->messages.value(0), "could not connect qt");
        EXPECT_EQ(webtest::eval(&view, "bridgeAvailable").toBool(), false);
        // The sunburst draws its segments as paths and the icicle as rectangles, while the sample
        // has six nodes in both.
        const QString segment = QString(folder) == ":/hierarchy/" ? "path.segment" : "rect.segment";
        EXPECT_EQ(webtest::count(&view, segment), 6);
        // A click makes no call into a host.
        webtest::eval(&view, "var e = document.createEvent('MouseEvents'); e.initEvent('click', "
                             "true, true); d3.selectAll('g.node').filter(function (d) { return "
                             "d.depth === 1; }).node().dispatchEvent(e);");
        // Still only the connection message. A call to a missing host object would have added a
        // script error.
        EXPECT_EQ(page->messages.size(), 1) << page->messages.join('\n').toStdString();
    }
}

// The colour range of the variation runs over each node's "variation", or over its "expression"
// when it has none.
TEST(HierarchyPagesWithoutTheHost, TheVariationRangeFallsBackToExpressionPerNode)
{
    for (const char* folder : {":/hierarchy/", ":/hierarchy_icicle/"}) {
        SCOPED_TRACE(folder);
        UI_HierarchyWidget host(0);
        QWebView view;
        view.setPage(new ConsolePage);
        view.resize(900, 800);
        loadWebPage(&view, folder, "hierarchy.html");
        ASSERT_TRUE(webtest::waitForPage(&view, QStringLiteral("qrc") + folder));
        // The test calls a single function with its own tree, so it waits for that function and
        // not for a drawn hierarchy.
        ASSERT_TRUE(webtest::waitFor(&view, "typeof computeMaxStatistics === 'function'"));
        // Empty flags leave no marker out. The root has no "variation", the first child has both
        // lists and the second an empty one, which covers the three cases.
        webtest::eval(&view, "markerFlags = []; var tree = {expression: [3.5, 1.0], children: "
                             "[{expression: [0.5, 2.0], variation: [0.25, 4.5]}, "
                             "{expression: [0.75], variation: []}]}; "
                             "computeMaxStatistics(tree);");
        // The root contributes 3.5 and 1.0, the first child 0.25 and 4.5, the second 0.75, so the
        // range is 0.25 to 4.5. The first child's expression of 0.5 and 2.0 plays no part in it.
        EXPECT_EQ(webtest::eval(&view, "variationRange.join(',')").toString(), "0.25,4.5");
        EXPECT_EQ(webtest::eval(&view, "expressionRange.join(',')").toString(), "0.5,3.5");
        // The index is taken from the list the node actually uses: the root's largest expression
        // is at 0, the first child's largest variation at 1.
        EXPECT_EQ(webtest::eval(&view, "tree.maxIdx").toInt(), 0);
        EXPECT_DOUBLE_EQ(webtest::eval(&view, "tree.maxVariation").toDouble(), 3.5);
        EXPECT_EQ(webtest::eval(&view, "tree.children[0].maxIdx").toInt(), 1);
        // An empty "variation" counts as none.
        EXPECT_DOUBLE_EQ(webtest::eval(&view, "tree.children[1].maxVariation").toDouble(), 0.75);
    }
}

TEST_F(UI_HierarchyWidgetTest, RingsSummariseCrowdedMarkersAndSizesFollowTheCellCounts)
{
    // Without marker states no flags are sent, so all 300 values of the crowded node count as
    // active.
    defaultMarkerStates()->markerStates.clear();
    UI_HierarchyWidget view(UI_HierarchyWidget::Sunburst);
    open(view);
    // "Crowded" has 300 values in a quarter turn: under 2 px a cell. "Plain" has no variation.
    QString crowdedValues, crowdedVariation, order;
    // Expression runs through 0 to 3 in steps of 0.5. The variation is 0.25 except for one peak of
    // 4.5 at position 123, and the marker order repeats 0 to 3.
    for (int i = 0; i < 300; ++i) {
        const QString sep = i ? ", " : "";
        crowdedValues += sep + QString::number(i % 7 * 0.5);
        crowdedVariation += sep + QString::number(i == 123 ? 4.5 : 0.25);
        order += sep + QString::number(i % 4);
    }
    // Template for a child node. The fourth placeholder takes the value lists, so a child can
    // leave out "variation" or "markerOrder" altogether.
    const QString node = "{\"name\": \"%1\", \"image\": [\"\", \"\", \"\"], \"size\": %2, "
                         "\"isLeaf\": true, \"cId\": \"%3\", \"cName\": \"c\", \"displayName\": "
                         "\"%1\", \"color\": \"#E41A1C\", %4}";
    const QString json =
        "{\"name\": \"Root\", \"image\": [\"\", \"\", \"\"], \"size\": 400, \"isLeaf\": false, "
        "\"cId\": \"-1\", \"cName\": \"\", \"expression\": [], \"variation\": [], \"markerOrder\": "
        "[], \"children\": [" +
        node.arg("Crowded", "100", "0",
                 "\"expression\": [" + crowdedValues + "], \"variation\": [" + crowdedVariation +
                     "], \"markerOrder\": [" + order + "]") +
        ", " +
        node.arg("Plain", "300", "1", "\"expression\": [3.5, 1.0], \"markerOrder\": [0, 1]") +
        ", " + node.arg("Third", "0", "2", "\"expression\": []") + ", " +
        node.arg("Fourth", "0", "3", "\"expression\": []") + "]}";
    // Emitting the signal feeds the page directly and leaves the fixture's exploration in the host
    // untouched.
    emit view.qt_setData(json);
    EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
    // The fixed colour domain keeps the expected colours independent of the value ranges in the
    // data.
    eval(view, "variationActive = true; setColormapDomain(0, 5); layout();");

    // The datum of a marker cell points to its tree node, while that of a ring is the node itself;
    // "d.node || d" serves both. With several cells the first one's colour is returned.
    const auto fill = [&](const QString& selector, const QString& name) {
        return eval(view, "d3.selectAll('" + selector +
                              "').filter(function (d) { return "
                              "(d.node || d).data.name === '" +
                              name + "'; }).attr('fill')")
            .toString();
    };
    // The crowded ring shows the colour of its maximum-variation marker (position 123).
    EXPECT_EQ(eval(view, "findNode('Crowded').maxIdx").toInt(), 123);
    EXPECT_EQ(fill("path.ringOutline", "Crowded"), eval(view, "colorOf(4.5)").toString());
    // Two values leave room for separate cells, so the ring needs no summary colour. "Third" has
    // no values at all and is drawn grey.
    EXPECT_EQ(fill("path.ringOutline", "Plain"), "none");
    EXPECT_EQ(fill("path.ringOutline", "Third"), "grey");
    // Hovering it shows the small heat map of all its markers.
    dispatch(view, "mouseover", "path.ringOutline", "d.data.name === 'Crowded'");
    // Position 123 holds marker 123 % 4 = 3, whose name is g3. The title thus names the marker and
    // not the position.
    EXPECT_EQ(eval(view, "d3.select('#tooltipTitle').text()").toString(), "Max Variation: g3");
    EXPECT_EQ(webtest::count(view.webView(), "#tooltipHeatmap rect"), 300);
    // Without variation the cells are coloured from expression - 2.0.
    EXPECT_EQ(fill("path.markerCell", "Plain"), eval(view, "colorOf(1.5)").toString());

    // Uniform sizes give every outermost node a quarter turn; cell counts give 1 : 3.
    const QString span = "(function (n) { var d = findNode(n); return d.x1 - d.x0; })";
    // x0 and x1 are shares of a full turn, so each of four equal children spans 0.25.
    EXPECT_DOUBLE_EQ(eval(view, span + "('Crowded')").toDouble(), 0.25);
    eval(view, "document.getElementById('uniformSizeInput').click()");
    EXPECT_TRUE(eval(view, "sizeMode").toBool());
    // The counts are 100, 300, 0 and 0 of 400 cells. "Crowded" happens to keep its quarter, so the
    // change shows in "Plain", which grows to 0.75, and in "Third", which shrinks to nothing.
    EXPECT_DOUBLE_EQ(eval(view, span + "('Crowded')").toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(eval(view, span + "('Plain')").toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(eval(view, span + "('Third')").toDouble(), 0.0);
}
