// The icicle hierarchy page: the exploration hierarchy of maps as rows of rectangles, the root on
// top. Every map is a rectangle with its thumbnail under a colour bar for its cluster and a strip
// of cells coloured by its markers. The host ("Qt", a UI_HierarchyWidget) sends the explorations'
// names, the marker flags and names and the hierarchy JSON; clicks raise maps and zoom. Values
// are indexed by marker index. Page logic lives in plain functions that the host's tests call.

// Page state.
var data = null;
var hierarchyRoot = null;
var availableData = [];
var markerFlags = [];
var markerNames = [];
var markerCount = 0;
var expressionRange = [0.0, 5.0];
var variationRange = [0.0, 5.0];
var userBounds = [0.0, 5.0];
var variationActive = true;
var sizeMode = false;
var viewRootName = "";
var breadcrumbNodes = [];

// Constants (px).
var origin = [10, 120];
var barHeight = 8;
var stripHeight = 20;
var barsHeight = barHeight + stripHeight;
var navigationSize = 100;
var breadcrumbStart = 120;
var zoomDuration = 750;

var xScale = d3.scaleLinear().domain([0, 1]).range([0, 1]).clamp(true);
var yScale = d3.scaleLinear().domain([0, 1]).range([0, 1]).clamp(true);

var svg = d3.select("#mainView").append("svg").attr("id", "hierarchySvg");
var icicle = svg.append("g").attr("class", "icicle")
                 .attr("transform", "translate(" + origin[0] + "," + origin[1] + ")");
var clipDefs = icicle.append("defs");
var segmentLayer = icicle.append("g").attr("class", "segments");
var barLayer = icicle.append("g").attr("class", "rings");
var breadcrumbLayer = svg.append("g").attr("class", "breadcrumbs");
var navigationLayer = svg.append("g").attr("class", "navigation")
                          .attr("transform", "translate(10,10)");

function computeSizes() {
    width = window.innerWidth;
    height = window.innerHeight;
    svg.attr("width", width).attr("height", height);
    xScale.range([0, Math.max(0, width - 20)]);
    yScale.range([0, Math.max(0, height - 140 - 30)]);
}

function hasMap(d) {
    var image = d.data.image;
    return image !== undefined && image.length > 0 && image[0] !== "";
}

function markerActive(markerIndex) {
    return markerFlags.length === 0 || markerFlags[markerIndex] === 1;
}

function markerName(markerIndex) {
    return markerIndex < markerNames.length ? markerNames[markerIndex] : "Marker";
}

function variationValue(d, i) {
    var variation = d.data.variation;
    if (variation && i < variation.length)
        return variation[i];
    return d.data.expression[i] - 2.0;
}

function colouredValue(d, i) {
    return variationActive ? variationValue(d, i) : d.data.expression[i];
}

function findNode(name) {
    if (!hierarchyRoot)
        return null;
    var found = null;
    hierarchyRoot.each(function (d) {
        if (!found && d.data.name === name)
            found = d;
    });
    return found;
}

function viewRoot() {
    return (viewRootName && findNode(viewRootName)) || hierarchyRoot;
}

// Setting data.

function annotate(root) {
    var counter = 0;
    root.fraction = 1.0;
    (function visit(node) {
        node.uid = "UID" + counter++;
        var children = node.children || [];
        node.outermost = children.length === 0;
        for (var c = 0; c < children.length; ++c) {
            children[c].fraction = node.fraction / children.length;
            visit(children[c]);
        }
    })(root);
}

// The maximum-variation marker of every node and the value ranges, over the active markers.
function computeMaxStatistics(root) {
    var lowExpression = 9999.9, highExpression = 0.0;
    var lowVariation = 9999.9, highVariation = 0.0;
    var firstCount = -1;
    (function visit(node) {
        node.maxIdx = -1;
        var expression = node.expression || [];
        // A node's variation is its "variation", or its "expression" when it has none.
        var variation = node.variation && node.variation.length > 0 ? node.variation : expression;
        var best = 0.0;
        for (var j = 0; j < expression.length; ++j) {
            if (!markerActive(j))
                continue;
            var v = j < variation.length ? variation[j] : expression[j];
            if (v >= best) {
                best = v;
                node.maxIdx = j;
            }
            lowExpression = Math.min(lowExpression, expression[j]);
            highExpression = Math.max(highExpression, expression[j]);
            lowVariation = Math.min(lowVariation, v);
            highVariation = Math.max(highVariation, v);
        }
        if (expression.length > 0 && firstCount < 0)
            firstCount = expression.length;
        if (node.maxIdx >= 0) {
            node.maxExpression = expression[node.maxIdx];
            node.maxVariation = node.maxIdx < variation.length ? variation[node.maxIdx]
                                                               : expression[node.maxIdx];
        }
        var children = node.children || [];
        for (var c = 0; c < children.length; ++c)
            visit(children[c]);
    })(root);
    expressionRange = [Math.min(lowExpression, highExpression), highExpression];
    variationRange = [Math.min(lowVariation, highVariation), highVariation];
    return firstCount;
}

var firstValueCount = 0;

function countMarkers() {
    markerCount = markerFlags.length > 0 ? markerFlags.filter(function (f) { return f === 1; }).length
                                         : Math.max(0, firstValueCount);
}

function setData(text) {
    var parsed = JSON.parse(text);
    annotate(parsed);
    firstValueCount = computeMaxStatistics(parsed);
    data = parsed;
    rebuildValueSlider();
    layout();
    countMarkers();
    setActiveColormap(9);
    redrawLegend();
    drawNavigation();
}

function addAvailableData(name) {
    if (availableData.indexOf(name) >= 0)
        return;
    availableData.push(name);
    d3.select("#dataChooser").append("option").attr("value", name).text(name);
}

function setMarkerSelection(selection) {
    markerFlags = [];
    for (var i = 0; i < selection.length; ++i)
        markerFlags.push(Number(selection[i]));
    countMarkers();
    if (data) {
        computeMaxStatistics(data);
        layout();
    }
}

function setMarkerNames(text) {
    markerNames = JSON.parse(text).names || [];
    if (data)
        layout();
}

// Layout.

function buildTree() {
    hierarchyRoot = d3.hierarchy(data, function (d) { return d.children; });
    hierarchyRoot.sum(function (d) {
        if (!d.outermost)
            return 0;
        return sizeMode ? (d.size || 0) : d.fraction;
    });
    d3.partition()(hierarchyRoot);
    hierarchyRoot.each(function (d) {
        d.uid = d.data.uid;
        d.maxIdx = d.data.maxIdx;
        d.maxExpression = d.data.maxExpression;
        d.maxVariation = d.data.maxVariation;
    });
}

function box(d) {
    var x0 = xScale(d.x0), x1 = xScale(d.x1), y0 = yScale(d.y0), y1 = yScale(d.y1);
    return { x: x0, y: y0, w: Math.max(0, x1 - x0), h: Math.max(0, y1 - y0) };
}

// The thumbnail area: below the bars (from the top for the root), none without a map.
function thumbnailBox(d) {
    var b = box(d);
    if (!hasMap(d))
        return { x: b.x, y: b.y, w: 0, h: 0 };
    var offset = d === hierarchyRoot ? 0 : barsHeight;
    return { x: b.x, y: b.y + offset, w: b.w, h: Math.max(0, b.h - offset) };
}

function incircle(d) {
    var b = thumbnailBox(d);
    if (b.w <= 0 || b.h <= 0)
        return null;
    return { x: b.x + b.w / 2, y: b.y + b.h / 2, r: Math.min(b.w / 2, b.h / 2) };
}

// One cell per active marker, each the node's width divided by the number of active markers.
function markerCells(d) {
    var values = d.data.expression || [];
    var active = [];
    for (var i = 0; i < values.length; ++i)
        if (markerActive(i))
            active.push(i);
    var b = box(d);
    var cellWidth = active.length > 0 ? b.w / active.length : 0;
    return active.map(function (marker, k) {
        return { node: d, marker: marker, x: b.x + k * cellWidth, y: b.y + barHeight,
                 w: cellWidth, h: stripHeight };
    });
}

var thumbnailOrder = [2, 1, 0];
var xlinkNamespace = "http://www.w3.org/1999/xlink";

function thumbnailOpacity(k, diameter) {
    if (k === 2)
        return 1;
    if (k === 1)
        return Math.min(1, Math.max(0, (diameter - 128) / 128));
    return Math.min(1, Math.max(0, (diameter - 256) / 256));
}

function placeThumbnails(selection) {
    selection.each(function (d) {
        var circle = incircle(d);
        d3.select(this).selectAll("image.thumbnail")
            .attr("transform", function () {
                if (!circle)
                    return "scale(0)";
                return "translate(" + (circle.x - circle.r) + "," + (circle.y - circle.r) +
                       ") scale(" + (2 * circle.r) + ")";
            })
            .style("opacity", function (k) { return circle ? thumbnailOpacity(k, 2 * circle.r) : 0; })
            .style("display", circle ? null : "none");
    });
}

function layout() {
    if (!data)
        return;
    computeSizes();
    buildTree();
    var root = viewRoot();
    xScale.domain([root.x0, root.x1]);
    yScale.domain([root.y0, 1]);
    breadcrumbNodes = root.ancestors().reverse();
    draw();
    drawBreadcrumbs();
}

function setRect(selection, boxOf) {
    selection.attr("x", function (d) { return boxOf(d).x; })
        .attr("y", function (d) { return boxOf(d).y; })
        .attr("width", function (d) { return boxOf(d).w; })
        .attr("height", function (d) { return boxOf(d).h; });
}

function barFill(d) {
    if (d === hierarchyRoot || d.data.hue === undefined || d.data.hue < 0)
        return "none";
    return d3.hsv(d.data.hue, 0.5, 1.0).toString();
}

function draw() {
    var nodes = hierarchyRoot.descendants();

    var clips = clipDefs.selectAll("clipPath.segmentClip").data(nodes, function (d) { return d.uid; });
    clips.exit().remove();
    clips.enter().append("clipPath").attr("class", "segmentClip")
        .attr("id", function (d) { return "clip-" + d.uid; })
        .append("rect");
    setRect(clipDefs.selectAll("clipPath.segmentClip").select("rect"), thumbnailBox);

    var groups = segmentLayer.selectAll("g.node").data(nodes, function (d) { return d.uid; });
    groups.exit().remove();
    var entered = groups.enter().append("g").attr("class", "node")
                      .attr("clip-path", function (d) { return "url(#clip-" + d.uid + ")"; });
    entered.append("rect").attr("class", "segment");
    entered.selectAll("image.thumbnail").data(thumbnailOrder).enter()
        .append("image").attr("class", "thumbnail")
        .attr("width", 1).attr("height", 1).attr("preserveAspectRatio", "none");
    entered.append("rect").attr("class", "segmentOutline");
    groups = entered.merge(groups);
    groups.each(function (d) {
        var images = d.data.image || ["", "", ""];
        // The qualified name keeps the "xlink" prefix when the page's markup is saved as SVG. An
        // unchanged picture is left alone, so that it is not decoded again at every layout.
        d3.select(this).selectAll("image.thumbnail").each(function (k) {
            var source = images[k] ? "data:image/png;base64," + images[k] : "";
            if (this.getAttributeNS(xlinkNamespace, "href") !== source)
                this.setAttributeNS(xlinkNamespace, "xlink:href", source);
        });
    });
    setRect(groups.select("rect.segment"), thumbnailBox);
    setRect(groups.select("rect.segmentOutline"), thumbnailBox);
    placeThumbnails(groups);
    groups.on("click", segmentClicked).on("contextmenu", nodeContextMenu);

    var bars = barLayer.selectAll("g.nodeRings").data(nodes, function (d) { return d.uid; });
    bars.exit().remove();
    var barsEntered = bars.enter().append("g").attr("class", "nodeRings");
    barsEntered.append("rect").attr("class", "colorBar");
    barsEntered.append("g").attr("class", "markerRing");
    bars = barsEntered.merge(bars);
    setRect(bars.select("rect.colorBar"), function (d) {
        var b = box(d);
        return { x: b.x, y: b.y, w: d === hierarchyRoot ? 0 : b.w, h: barHeight };
    });
    bars.select("rect.colorBar").attr("fill", barFill).on("contextmenu", nodeContextMenu);
    bars.each(function (d) {
        var cells = d3.select(this).select("g.markerRing").selectAll("rect.markerCell")
                        .data(d === hierarchyRoot ? [] : markerCells(d));
        cells.exit().remove();
        cells.enter().append("rect").attr("class", "markerCell").merge(cells)
            .attr("x", function (c) { return c.x; }).attr("y", function (c) { return c.y; })
            .attr("width", function (c) { return c.w; }).attr("height", function (c) { return c.h; })
            .attr("fill", function (c) { return colorOf(colouredValue(c.node, c.marker)); })
            .on("mouseover", markerCellHovered).on("mousemove", moveTooltip)
            .on("mouseout", hideTooltip)
            .on("click", markerCellClicked)
            .on("contextmenu", function (c) { nodeContextMenu.call(this, c.node); });
    });
}

function updateRects() {
    setRect(clipDefs.selectAll("clipPath.segmentClip").select("rect"), thumbnailBox);
    setRect(segmentLayer.selectAll("rect.segment"), thumbnailBox);
    setRect(segmentLayer.selectAll("rect.segmentOutline"), thumbnailBox);
    placeThumbnails(segmentLayer.selectAll("g.node"));
    setRect(barLayer.selectAll("rect.colorBar"), function (d) {
        var b = box(d);
        return { x: b.x, y: b.y, w: d === hierarchyRoot ? 0 : b.w, h: barHeight };
    });
    barLayer.selectAll("g.nodeRings").each(function (d) {
        var cells = d === hierarchyRoot ? [] : markerCells(d);
        d3.select(this).selectAll("rect.markerCell").data(cells)
            .attr("x", function (c) { return c.x; }).attr("y", function (c) { return c.y; })
            .attr("width", function (c) { return c.w; });
    });
}

// Zoom: the thumbnails stay visible.
function zoomTo(d) {
    if (!d)
        return;
    viewRootName = d.data.name;
    breadcrumbNodes = d.ancestors().reverse();
    var xs = d3.interpolate(xScale.domain(), [d.x0, d.x1]);
    var ys = d3.interpolate(yScale.domain(), [d.y0, 1]);
    svg.transition("zoom").duration(zoomDuration)
        .tween("scale", function () {
            return function (t) {
                xScale.domain(xs(t));
                yScale.domain(ys(t));
                updateRects();
            };
        })
        .on("end", function () { layout(); });
    drawBreadcrumbs();
}

// Breadcrumbs.

function crumbPoints(w, first) {
    var points = [[0, 0], [w, 0], [w + 15, 15], [w, 30], [0, 30]];
    if (!first)
        points.push([15, 15]);
    return points.map(function (p) { return p.join(","); }).join(" ");
}

function drawBreadcrumbs() {
    breadcrumbLayer.selectAll("g.crumb").remove();
    var x = breadcrumbStart;
    for (var i = 0; i < breadcrumbNodes.length; ++i) {
        var node = breadcrumbNodes[i];
        var first = i === 0;
        var w = measureTextWidth(node.data.name, "12px arial") + 15 + (first ? -5 : 10);
        var crumb = breadcrumbLayer.append("g").attr("class", "crumb")
                        .attr("transform", "translate(" + x + ",10)")
                        .datum(node)
                        .on("click", function (d) { zoomTo(findNode(d.data.name)); });
        crumb.append("polygon").attr("points", crumbPoints(w, first));
        crumb.append("text").attr("x", first ? 5 : 20).attr("y", 20).text(node.data.name);
        x += w + 5;
    }
    drawNavigation();
}

// Navigation icon: the whole hierarchy as a 100 x 100 px icicle.
function drawNavigation() {
    navigationLayer.selectAll("rect.navigationSegment").remove();
    if (!hierarchyRoot)
        return;
    var onPath = {};
    for (var i = 0; i < breadcrumbNodes.length; ++i)
        onPath[breadcrumbNodes[i].data.name] = true;
    navigationLayer.selectAll("rect.navigationSegment").data(hierarchyRoot.descendants()).enter()
        .append("rect").attr("class", "navigationSegment")
        .attr("x", function (d) { return d.x0 * navigationSize; })
        .attr("y", function (d) { return d.y0 * navigationSize; })
        .attr("width", function (d) { return (d.x1 - d.x0) * navigationSize; })
        .attr("height", function (d) { return (d.y1 - d.y0) * navigationSize; })
        .attr("fill", function (d) {
            return (d === hierarchyRoot || onPath[d.data.name]) ? "rgb(60,150,250)" : "#F5F5F5";
        })
        .on("click", function (d) {
            if (hasMap(d))
                zoomTo(findNode(d.data.name));
        })
        .on("contextmenu", nodeContextMenu);
}

// Tooltip.

function moveTooltip() {
    var tip = d3.select("#tooltip");
    var rect = tip.node().getBoundingClientRect();
    var pointer = d3.event ? [d3.event.clientX, d3.event.clientY] : [0, 0];
    tip.style("left", Math.max(10, pointer[0] - rect.width) + "px")
        .style("top", Math.min(height - rect.height, pointer[1] + 10) + "px");
}

function hideTooltip() {
    d3.select("#tooltip").style("display", "none");
}

function markerCellHovered(c) {
    d3.select("#tooltip").style("display", "block");
    d3.select("#tooltipTitle").text(markerNames.length > 0 ? markerName(c.marker) : "Marker");
    d3.select("#tooltipExpression").text(Number(c.node.data.expression[c.marker]).toFixed(3));
    d3.select("#tooltipVariation").text(Number(variationValue(c.node, c.marker)).toFixed(3));
    moveTooltip();
}

// Clicks.

function segmentClicked(d) {
    if (!hasMap(d))
        return;
    var event = d3.event;
    if (event.ctrlKey) {
        if (bridgeAvailable)
            Qt.js_raiseView(d.data.name, -1);
    } else if (event.shiftKey) {
        zoomTo(d);
    } else {
        if (bridgeAvailable)
            Qt.js_raiseView(d.data.name, -1);
        zoomTo(d);
    }
}

function markerCellClicked(c) {
    var d = c.node;
    if (!bridgeAvailable)
        return;
    if (d3.event.altKey && d.parent)
        Qt.js_raiseView(d.parent.data.name, c.marker);
    else if (hasMap(d))
        Qt.js_raiseView(d.data.name, c.marker);
}

// Start.

computeSizes();
buildLegend(function () { layout(); });
initDrawer();
setActiveColormap(9);
redrawLegend();
rebuildValueSlider();
window.onresize = function () { layout(); };

try {
    Qt.qt_setData.connect(setData);
    Qt.qt_addAvailableData.connect(addAvailableData);
    Qt.qt_setMarkerSelection.connect(setMarkerSelection);
    Qt.qt_setMarkerNames.connect(setMarkerNames);
} catch (e) {
    bridgeAvailable = false;
    console.log("could not connect qt");
}

if (!bridgeAvailable) {
    markerNames = debugMarkerNames;
    markerFlags = [1, 1, 1, 1, 0, 1];
    setData(debugHierarchy);
}
