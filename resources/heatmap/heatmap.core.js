// The heat map both heat-map pages draw: clusters as columns against rows of markers (or, on the
// cluster-by-cluster page, of clusters), with sorting, the dendrogram of the columns, selection
// outlines, the variation encoding and the row toggles. The page scripts set `clusterRows` and
// the handlers that reach the host; everything here works without the host.

// Page state.
var data = null;
var availableData = [];
var valueRange = [0.0, 5.0];
var userBounds = [-1.0, 99999999999.0];
var selection = [];
var selectedBeforeMerge = -1;
var markerSelection = [];
var rowPosition = [];
var sorting = [];
var sortRow = -1;
var ascending = false;
var dendrogramClusters = null;
var markerSelectionMode = false;
var dendrogramOn = false;
var dendrogramLabelsOn = true;
var showVariation = false;

// Set by the page scripts.
var clusterRows = false;
var onCellClicked = null;

// Layout constants.
var legendWidth = 90;
var columnLabelHeight = 90;
var toggleWidth = 30;
var dendrogramHeight = 120;
var dendrogramMargin = 20;
var outlineWidth = 3;
var outlineColor = "rgb(60,150,250)";
var leafDistance = 99999999.9;
var hiddenRowShift = 500;

var svgWidth = 0;
var svgHeight = 0;
var labelWidth = 0;

var variationScale = d3.scaleLinear().domain([0, 3.0]).range([1.0, 0.05]).clamp(true);

function clusterCount() {
    return data ? data.nodes.length : 0;
}

function rowCount() {
    return data ? data.names.length : 0;
}

function cellValue(column, row) {
    return data.nodes[column].expression[row];
}

// A node without "stddev" uses its expression values as variation.
function cellVariation(column, row) {
    var node = data.nodes[column];
    return (node.stddev || node.expression)[row];
}

function selectedCount() {
    var count = 0;
    for (var i = 0; i < selection.length; ++i)
        if (selection[i])
            ++count;
    return count;
}

function computeRowPositions() {
    rowPosition = [];
    var shown = 0;
    for (var r = 0; r < markerSelection.length; ++r) {
        rowPosition.push(shown);
        if (markerSelection[r])
            ++shown;
    }
}

function shownRows() {
    var rows = [];
    for (var r = 0; r < rowCount(); ++r)
        if (markerSelection[r])
            rows.push(r);
    return rows;
}

function computeSizes() {
    svgWidth = Math.max(0, window.innerWidth - legendWidth);
    svgHeight = Math.max(0, window.innerHeight - 20);
}

function heatmapHeight() {
    return Math.max(0, svgHeight - (dendrogramOn ? dendrogramHeight : 0) - columnLabelHeight);
}

function heatmapTop() {
    return dendrogramOn ? dendrogramHeight : 0;
}

function columnOffset() {
    return labelWidth + (markerSelectionMode ? toggleWidth : 0);
}

function columnWidth() {
    var n = clusterCount();
    return n > 0 ? Math.max(0, svgWidth - columnOffset()) / n : 0;
}

function rowHeight() {
    var rows = rowCount();
    if (clusterRows || markerSelectionMode)
        return rows > 0 ? heatmapHeight() / rows : 0;
    var shown = Math.min(shownRows().length, rows);
    return shown > 0 ? heatmapHeight() / shown : 0;
}

// The vertical slot of a row: on the cluster-by-cluster page the display position of its cluster.
function rowSlot(row) {
    if (clusterRows)
        return sorting[row];
    return markerSelectionMode ? row : rowPosition[row];
}

function rowShown(row) {
    return markerSelectionMode || markerSelection[row] === 1;
}

function columnX(column) {
    return columnOffset() + sorting[column] * columnWidth();
}

// The columns in display order.
function displayOrder() {
    var order = [];
    for (var i = 0; i < sorting.length; ++i)
        order[sorting[i]] = i;
    return order;
}

// Sorting: which display position each column gets.
function computeSorting() {
    var n = clusterCount();
    var columns = [];
    for (var i = 0; i < n; ++i)
        columns.push(i);
    var order;
    if (dendrogramOn) {
        dendrogramClusters = clusterColumns();
        order = dendrogramOrder(dendrogramClusters);
    } else {
        var grouped = selectedCount() > 1;
        var group = function (i) { return grouped && selection[i] ? 0 : 1; };
        if (sortRow < 0 || sortRow >= rowCount()) {
            order = columns.filter(function (i) { return group(i) === 0; })
                        .concat(columns.filter(function (i) { return group(i) === 1; }));
        } else {
            var direction = ascending ? 1 : -1;
            order = columns.slice().sort(function (a, b) {
                if (group(a) !== group(b))
                    return group(a) - group(b);
                return direction * (cellValue(a, sortRow) - cellValue(b, sortRow));
            });
        }
    }
    sorting = [];
    for (var p = 0; p < order.length; ++p)
        sorting[order[p]] = p;
}

// A press on a row label: sort by that row; the same row again flips the direction.
function sortByRow(row) {
    if (row === sortRow)
        ascending = !ascending;
    sortRow = row;
    computeSorting();
    draw(500);
}

// Hierarchical clustering of the columns over the shown rows (Euclidean distance). Each item
// carries its column, which the clustering keeps on the leaves it returns.
function clusterColumns() {
    var rows = shownRows();
    var items = [];
    for (var i = 0; i < clusterCount(); ++i) {
        var values = [];
        for (var k = 0; k < rows.length; ++k)
            values.push(cellValue(i, rows[k]));
        values.column = i;
        items.push(values);
    }
    if (items.length === 0)
        return null;
    var tree = clusterfck.hcluster(items, "euclidean", "average");
    annotateDistances(tree);
    return tree;
}

function isLeaf(node) {
    return !node.left && !node.right;
}

function leavesOf(node, out) {
    if (isLeaf(node))
        out.push(node.value);
    else {
        leavesOf(node.right, out);
        leavesOf(node.left, out);
    }
    return out;
}

// The clustering library reports merges without their distances: each inner node gets the
// average-linkage distance its merge was made at; leaves get leafDistance.
function annotateDistances(node) {
    if (isLeaf(node)) {
        node.dist = leafDistance;
        return;
    }
    annotateDistances(node.left);
    annotateDistances(node.right);
    var a = leavesOf(node.left, []), b = leavesOf(node.right, []);
    var sum = 0;
    for (var i = 0; i < a.length; ++i)
        for (var j = 0; j < b.length; ++j)
            sum += clusterfck_euclidean(a[i], b[j]);
    node.dist = sum / (a.length * b.length);
}

function clusterfck_euclidean(u, v) {
    var total = 0;
    for (var i = 0; i < u.length; ++i)
        total += (u[i] - v[i]) * (u[i] - v[i]);
    return Math.sqrt(total);
}

// The leaves, right subtree before left.
function dendrogramOrder(tree) {
    if (!tree)
        return [];
    return leavesOf(tree, []).map(function (values) { return values.column; });
}

// The merges bottom-up: [columns of one group, columns of the other, distance], the group with
// the lowest column first, by increasing distance.
function dendrogramMerges() {
    var merges = [];
    var visit = function (node) {
        if (isLeaf(node))
            return;
        visit(node.left);
        visit(node.right);
        var byNumber = function (x, y) { return x - y; };
        var a = dendrogramOrder(node.left).sort(byNumber);
        var b = dendrogramOrder(node.right).sort(byNumber);
        merges.push(a[0] < b[0] ? [a, b, node.dist] : [b, a, node.dist]);
    };
    if (dendrogramClusters)
        visit(dendrogramClusters);
    merges.sort(function (x, y) { return x[2] - y[2]; });
    return merges;
}

function nodeDistance(node) {
    return node.dist >= leafDistance ? 0 : node.dist;
}

// Value range over the shown rows.
function shownValueRange() {
    var rows = shownRows();
    if (rows.length === 0)
        return null;
    var lower = Infinity, upper = -Infinity;
    for (var i = 0; i < clusterCount(); ++i)
        for (var k = 0; k < rows.length; ++k) {
            var v = cellValue(i, rows[k]);
            lower = Math.min(lower, v);
            upper = Math.max(upper, v);
        }
    if (lower > upper)
        return null;
    return [lower, upper];
}

// Parse and lay out new data.
function setData(json) {
    var parsed = JSON.parse(json);
    data = parsed;
    data.names = data.names || [];
    var widest = 0;
    for (var r = 0; r < data.names.length; ++r)
        widest = Math.max(widest, measureTextWidth(data.names[r], "12px arial"));
    labelWidth = Math.max(0, widest + 10);

    selection = [];
    for (var i = 0; i < clusterCount(); ++i)
        selection.push(0);
    if (selectedBeforeMerge >= 0) {
        if (selectedBeforeMerge < selection.length)
            selection[selectedBeforeMerge] = 1;
        selectedBeforeMerge = -1;
    }

    var first = markerSelection.length === 0;
    while (markerSelection.length < data.names.length)
        markerSelection.push(first ? 1 : 0);
    computeRowPositions();
    computeSorting();
    rebuildValueSlider();
    layout();
    log("Data set.");
}

function setSelection(list) {
    var before = selectedCount();
    selection = [];
    for (var i = 0; i < list.length; ++i)
        selection.push(list[i] ? 1 : 0);
    if (before > 1 || selectedCount() > 1)
        computeSorting();
    draw(500);
}

function setMarkerSelection(list) {
    if (data)
        return;
    while (markerSelection.length < list.length)
        markerSelection.push(0);
    for (var i = 0; i < list.length; ++i)
        markerSelection[i] = list[i] ? 1 : 0;
    computeRowPositions();
}

function resetMarkerSelection(list) {
    markerSelection = [];
    for (var i = 0; i < list.length; ++i)
        markerSelection.push(list[i] ? 1 : 0);
    computeRowPositions();
}

function addAvailableData(name) {
    if (availableData.indexOf(name) >= 0)
        return;
    availableData.push(name);
    d3.select("#dataChooser").append("option").attr("value", name).text(name);
}

function resize() {
    computeSizes();
    layout();
}

// Toggling a row in marker-selection mode.
function toggleRow(row) {
    markerSelection[row] = markerSelection[row] ? 0 : 1;
    computeRowPositions();
    rebuildValueSlider();
    if (dendrogramOn) {
        computeSorting();
        layout();
    } else {
        draw(500);
    }
}

function setMarkerSelectionMode(flag) {
    markerSelectionMode = flag;
    layout();
}

function setVariation(flag) {
    showVariation = flag;
    syncSwitch("variationSwitch", flag);
    draw(500);
}

function setDendrogram(flag) {
    dendrogramOn = flag;
    if (!flag)
        dendrogramClusters = null;
    syncSwitch("dendrogramSwitch", flag);
    computeSorting();
    layout();
}

function setDendrogramLabels(flag) {
    dendrogramLabelsOn = flag;
    syncSwitch("labelsSwitch", flag);
    drawDendrogram();
}

// Keeps a drawer switch in step with the menu.
function syncSwitch(id, flag) {
    var label = document.getElementById(id);
    if (!label)
        return;
    var input = label.querySelector("input");
    if (input)
        input.checked = flag;
    if (label.MaterialSwitch)
        flag ? label.MaterialSwitch.on() : label.MaterialSwitch.off();
}

// A new layout: rebuild the SVG and draw at once.
function layout() {
    var view = d3.select("#mainView");
    view.html("");
    if (!data)
        return;
    var svg = view.append("svg").attr("id", "heatmapSvg").attr("width", svgWidth)
                  .attr("height", svgHeight).style("background-color", "#fcfcfc")
                  .on("contextmenu", function () { openContextMenu(this, null); });
    svg.append("g").attr("id", "dendrogram");
    var heat = svg.append("g").attr("id", "heatmap");
    heat.append("g").attr("id", "cells");
    heat.append("g").attr("id", "rowLabels");
    heat.append("g").attr("id", "columnLabels");
    heat.append("g").attr("id", "outlines");
    draw(0);
}

// Draws every part, moving to the new state in `duration` ms.
function draw(duration) {
    if (!data || d3.select("#heatmapSvg").empty())
        return;
    d3.select("#heatmap").attr("transform", "translate(0," + heatmapTop() + ")");
    drawCells(duration);
    drawRowLabels(duration);
    drawColumnLabels(duration);
    drawOutlines(duration);
    drawDendrogram();
}

function transitioned(selectionOf, duration) {
    return duration > 0 ? selectionOf.transition().duration(duration) : selectionOf;
}

function drawCells(duration) {
    var w = columnWidth(), h = rowHeight();
    var columns = d3.select("#cells").selectAll("g.column")
                      .data(d3.range(clusterCount()), function (i) { return i; });
    columns.exit().remove();
    var entered = columns.enter().append("g").attr("class", "column")
                      .on("contextmenu", function (i) { openContextMenu(this, i); });
    var all = entered.merge(columns);
    transitioned(all, duration).attr("transform", function (i) {
        return "translate(" + columnX(i) + ",0)";
    });

    var cells = all.selectAll("g.cellGroup").data(function (i) {
        return d3.range(rowCount()).map(function (r) { return { column: i, row: r }; });
    });
    cells.exit().remove();
    var newCells = cells.enter().append("g").attr("class", "cellGroup")
                       .on("click", function (d) { cellClicked(d); })
                       .on("mouseenter", function (d) { cellHovered(d); })
                       .on("mouseleave", function (d) { cellHovered(d); });
    newCells.append("rect").attr("class", "cellBackground");
    newCells.append("rect").attr("class", "cell");
    var merged = newCells.merge(cells);
    merged.style("display", function (d) { return rowShown(d.row) ? null : "none"; });
    transitioned(merged.select("rect.cellBackground"), duration)
        .attr("x", 0).attr("width", w).attr("height", h)
        .attr("y", function (d) { return rowShown(d.row) ? rowSlot(d.row) * h : 0; });
    transitioned(merged.select("rect.cell"), duration)
        .attr("x", function (d) { return (w - w * factor(d)) / 2; })
        .attr("y", function (d) {
            return (rowShown(d.row) ? rowSlot(d.row) * h : 0) + (h - h * factor(d)) / 2;
        })
        .attr("width", function (d) { return w * factor(d); })
        .attr("height", function (d) { return h * factor(d); })
        .style("fill", function (d) { return colorOf(cellValue(d.column, d.row)); });
}

function factor(d) {
    return showVariation ? variationScale(cellVariation(d.column, d.row)) : 1.0;
}

function drawRowLabels(duration) {
    var h = rowHeight();
    var rows = d3.select("#rowLabels").selectAll("g.rowLabelGroup")
                   .data(d3.range(rowCount()), function (r) { return r; });
    rows.exit().remove();
    var entered = rows.enter().append("g").attr("class", "rowLabelGroup");
    entered.append("text").attr("class", "rowLabel").attr("text-anchor", "end")
        .attr("dy", "0.35em")
        .on("mouseenter", function (r) { rowLabelHovered(r); })
        .on("mousedown", function (r) { rowLabelPressed(r); });
    var toggle = entered.append("g").attr("class", "rowToggle")
                     .on("mousedown", function (r) { toggleRow(r); });
    toggle.append("circle").attr("r", 7.5).attr("cy", -1);
    toggle.append("rect").attr("class", "rowToggleBar rowToggleHorizontal")
        .attr("width", 7).attr("height", 2.5).attr("x", -3.5).attr("y", -2.25);
    toggle.append("rect").attr("class", "rowToggleBar rowToggleVertical")
        .attr("width", 2.5).attr("height", 7).attr("x", -1.25).attr("y", -4.5);
    var all = entered.merge(rows);
    all.select("text.rowLabel").text(function (r) { return data.names[r]; })
        .attr("x", labelWidth - 5);
    transitioned(all, duration).attr("transform", function (r) {
        var shown = rowShown(r);
        var shift = shown ? 0 : -hiddenRowShift;
        var slot = shown ? rowSlot(r) : (rowPosition[r] || 0);
        return "translate(" + shift + "," + (slot * h + h / 2) + ")";
    });
    all.select("g.rowToggle")
        .attr("transform", "translate(" + (labelWidth + toggleWidth / 2.5) + ",0)")
        .style("opacity", markerSelectionMode ? 1 : 0)
        .style("display", markerSelectionMode ? null : "none");
    all.select("g.rowToggle circle").style("fill", function (r) {
        return markerSelection[r] ? "red" : "green";
    });
    all.select("rect.rowToggleVertical").style("display", function (r) {
        return markerSelection[r] ? "none" : null;
    });
}

function drawColumnLabels(duration) {
    var w = columnWidth();
    var band = d3.select("#columnLabels")
                   .attr("transform", "translate(0," + heatmapHeight() + ")");
    var labels = band.selectAll("g.columnLabelGroup")
                     .data(d3.range(clusterCount()), function (i) { return i; });
    labels.exit().remove();
    var entered = labels.enter().append("g").attr("class", "columnLabelGroup")
                      .on("click", function (i) { openRenameDialog(i); });
    entered.append("rect").attr("class", "columnLabelBackground");
    entered.append("text").attr("class", "columnLabel").attr("text-anchor", "end")
        .attr("dy", "0.35em");
    var all = entered.merge(labels);
    transitioned(all, duration).attr("transform", function (i) {
        return "translate(" + (columnX(i) + w / 2) + ",0)";
    });
    all.select("rect.columnLabelBackground").attr("x", -w / 2).attr("width", w)
        .attr("height", columnLabelHeight);
    all.select("text.columnLabel").text(function (i) { return data.nodes[i].name; })
        .attr("transform", "translate(0,10) rotate(-90)");
}

// Outlines of the selected columns: one block, or per column with the dendrogram on.
function drawOutlines(duration) {
    var outlines = d3.select("#outlines");
    outlines.html("");
    var w = columnWidth(), top = 0, bottom = heatmapHeight();
    var order = displayOrder();
    var count = selectedCount();
    var edges = [];
    var positions = [];
    for (var p = 0; p < order.length; ++p)
        if (selection[order[p]])
            positions.push(p);
    if (positions.length === 0)
        return;
    var x = function (p) { return columnOffset() + p * w; };
    if (!dendrogramOn || count === 1) {
        var left = x(positions[0]), right = x(positions[positions.length - 1] + 1);
        edges.push([left - 1.5, top, right + 1.5, top], [left - 1.5, bottom, right + 1.5, bottom],
                   [left, top, left, bottom], [right, top, right, bottom]);
    } else {
        for (var k = 0; k < positions.length; ++k) {
            var pos = positions[k];
            var l = x(pos), r = x(pos + 1);
            edges.push([l - 1.5, top, r + 1.5, top], [l - 1.5, bottom, r + 1.5, bottom]);
            if (k === 0 || positions[k - 1] !== pos - 1)
                edges.push([l, top, l, bottom]);
            if (k === positions.length - 1 || positions[k + 1] !== pos + 1)
                edges.push([r, top, r, bottom]);
        }
    }
    var lines = outlines.selectAll("line").data(edges).enter().append("line")
                    .attr("class", "selectionOutline")
                    .attr("x1", function (e) { return e[0]; }).attr("y1", function (e) { return e[1]; })
                    .attr("x2", function (e) { return e[2]; }).attr("y2", function (e) { return e[3]; })
                    .style("stroke", outlineColor).style("stroke-width", 0);
    transitioned(lines, duration > 0 ? Math.min(duration, 400) : 0)
        .style("stroke-width", outlineWidth);
}

function drawDendrogram() {
    var group = d3.select("#dendrogram");
    if (group.empty())
        return;
    group.html("");
    if (!dendrogramOn || !dendrogramClusters)
        return;
    var w = columnWidth();
    var root = d3.hierarchy(dendrogramClusters, function (node) {
        return isLeaf(node) ? null : [node.right, node.left];
    });
    var span = Math.max(0, w * (clusterCount() - 1));
    d3.cluster().size([span, dendrogramHeight - dendrogramMargin])
        .separation(function () { return 1; })(root);
    var top = Math.round(nodeDistance(dendrogramClusters) + 0.49);
    var height = d3.scaleLinear().domain([0, top > 0 ? top : 1])
                     .range([dendrogramHeight, dendrogramMargin]);
    var xOf = function (node) { return columnOffset() + w / 2 + node.x; };
    var yOf = function (node) { return height(nodeDistance(node.data)); };
    group.selectAll("path.dendrogramLink").data(root.links()).enter().append("path")
        .attr("class", "dendrogramLink")
        .attr("d", function (link) {
            return "M" + xOf(link.source) + "," + yOf(link.source) + "H" + xOf(link.target) +
                   "V" + yOf(link.target);
        });
    if (!dendrogramLabelsOn)
        return;
    var inner = root.descendants().filter(function (node) {
        return node.data.dist < leafDistance;
    });
    group.selectAll("text.dendrogramLabel").data(inner).enter().append("text")
        .attr("class", "dendrogramLabel").attr("text-anchor", "middle")
        .attr("x", function (node) {
            if (!node.parent)
                return xOf(node);
            return xOf(node) + (node.parent.children[1] === node ? 20 : -20);
        })
        .attr("y", function (node) { return yOf(node) - 2; })
        .text(function (node) { return node.data.dist.toFixed(2); });
}

// Interactions.
function cellClicked(d) {
    if (onCellClicked) {
        onCellClicked(d);
        return;
    }
    var was = selection[d.column];
    if (!d3.event || !d3.event.shiftKey)
        for (var i = 0; i < selection.length; ++i)
            selection[i] = 0;
    selection[d.column] = was ? 0 : 1;
    if (bridgeAvailable)
        Qt.js_selectionUpdated(selection);
    computeSorting();
    draw(500);
}

function cellHovered(d) {
    if (bridgeAvailable)
        Qt.js_highlightUpdated(d.column);
}

function rowLabelHovered(row) {
    if (bridgeAvailable)
        Qt.js_highlightMarker(data.names[row]);
}

function rowLabelPressed(row) {
    if (markerSelectionMode || dendrogramOn || !rowShown(row))
        return;
    sortByRow(row);
}

// The new single selection from the keys, with the outline moving in `duration` ms.
function selectColumnAt(position, duration) {
    var order = displayOrder();
    if (position < 0 || position >= order.length)
        return;
    for (var i = 0; i < selection.length; ++i)
        selection[i] = 0;
    selection[order[position]] = 1;
    if (bridgeAvailable && !clusterRows)
        Qt.js_selectionUpdated(selection);
    drawOutlines(duration);
}

// The right-click menu; its entries come from the page script's contextMenuItems().
var heatmapContextMenu = d3.contextMenu(function () { return contextMenuItems(); });

function openContextMenu(element, column) {
    heatmapContextMenu.call(element, column, column);
}

// Value-range slider.
var valueSliderElement = null;

function rebuildValueSlider() {
    valueSliderElement = document.getElementById("valueSlider");
    var range = data ? shownValueRange() : null;
    if (data && !range)
        return;
    if (valueSliderElement.noUiSlider)
        valueSliderElement.noUiSlider.destroy();
    if (!range) {
        noUiSlider.create(valueSliderElement, {
            start: [20, 80], connect: true, range: { "min": 0, "max": 100 }
        });
        return;
    }
    valueRange = range;
    userBounds = [range[0], range[1]];
    setColormapDomain(userBounds[0], userBounds[1]);
    setLegendBounds(userBounds[0], userBounds[1]);
    noUiSlider.create(valueSliderElement, {
        start: [userBounds[0], userBounds[1]],
        connect: true,
        range: { "min": range[0], "max": range[1] > range[0] ? range[1] : range[0] + 1.0 },
        pips: { mode: "positions", values: [0, 25, 50, 75, 100], density: 7,
                format: wNumb({ decimals: 2 }) }
    });
    valueSliderElement.noUiSlider.on("slide", function (values, handle) {
        setUserBound(handle, parseFloat(values[handle]));
    });
}

function setUserBound(handle, value) {
    userBounds[handle] = value;
    setColormapDomain(userBounds[0], userBounds[1]);
    setLegendBounds(userBounds[0], userBounds[1]);
    drawCells(0);
}

// Rename dialog.
var renameColumn = -1;

function openRenameDialog(column) {
    renameColumn = column;
    var input = document.getElementById("subsetNameInput");
    input.value = data.nodes[column].name;
    updateSaveNameButton();
    var dialog = d3.select("#renameDialog").style("display", "block");
    dialog.select(".modalContent").style("top", "-300px").transition().duration(500)
        .style("top", "0px");
    input.focus();
}

function closeRenameDialog() {
    var dialog = d3.select("#renameDialog");
    dialog.select(".modalContent").transition().duration(500).style("top", "-300px");
    dialog.transition().delay(500).duration(0).style("display", "none");
    renameColumn = -1;
}

function updateSaveNameButton() {
    document.getElementById("saveNameButton").disabled =
        document.getElementById("subsetNameInput").value.length === 0;
}

function saveSubsetName() {
    var text = document.getElementById("subsetNameInput").value;
    if (text.length === 0 || renameColumn < 0)
        return;
    if (bridgeAvailable)
        Qt.js_setSubsetName(renameColumn, text);
    closeRenameDialog();
}

function initRenameDialog() {
    var input = document.getElementById("subsetNameInput");
    input.addEventListener("input", updateSaveNameButton);
    input.addEventListener("keydown", function (event) {
        if (event.keyCode === 13)
            saveSubsetName();
        event.stopPropagation();
    });
    document.getElementById("saveNameButton").addEventListener("click", saveSubsetName);
    document.getElementById("cancelNameButton").addEventListener("click", closeRenameDialog);
}

// The drawer's controls.
function initDrawerControls() {
    d3.select("#dataChooser").on("change", function () {
        if (bridgeAvailable)
            Qt.js_selectData(this.value);
    });
    d3.select("#variationInput").on("change", function () { setVariation(this.checked); });
    d3.select("#dendrogramInput").on("change", function () { setDendrogram(this.checked); });
    d3.select("#labelsInput").on("change", function () { setDendrogramLabels(this.checked); });
    if (!bridgeAvailable) {
        d3.select("#debugButtons").style("display", null);
        d3.select("#smallTestcase").on("click", function () { setData(debugHeatmapSmall); });
        d3.select("#largeTestcase").on("click", function () { setData(debugHeatmapLarge()); });
        d3.select("#debugButton").on("click", function () {
            log("rows " + rowCount() + ", columns " + clusterCount() + ", sorting " + sorting);
        });
    }
}

// A host call that throws must not leave the handler: an exception escaping into the host's
// emit brings the web view down. It is logged as the window's error handler would.
function guarded(handler) {
    return function () {
        try {
            handler.apply(null, arguments);
        } catch (e) {
            log("Error: " + e.message + "\nURL: " + document.URL + "\nLine: " + (e.line || 0));
        }
    };
}

// Connects the host's signals; false without the host.
function connectHost(handlers) {
    try {
        for (var name in handlers)
            Qt[name].connect(guarded(handlers[name]));
        return true;
    } catch (e) {
        return false;
    }
}

function startPage(handlers) {
    bridgeAvailable = typeof Qt !== "undefined" && connectHost(handlers);
    computeSizes();
    buildLegend(function () { draw(0); });
    initDrawer();
    initDrawerControls();
    initRenameDialog();
    initKeys();
    rebuildValueSlider();
    window.onresize = resize;
    if (!bridgeAvailable)
        setData(debugHeatmapSmall);
}
