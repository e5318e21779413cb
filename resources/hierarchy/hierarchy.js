// The sunburst hierarchy page: the exploration hierarchy of maps as rings around the root map.
// Every map is a segment with its thumbnail, a colour bar for its cluster and a ring of cells
// coloured by its top markers. The host ("Qt", a UI_HierarchyWidget) sends the explorations'
// names, the marker flags and names and the hierarchy JSON; clicks raise maps, select clusters
// and zoom. Page logic lives in plain functions that the host's tests call.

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
var demoMode = false;

// Constants (px).
var breadcrumbBand = 50;
var navigationIconSize = 150;
var barWidth = 15;
var ringWidth = 15;
var barsWidth = barWidth + ringWidth;
var margin = 10;
var navigationRadius = 75;
var navigationCentre = [85, 80];
var zoomDuration = 1000;

var radius = 0;
var angleScale = d3.scaleLinear().domain([0, 1]).range([-TWO_PI / 3, 2 * TWO_PI / 3]).clamp(true);
var radiusScale = d3.scaleLinear().domain([0, 1]).range([0, 1]).clamp(true);

var svg = d3.select("#mainView").append("svg").attr("id", "hierarchySvg");
var sunburst = svg.append("g").attr("class", "sunburst");
var clipDefs = sunburst.append("defs");
var segmentLayer = sunburst.append("g").attr("class", "segments");
var ringLayer = sunburst.append("g").attr("class", "rings");
var breadcrumbLayer = svg.append("g").attr("class", "breadcrumbs");
var navigationLayer = svg.append("g").attr("class", "navigation");

// Sizes from the window.
function computeSizes() {
    width = window.innerWidth;
    height = window.innerHeight;
    var sunburstHeight = height - breadcrumbBand;
    radius = Math.max(0, Math.min(width, sunburstHeight) / 2 - barsWidth - margin);
    svg.attr("width", width).attr("height", height);
    sunburst.attr("transform", "translate(" + (width / 2) + "," + (height / 2 + 20) + ")");
    navigationLayer.attr("transform",
                         "translate(" + navigationCentre[0] + "," + navigationCentre[1] + ")");
    radiusScale.range([0, radius]);
}

// Helpers on laid-out nodes (d3.hierarchy nodes partitioned over the unit square).

function hasMap(d) {
    var image = d.data.image;
    return image !== undefined && image.length > 0 && image[0] !== "";
}

function valueCount(d) {
    return d.data.expression ? d.data.expression.length : 0;
}

// The value that colours marker position i: the variation, or expression - 2.0 where the node has
// no variation.
function variationValue(d, i) {
    var variation = d.data.variation;
    if (variation && i < variation.length)
        return variation[i];
    return d.data.expression[i] - 2.0;
}

function colouredValue(d, i) {
    return variationActive ? variationValue(d, i) : d.data.expression[i];
}

function markerIndexAt(d, i) {
    var order = d.data.markerOrder;
    return order && i < order.length ? order[i] : i;
}

function markerActive(markerIndex) {
    return markerFlags.length === 0 || markerFlags[markerIndex] === 1;
}

function markerName(markerIndex) {
    return markerIndex < markerNames.length ? markerNames[markerIndex] : "Marker";
}

// The marker index of the node's maximum-variation marker, -1 without values.
function maxVariationMarker(d) {
    return d.maxIdx >= 0 ? parseInt(markerIndexAt(d, d.maxIdx), 10) : -1;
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

// The largest inner edge in the subtree of d.
function deepestInnerEdge(d) {
    var deepest = d.y0;
    d.each(function (n) { deepest = Math.max(deepest, n.y0); });
    return deepest > d.y0 ? deepest : d.y1;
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

function maxVariationName(d) {
    if (d.maxIdx < 0)
        return "";
    var order = d.data.markerOrder;
    if (markerNames.length > 0 && order && d.maxIdx < order.length)
        return markerName(order[d.maxIdx]);
    return String(d.maxIdx);
}

function setData(text) {
    var parsed = JSON.parse(text);
    annotate(parsed);
    var firstCount = computeMaxStatistics(parsed);
    data = parsed;
    rebuildValueSlider();
    layout();
    markerCount = markerFlags.length > 0 ? markerFlags.filter(function (f) { return f === 1; }).length
                                         : Math.max(0, firstCount);
    setActiveColormap(9);
    redrawLegend();
    drawNavigation();
}

function addAvailableData(name) {
    if (availableData.indexOf(name) >= 0)
        return;
    availableData.push(name);
    d3.select("#dataChooser").append("option").attr("value", name).text(name);
    if (demoMode && bridgeAvailable)
        Qt.js_selectData(name);
}

function setMarkerSelection(selection) {
    markerFlags = [];
    for (var i = 0; i < selection.length; ++i)
        markerFlags.push(Number(selection[i]));
    if (data)
        layout();
}

function setMarkerNames(text) {
    markerNames = JSON.parse(text).names || [];
    if (data)
        layout();
}

function setDemoLayout() {
    d3.select("#dataChooser").style("display", "none");
    d3.select("#expressionSwitch").style("display", "none");
    variationActive = false;
    rebuildValueSlider();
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

function innerEdge(d) {
    return radiusScale(d.y0);
}

// A node whose rings go all the way round the centre: the root, or after a zoom the view root
// and its ancestors. It has no bars (they would be a disc in the middle) and its segment and
// thumbnail are centred, as the root's are.
function centred(d) {
    return innerEdge(d) < 0.5 && angleScale(d.x1) - angleScale(d.x0) >= TWO_PI - 1e-6;
}

// A node outside the zoomed part: its angles both clamp to the same edge, and its arcs would be
// stray radial lines.
function collapsed(d) {
    return angleScale(d.x1) - angleScale(d.x0) < 1e-6;
}

function segmentInnerRadius(d) {
    return (d === hierarchyRoot || centred(d) || !hasMap(d)) ? 0 : innerEdge(d) + barsWidth;
}

function segmentArc(d) {
    if (collapsed(d))
        return "M0,0Z";
    var inner = segmentInnerRadius(d);
    var outer = hasMap(d) ? radiusScale(d.y1) : 0;
    return d3.arc().startAngle(angleScale(d.x0)).endAngle(angleScale(d.x1))
        .innerRadius(inner).outerRadius(Math.max(inner, outer))();
}

// The segment's outline as a polygon of short chords: QtWebKit flattens the arcs of a clip path
// into a few chords, which would cut the corners of the thumbnails.
function segmentClipPolygon(d) {
    var inner = segmentInnerRadius(d);
    var outer = hasMap(d) ? radiusScale(d.y1) : 0;
    if (outer <= inner)
        return "M0,0Z";
    var start = angleScale(d.x0), end = angleScale(d.x1);
    var steps = Math.max(2, Math.ceil((end - start) / (Math.PI / 180)));
    var points = [];
    var i, a;
    for (i = 0; i <= steps; ++i) {
        a = start + (end - start) * i / steps;
        points.push([outer * Math.sin(a), -outer * Math.cos(a)]);
    }
    for (i = steps; i >= 0 && inner > 0; --i) {
        a = start + (end - start) * i / steps;
        points.push([inner * Math.sin(a), -inner * Math.cos(a)]);
    }
    return "M" + points.map(function (p) { return p[0].toFixed(2) + "," + p[1].toFixed(2); })
                     .join("L") + "Z";
}

// The root has no bars: its inner edge is the centre. Nor has a node zoomed to the centre.
function barArc(d) {
    if (d === hierarchyRoot || centred(d) || collapsed(d))
        return "M0,0Z";
    var inner = innerEdge(d);
    return d3.arc().startAngle(angleScale(d.x0)).endAngle(angleScale(d.x1))
        .innerRadius(inner).outerRadius(inner + barWidth).cornerRadius(10)();
}

function ringArc(d, start, end) {
    if (d === hierarchyRoot || centred(d) || collapsed(d))
        return "M0,0Z";
    var inner = innerEdge(d) + barWidth;
    return d3.arc().startAngle(start).endAngle(end).innerRadius(inner)
        .outerRadius(inner + ringWidth)();
}

// One cell per active marker position, in value order; each takes the node's span divided by
// its number of values, so inactive markers leave their share empty at the end.
function markerCells(d) {
    var count = valueCount(d);
    var cells = [];
    if (count === 0 || d === hierarchyRoot || centred(d) || collapsed(d))
        return cells;
    var start = angleScale(d.x0);
    var span = (angleScale(d.x1) - start) / count;
    var k = 0;
    for (var i = 0; i < count; ++i) {
        var marker = markerIndexAt(d, i);
        if (!markerActive(marker))
            continue;
        cells.push({ node: d, position: i, marker: marker, start: start + k * span,
                     end: start + (k + 1) * span });
        ++k;
    }
    return cells;
}

function narrowRing(d) {
    var count = valueCount(d);
    if (count === 0)
        return false;
    var span = angleScale(d.x1) - angleScale(d.x0);
    return innerEdge(d) * span / count < 2;
}

function ringOutlineFill(d) {
    if (d === hierarchyRoot || centred(d))
        return "none";
    if (valueCount(d) === 0)
        return "grey";
    if (narrowRing(d) && d.maxIdx >= 0)
        return colorOf(variationActive ? variationValue(d, d.maxIdx) : d.maxExpression);
    return "none";
}

function incircle(d) {
    var outer = hasMap(d) ? radiusScale(d.y1) : 0;
    if (outer <= 0)
        return null;
    var inner = (d === hierarchyRoot || centred(d)) ? 0 : innerEdge(d) + barsWidth;
    if (inner <= 0)
        return { x: 0, y: 0, r: 0.9 * outer };
    var middle = (inner + outer) / 2;
    var start = angleScale(d.x0), end = angleScale(d.x1);
    var angle = (start + end) / 2;
    var segmentWidth = middle * (end - start);
    var segmentHeight = outer - inner;
    return { x: middle * Math.sin(angle), y: -middle * Math.cos(angle),
             r: Math.max(0, 0.45 * Math.min(segmentWidth, segmentHeight)) };
}

// Thumbnails: 192, 384 and 768 px images, the larger on top, fading in as the segment grows.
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
    angleScale.domain([root.x0, root.x1]);
    radiusScale.domain([root.y0, deepestInnerEdge(root)]);
    breadcrumbNodes = root.ancestors().reverse();
    draw();
    drawBreadcrumbs();
}

function draw() {
    var nodes = hierarchyRoot.descendants();

    var clips = clipDefs.selectAll("clipPath.segmentClip").data(nodes, function (d) { return d.uid; });
    clips.exit().remove();
    clips.enter().append("clipPath").attr("class", "segmentClip")
        .attr("id", function (d) { return "clip-" + d.uid; })
        .append("path");
    clipDefs.selectAll("clipPath.segmentClip").select("path").attr("d", segmentClipPolygon);

    var groups = segmentLayer.selectAll("g.node").data(nodes, function (d) { return d.uid; });
    groups.exit().remove();
    var entered = groups.enter().append("g").attr("class", "node")
                      .attr("clip-path", function (d) { return "url(#clip-" + d.uid + ")"; });
    entered.append("path").attr("class", "segment");
    entered.selectAll("image.thumbnail").data(thumbnailOrder).enter()
        .append("image").attr("class", "thumbnail")
        .attr("width", 1).attr("height", 1).attr("preserveAspectRatio", "none");
    entered.append("path").attr("class", "segmentOutline");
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
    groups.select("path.segment").attr("d", segmentArc);
    groups.select("path.segmentOutline").attr("d", segmentArc);
    placeThumbnails(groups);
    groups.on("click", segmentClicked);

    var rings = ringLayer.selectAll("g.nodeRings").data(nodes, function (d) { return d.uid; });
    rings.exit().remove();
    var ringsEntered = rings.enter().append("g").attr("class", "nodeRings");
    ringsEntered.append("path").attr("class", "colorBar");
    ringsEntered.append("g").attr("class", "markerRing");
    ringsEntered.append("path").attr("class", "ringOutline");
    rings = ringsEntered.merge(rings);

    rings.select("path.colorBar")
        .attr("d", barArc)
        .attr("fill", function (d) { return d === hierarchyRoot ? "none" : (d.data.color || "none"); })
        .on("mouseover", colorBarHovered).on("mousemove", moveTooltips)
        .on("mouseout", hideTooltips)
        .on("click", colorBarClicked)
        .on("contextmenu", nodeContextMenu);

    rings.each(function (d) {
        var cells = d3.select(this).select("g.markerRing").selectAll("path.markerCell")
                        .data(markerCells(d));
        cells.exit().remove();
        cells.enter().append("path").attr("class", "markerCell").merge(cells)
            .attr("d", function (c) { return ringArc(c.node, c.start, c.end); })
            .attr("fill", function (c) { return colorOf(colouredValue(c.node, c.position)); })
            .on("mouseover", markerCellHovered).on("mousemove", moveTooltips)
            .on("mouseout", hideTooltips)
            .on("click", markerCellClicked)
            .on("contextmenu", function (c) { nodeContextMenu.call(this, c.node); });
    });

    rings.select("path.ringOutline")
        .attr("d", function (d) { return ringArc(d, angleScale(d.x0), angleScale(d.x1)); })
        .attr("fill", ringOutlineFill)
        .style("pointer-events", function (d) {
            return ringOutlineFill(d) === "none" ? "none" : "all";
        })
        .on("mouseover", narrowRingHovered).on("mousemove", moveTooltips)
        .on("mouseout", hideTooltips)
        .on("click", narrowRingClicked)
        .on("contextmenu", nodeContextMenu);

    var shownRoot = viewRoot();
    segmentLayer.selectAll("g.node").filter(function (d) { return d === shownRoot; }).raise();
}

// Every arc follows the scales (during a zoom).
function updateArcs() {
    clipDefs.selectAll("clipPath.segmentClip").select("path").attr("d", segmentClipPolygon);
    segmentLayer.selectAll("g.node").select("path.segment").attr("d", segmentArc);
    segmentLayer.selectAll("g.node").select("path.segmentOutline").attr("d", segmentArc);
    ringLayer.selectAll("path.colorBar").attr("d", barArc);
    ringLayer.selectAll("g.nodeRings").each(function (d) {
        var cells = markerCells(d);
        d3.select(this).selectAll("path.markerCell").data(cells)
            .attr("d", function (c) { return ringArc(c.node, c.start, c.end); });
    });
    ringLayer.selectAll("path.ringOutline")
        .attr("d", function (d) { return ringArc(d, angleScale(d.x0), angleScale(d.x1)); });
}

// Zoom.

function zoomTo(d) {
    if (!d)
        return;
    d3.select("#uniformSizeSwitch").style("display", d.parent ? "none" : null);
    viewRootName = d.data.name;
    breadcrumbNodes = d.ancestors().reverse();
    segmentLayer.selectAll("g.node").filter(function (n) { return n === d; }).raise();
    segmentLayer.selectAll("image.thumbnail").style("display", "none");

    var angles = d3.interpolate(angleScale.domain(), [d.x0, d.x1]);
    var radii = d3.interpolate(radiusScale.domain(), [d.y0, deepestInnerEdge(d)]);
    var range = d3.interpolate(radiusScale.range(), [0, radius]);
    svg.transition("zoom").duration(zoomDuration)
        .tween("scale", function () {
            return function (t) {
                angleScale.domain(angles(t));
                radiusScale.domain(radii(t)).range(range(t));
                updateArcs();
            };
        })
        .on("end", function () { layout(); });
    drawBreadcrumbs();
    drawNavigation();
}

// Breadcrumbs: the path from the root to the view root.

function crumbPoints(w, first) {
    var points = [[0, 0], [w, 0], [w + 15, 15], [w, 30], [0, 30]];
    if (!first)
        points.push([15, 15]);
    return points.map(function (p) { return p.join(","); }).join(" ");
}

function drawBreadcrumbs() {
    breadcrumbLayer.selectAll("g.crumb").remove();
    var x = navigationIconSize + 20;
    for (var i = 0; i < breadcrumbNodes.length; ++i) {
        var node = breadcrumbNodes[i];
        var first = i === 0;
        var textWidth = measureTextWidth(node.data.name, "12px arial");
        var w = textWidth + 15 + (first ? -5 : 10);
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

// Navigation icon: the whole hierarchy as a small sunburst.

function drawNavigation() {
    navigationLayer.selectAll("path.navigationSegment").remove();
    if (!hierarchyRoot)
        return;
    var deepest = 0;
    hierarchyRoot.each(function (d) { deepest = Math.max(deepest, d.y1); });
    var angles = d3.scaleLinear().domain([0, 1]).range([-TWO_PI / 3, 2 * TWO_PI / 3]).clamp(true);
    var radii = d3.scaleLinear().domain([0, deepest || 1]).range([0, navigationRadius]).clamp(true);
    var onPath = {};
    for (var i = 0; i < breadcrumbNodes.length; ++i)
        onPath[breadcrumbNodes[i].data.name] = true;
    navigationLayer.selectAll("path.navigationSegment").data(hierarchyRoot.descendants()).enter()
        .append("path").attr("class", "navigationSegment")
        .attr("d", function (d) {
            return d3.arc().startAngle(angles(d.x0)).endAngle(angles(d.x1))
                .innerRadius(radii(d.y0)).outerRadius(radii(d.y1))();
        })
        .attr("fill", function (d) {
            return (d === hierarchyRoot || onPath[d.data.name]) ? "rgb(60,150,250)" : "#F5F5F5";
        })
        .on("click", function (d) {
            if (hasMap(d))
                zoomTo(findNode(d.data.name));
        })
        .on("contextmenu", function (d) {
            if (!d.children && !d.data.isLeaf)
                nodeContextMenu.call(this, d);
        });
}

// Tooltips.

function placeTooltip(element) {
    var box = element.node().getBoundingClientRect();
    var pointer = d3.event ? [d3.event.clientX, d3.event.clientY] : [0, 0];
    element.style("left", Math.max(10, pointer[0] - box.width) + "px")
        .style("top", Math.min(height - box.height, pointer[1] + 10) + "px");
}

function moveTooltips() {
    d3.selectAll(".tooltip").filter(function () { return this.style.display === "block"; })
        .each(function () { placeTooltip(d3.select(this)); });
}

function hideTooltips() {
    d3.selectAll(".tooltip").style("display", "none");
}

function showSimpleTooltip(title) {
    var tip = d3.select("#simpleTooltip").style("display", "block");
    d3.select("#simpleTooltipTitle").text(title);
    placeTooltip(tip);
}

function showTooltip(title, expression, variation, heatmapNode) {
    var tip = d3.select("#tooltip").style("display", "block");
    d3.select("#tooltipTitle").text(title);
    d3.select("#tooltipExpression").text(Number(expression).toFixed(3));
    d3.select("#tooltipVariation").text(Number(variation).toFixed(3));
    drawTooltipHeatmap(heatmapNode);
    placeTooltip(tip);
}

// A small heat map of the node's active markers: 15 px squares with the names beside them.
function drawTooltipHeatmap(d) {
    var heatmap = d3.select("#tooltipHeatmap");
    heatmap.selectAll("*").remove();
    if (!d) {
        heatmap.attr("width", 0).attr("height", 0);
        return;
    }
    var cells = markerCells(d);
    heatmap.attr("width", 180).attr("height", cells.length * 15);
    var rows = heatmap.selectAll("g").data(cells).enter().append("g")
                   .attr("transform", function (c, i) { return "translate(0," + (i * 15) + ")"; });
    rows.append("rect").attr("width", 15).attr("height", 15)
        .attr("fill", function (c) { return colorOf(colouredValue(c.node, c.position)); });
    rows.append("text").attr("class", "tooltipHeatmapLabel").attr("x", 20).attr("y", 12)
        .text(function (c) { return markerName(c.marker); });
}

// Clicks and hovers.

function segmentClicked(d) {
    var event = d3.event;
    if (event.shiftKey) {
        zoomTo(d);
        return;
    }
    if ((hasMap(d) || demoMode) && bridgeAvailable)
        Qt.js_raiseView(d.data.name, -1);
}

function colorBarHovered(d) {
    if (d !== hierarchyRoot)
        showSimpleTooltip(d.data.displayName || d.data.name);
}

function colorBarClicked(d) {
    if (d === hierarchyRoot || !bridgeAvailable)
        return;
    Qt.js_selectCluster(d3.event.altKey ? 1 : 0, d.data.cName, parseInt(d.data.cId, 10));
}

function markerCellHovered(c) {
    showTooltip(markerNames.length > 0 ? markerName(c.marker) : "Marker",
                c.node.data.expression[c.position], variationValue(c.node, c.position), null);
}

function markerCellClicked(c) {
    var event = d3.event;
    var d = c.node;
    var marker = parseInt(c.marker, 10);
    if (!bridgeAvailable)
        return;
    if (event.altKey) {
        if (hasMap(d) || demoMode)
            Qt.js_raiseView(d.data.name, marker);
    } else if (event.ctrlKey) {
        if (demoMode)
            Qt.js_raiseView("tSNE Analysis", marker);
    } else if (d.parent) {
        Qt.js_raiseView(d.parent.data.name, marker);
    }
}

function narrowRingHovered(d) {
    if (d.maxIdx < 0)
        return;
    showTooltip("Max Variation: " + maxVariationName(d), d.maxExpression,
                variationValue(d, d.maxIdx), d);
}

function narrowRingClicked(d) {
    if (d.maxIdx < 0 || !bridgeAvailable)
        return;
    var marker = maxVariationMarker(d);
    if (d3.event.altKey && d.parent)
        Qt.js_raiseView(d.parent.data.name, marker);
    else if (demoMode || hasMap(d))
        Qt.js_raiseView(d.data.name, marker);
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

try {
    Qt.qt_setDemoMode.connect(setDemoLayout);
    demoMode = true;
} catch (e) {
    demoMode = false;
}

if (!bridgeAvailable) {
    markerNames = debugMarkerNames;
    markerFlags = [1, 1, 1, 1, 0, 1];
    setData(debugHierarchy);
}
