// The parts every page's window shares: the colour-map legend at the top right, the control
// drawer along the bottom, and the export calls. Needs d3 (v4), colormaps.js, globals.js and
// tools.js; the legend's switch is a Material Design Lite switch when that library is loaded.
//
// A page calls buildLegend(onColormapChanged) and initDrawer() once at start;
// onColormapChanged() runs after the user chose another map or switched the discrete forms, so
// the page can redraw. setLegendBounds(lower, upper) writes the bounds above and below the active
// palette.

var legendPaletteWidth = 24;
var legendPaletteHeight = 168;
var legendPaletteGap = 10;
var legendSlideDuration = 500;
var legendPanelOpen = false;
var legendChanged = null;

var drawerHeight = 110;
var drawerPeekOffset = -95;
var drawerOpen = true;
var drawerSlideDuration = 500;
var drawerPeekDuration = 300;

function legendFill(index) {
    return "url(#" + colormapGradientId(index, discreteColormapActive) + ")";
}

// Builds the legend into the element with id "legend" (created when the page has none).
function buildLegend(onColormapChanged) {
    legendChanged = onColormapChanged || null;
    var legend = d3.select("#legend");
    if (legend.empty())
        legend = d3.select("body").append("div").attr("id", "legend");
    legend.html("").attr("class", "legend").style("right", "-490px");

    var active = legend.append("div").attr("class", "legendActive")
                     .on("mousedown", function () { toggleLegendPanel(); });
    active.append("div").attr("class", "legendLabel").attr("id", "legendUpper").text("5.00");
    var activeSvg = active.append("svg").attr("class", "legendPalette")
                        .attr("width", legendPaletteWidth).attr("height", legendPaletteHeight);
    appendColormapGradients(activeSvg.append("defs"));
    activeSvg.append("rect").attr("id", "legendActivePalette")
        .attr("width", legendPaletteWidth).attr("height", legendPaletteHeight)
        .attr("fill", legendFill(activeColormap));
    active.append("div").attr("class", "legendLabel").attr("id", "legendLower").text("0.00");

    var panel = legend.append("div").attr("class", "legendPanel");
    var count = colormapNames.length;
    var panelSvg = panel.append("svg").attr("class", "legendPalettes")
                       .attr("width", count * (legendPaletteWidth + legendPaletteGap))
                       .attr("height", legendPaletteHeight);
    panelSvg.selectAll("rect.legendChoice").data(d3.range(count)).enter()
        .append("rect").attr("class", "legendChoice")
        .attr("x", function (i) { return i * (legendPaletteWidth + legendPaletteGap); })
        .attr("width", legendPaletteWidth).attr("height", legendPaletteHeight)
        .attr("fill", function (i) { return legendFill(i); })
        .on("mouseup", function (i) { chooseColormap(i); });

    var label = panel.append("label").attr("class", "mdl-switch mdl-js-switch legendSwitch")
                    .attr("for", "legendDiscrete");
    label.append("input").attr("type", "checkbox").attr("id", "legendDiscrete")
        .attr("class", "mdl-switch__input")
        .on("change", function () { switchDiscreteColormap(this.checked); });
    label.append("span").attr("class", "mdl-switch__label").text("Discrete Colormap");
    if (typeof componentHandler !== "undefined")
        componentHandler.upgradeElement(label.node());
    updateLegendBackground();
}

function updateLegendBackground() {
    var alpha = legendPanelOpen ? 0.75 : 0.25;
    d3.selectAll(".legendActive, .legendPanel")
        .style("background-color", "rgba(255, 255, 255, " + alpha + ")");
}

function toggleLegendPanel() {
    legendPanelOpen = !legendPanelOpen;
    updateLegendBackground();
    d3.select("#legend").transition().duration(legendSlideDuration)
        .style("right", legendPanelOpen ? "10px" : "-490px");
}

function redrawLegend() {
    d3.select("#legendActivePalette").attr("fill", legendFill(activeColormap));
    d3.selectAll("rect.legendChoice").attr("fill", function (i) { return legendFill(i); });
}

function chooseColormap(index) {
    setActiveColormap(index);
    redrawLegend();
    if (legendPanelOpen)
        toggleLegendPanel();
    if (legendChanged)
        legendChanged();
}

function switchDiscreteColormap(flag) {
    setDiscreteColormap(flag);
    redrawLegend();
    if (legendChanged)
        legendChanged();
}

// Two decimals; a bound that rounds to zero reads "0.00", not "-0.00".
function legendBoundText(value) {
    var text = Number(value).toFixed(2);
    return Number(text) === 0 ? (0).toFixed(2) : text;
}

function setLegendBounds(lower, upper) {
    d3.select("#legendLower").text(legendBoundText(lower));
    d3.select("#legendUpper").text(legendBoundText(upper));
}

// The drawer: the element with id "drawer" holding a handle with id "drawerHandle"; the element
// with id "drawerHotzone" (created when missing) is the strip along the bottom edge that lifts
// the closed drawer into view.
function initDrawer() {
    var drawer = d3.select("#drawer");
    if (drawer.empty())
        return;
    drawer.style("height", drawerHeight + "px").style("bottom", "0px");
    d3.select("#drawerHandle").on("mousedown", function () { toggleDrawer(); });
    var hotzone = d3.select("#drawerHotzone");
    if (hotzone.empty())
        hotzone = d3.select("body").append("div").attr("id", "drawerHotzone");
    hotzone.attr("class", "drawerHotzone").on("mouseenter", function () { peekDrawer(true); });
    drawer.on("mouseleave", function () { peekDrawer(false); });
}

function setDrawerPosition(bottom, duration) {
    d3.select("#drawer").transition().duration(duration).style("bottom", bottom + "px");
}

function toggleDrawer() {
    drawerOpen = !drawerOpen;
    d3.select("#drawerHandle").classed("closed", !drawerOpen);
    d3.select("#drawerHotzone").style("display", drawerOpen ? "none" : "block");
    setDrawerPosition(drawerOpen ? 0 : -drawerHeight, drawerSlideDuration);
}

function peekDrawer(lift) {
    if (drawerOpen)
        return;
    setDrawerPosition(lift ? drawerPeekOffset : -drawerHeight, drawerPeekDuration);
}

// The markup of the page's main view (its svg element) to the host's SVG export.
function saveSVG() {
    if (bridgeAvailable)
        Qt.js_saveSVG(d3.select("#mainView").html());
}

// The host's script export of the shown data.
function saveJSON() {
    if (bridgeAvailable)
        Qt.js_saveJSON();
}
