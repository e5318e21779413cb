// The cluster-by-cluster page: clusters on both axes, the rows in the columns' order. A click on a
// cell reports its column and row clusters; the outline shows the selection the host sends. The
// arrow keys move the outline only (the host takes two clusters, not a selection list).

clusterRows = true;

onCellClicked = function (d) {
    if (bridgeAvailable)
        Qt.js_selectionUpdated(d.column, d.row);
};

rowLabelHovered = function (row) {
    if (bridgeAvailable)
        Qt.js_highlightMarker(data.names[row]);
};

startPage({
    "qt_setData": setData,
    "qt_setSelection": setSelection,
    "qt_setHighlight": function () {},
    "qt_addAvailableData": addAvailableData,
    "qt_setMarkerSelection": setMarkerSelection,
    "qt_resetMarkerSelection": resetMarkerSelection,
    "qt_resize": resize
});
