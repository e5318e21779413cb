// The shared page scripts in a page on d3: the colour maps, the legend and the drawer.
#include "views/web/WebResources.h"

#include "WebViewTestSupport.h"

#include <QUrl>
#include <QWebView>

#include <gtest/gtest.h>

namespace {

// The inline script runs last because buildLegend and initDrawer need the drawer markup and every
// script above it to be in place. Its callback only counts in changes, which is how the tests see
// that the page was told of a new choice.
const char kPage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<script src="../jslibs/d3.v4.js"></script>
<script src="../jslibs/d3-scale-chromatic.js"></script>
<link rel="stylesheet" href="../jslibs/material.min.css">
<script src="../jslibs/material.min.js"></script>
<link rel="stylesheet" href="../jstools/ui.css">
</head><body>
<div id="mainView"><svg width="20" height="10"><rect width="5" height="5"></rect></svg></div>
<div id="drawer" class="drawer"><div id="drawerHandle" class="drawerHandle">
<span class="handleStroke left"></span><span class="handleStroke right"></span></div></div>
<script src="../jstools/debug_data.js"></script>
<script src="../jstools/colormaps.js"></script>
<script src="../jstools/globals.js"></script>
<script src="../jstools/tools.js"></script>
<script src="../jstools/ui.js"></script>
<script>
var changes = 0;
buildLegend(function () { changes++; });
initDrawer();
</script></body></html>)";

// Each test builds its own page, so the active map, the discrete flag, the drawer and the changes
// counter start afresh and no test depends on another.
struct SharedScriptsPage
{
    SharedScriptsPage()
    {
        // This comes before the page is set, since the page takes its scripts and styles from qrc:
        // paths as soon as it loads.
        initWebResources();
        view.resize(800, 600);
        // The markup has no address of its own, so the base URL decides where its relative links
        // lead: ../jslibs/d3.v4.js becomes qrc:/jslibs/d3.v4.js.
        view.setHtml(QString::fromUtf8(kPage), QUrl(QStringLiteral("qrc:/jstools/")));
        // A constructor cannot use the fatal ASSERT macros, so a page that fails to load is
        // reported here and the test body still runs.
        EXPECT_TRUE(webtest::waitForPage(&view, QStringLiteral("qrc:/jstools/")));
    }
    QVariant eval(const QString& script) { return webtest::eval(&view, script); }

    // Declared before the view, so it is constructed first and destroyed last.
    webtest::PageLogCollector log;
    QWebView view;
};

} // namespace

TEST(ColormapsPageTest, FourteenMapsWithTenDiscreteColoursEachTheDivergingOnesTurnedRound)
{
    SharedScriptsPage page;
    EXPECT_TRUE(page.log.errors().isEmpty()) << page.log.errors().join('\n').toStdString();
    // The order matters beyond this test: a map is chosen by its position in this list, so 1 is
    // RdYlBu, 3 is PuOr, 6 is Viridis and 13 is Qual in the tests below.
    EXPECT_EQ(page.eval("colormapNames.join(',')").toString(),
              "spectral,RdYlBu,PiYG,PuOr,Magma,Plasma,Viridis,RdPu,YlGnBu,Greys,BuPu,YlOrRd,Reds,"
              "Qual");
    EXPECT_EQ(
        page.eval("discreteColormaps.map(function (c) { return c.length; }).join(',')").toString(),
        "10,10,10,10,10,10,10,10,10,10,10,10,10,10");
    // Diverging maps: the lowest values get the colour at the scheme's end.
    EXPECT_EQ(page.eval("discreteColormaps[0][0] === d3.rgb(d3.interpolateSpectral(1)).toString()"
                        " && discreteColormaps[0][9] === "
                        "d3.rgb(d3.interpolateSpectral(0)).toString()")
                  .toBool(),
              true);
    // Other maps run forwards. Ten colours that include both ends lie 1/9 apart, so entry 4 is the
    // scheme at 4 / 9, not at 4 / 10.
    EXPECT_EQ(page.eval("discreteColormaps[6][0] === d3.rgb(d3.interpolateViridis(0)).toString()"
                        " && discreteColormaps[6][4] === "
                        "d3.rgb(d3.interpolateViridis(4 / 9)).toString()")
                  .toBool(),
              true);
    // Qual is a list of separate colours with nothing to interpolate; it takes the first ten of
    // the twelve in Set3.
    EXPECT_EQ(
        page.eval("discreteColormaps[13].join() === d3.schemeSet3.slice(0, 10).join()").toBool(),
        true);
    EXPECT_EQ(page.eval("activeColormap + ' ' + discreteColormapActive").toString(), "6 false");
}

TEST(ColormapsPageTest, ValuesAreColouredOverTheDomain)
{
    SharedScriptsPage page;
    // Both sides of a comparison pass through d3.rgb, so a colour written as hex equals the same
    // colour written as rgb(...).
    const auto color = [&](const QString& script) {
        return page.eval("d3.rgb(" + script + ").toString()").toString();
    };
    page.eval("setColormapDomain(0, 10)");
    EXPECT_EQ(color("colorOf(0)"), color("d3.rgb(d3.interpolateViridis(0)).toString()"));
    EXPECT_EQ(color("colorOf(10)"), color("d3.rgb(d3.interpolateViridis(1)).toString()"));
    page.eval("setActiveColormap(1)");
    // RdYlBu is a diverging map and is turned round, so the top of the domain gets the scheme's
    // colour at 0.
    EXPECT_EQ(color("colorOf(10)"), color("d3.rgb(d3.interpolateRdYlBu(0)).toString()"));
    page.eval("setDiscreteColormap(true)");
    // Ten steps over 0 to 10 are one unit wide each: 0.5 falls in step 0 and 9.99 in step 9.
    EXPECT_EQ(color("colorOf(0.5)"), color("discreteColormaps[1][0]"));
    EXPECT_EQ(color("colorOf(9.99)"), color("discreteColormaps[1][9]"));
    // Qual has steps even with the discrete form off: 3.5 takes colour 3 unblended.
    page.eval("setDiscreteColormap(false); setActiveColormap(13)");
    EXPECT_EQ(color("colorOf(3.5)"), color("discreteColormaps[13][3]"));
}

TEST(ColormapsPageTest, EveryMapHasAContinuousAndASteppedGradient)
{
    SharedScriptsPage page;
    // The legend's own defs: two gradients per map.
    EXPECT_EQ(webtest::count(&page.view, "#legend linearGradient"), 28);
    const auto stops = [&](const QString& id) {
        return webtest::count(&page.view, "linearGradient[id='" + id + "'] stop");
    };
    // A continuous gradient has one stop for each of ten samples. A stepped one needs two per
    // colour, at the step's start and end, hence 20. Qual has 20 in both forms, as it is never
    // blended.
    EXPECT_EQ(stops("Viridis"), 10);
    EXPECT_EQ(stops("Viridis_discrete"), 20);
    EXPECT_EQ(stops("Qual"), 20);
    EXPECT_EQ(stops("Qual_discrete"), 20);
    // Bottom to top; a step's two stops share its colour.
    EXPECT_EQ(page.eval("var g = document.getElementById('Reds_discrete');"
                        "[g.getAttribute('y1'), g.getAttribute('y2'), "
                        "g.childNodes[2].getAttribute('offset'), "
                        "g.childNodes[3].getAttribute('offset'), "
                        "g.childNodes[2].getAttribute('stop-color') === "
                        "g.childNodes[3].getAttribute('stop-color')].join(' ')")
                  .toString(),
              "100% 0% 10% 20% true");
}

TEST(ColormapsPageTest, TheLegendChoosesMapsAndDiscreteFormsAndTellsThePage)
{
    SharedScriptsPage page;
    // This is script text, not a result: each eval below runs it again and reads the fill of that
    // moment.
    const QString activeFill = "d3.select('#legendActivePalette').attr('fill')";
    EXPECT_EQ(webtest::count(&page.view, "rect.legendChoice"), 14);
    EXPECT_EQ(page.eval(activeFill).toString(), "url(#Viridis)");

    page.eval("toggleLegendPanel()");
    EXPECT_TRUE(page.eval("legendPanelOpen").toBool());
    // The choice is made on mouseup, so the event is built and dispatched by hand. Index 3 in
    // document order is PuOr, and choosing it also closes the panel opened above.
    page.eval("var e = document.createEvent('MouseEvents'); e.initEvent('mouseup', true, true);"
              "document.querySelectorAll('rect.legendChoice')[3].dispatchEvent(e);");
    EXPECT_EQ(page.eval(activeFill).toString(), "url(#PuOr)");
    EXPECT_FALSE(page.eval("legendPanelOpen").toBool());
    EXPECT_EQ(page.eval("changes").toInt(), 1);

    // The switch keeps the chosen map and only changes its form, so PuOr becomes PuOr_discrete.
    page.eval("var box = document.getElementById('legendDiscrete'); box.click();");
    EXPECT_EQ(page.eval(activeFill).toString(), "url(#PuOr_discrete)");
    // Reading attr from a d3 selection returns the first element's value, so this looks at the
    // choice for spectral, to show that the choices change form along with the active palette.
    EXPECT_EQ(page.eval("d3.selectAll('rect.legendChoice').attr('fill')").toString(),
              "url(#spectral_discrete)");
    // One call for the map and one for the discrete form; opening the panel made none.
    EXPECT_EQ(page.eval("changes").toInt(), 2);

    // Two decimals; a bound just below zero is no "-0.00".
    const std::pair<const char*, const char*> bounds[] = {{"0.125, 4", "0.13 4.00"},
                                                          {"-0.0001, 0.0004", "0.00 0.00"},
                                                          {"-0.5, -0.004", "-0.50 0.00"}};
    for (const auto& [call, shown] : bounds) {
        // The string is pasted in as the whole argument list, so one entry carries both the lower
        // and the upper bound.
        page.eval(QStringLiteral("setLegendBounds(%1)").arg(QLatin1String(call)));
        EXPECT_EQ(
            page.eval("d3.select('#legendLower').text() + ' ' + d3.select('#legendUpper').text()")
                .toString(),
            QString::fromLatin1(shown))
            << call;
    }
}

TEST(ColormapsPageTest, TheDrawerHandleClosesAndOpensTheDrawer)
{
    SharedScriptsPage page;
    EXPECT_TRUE(page.eval("drawerOpen").toBool());
    // The handle reacts to mousedown, without waiting for a release or a click.
    page.eval("var e = document.createEvent('MouseEvents'); e.initEvent('mousedown', true, true);"
              "document.getElementById('drawerHandle').dispatchEvent(e);");
    EXPECT_FALSE(page.eval("drawerOpen").toBool());
    EXPECT_EQ(webtest::count(&page.view, "#drawerHandle.closed"), 1);
    // The page's markup has no drawerHotzone, so the scripts have to create it; it must be
    // displayed while the drawer is closed.
    EXPECT_EQ(page.eval("document.getElementById('drawerHotzone').style.display").toString(),
              "block");
    page.eval("toggleDrawer()");
    EXPECT_TRUE(page.eval("drawerOpen").toBool());
    EXPECT_EQ(webtest::count(&page.view, "#drawerHandle.closed"), 0);
}
