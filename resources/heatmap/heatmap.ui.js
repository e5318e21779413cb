// The heat-map page's context menu. Uses the page state of heatmap.core.js.

function contextMenuItems() {
    var items = [];
    if (bridgeAvailable && selectedCount() > 1) {
        items.push({ title: "Merge Selected Clusters", action: function () { mergeSelected(); } });
        items.push({ divider: true });
    }
    items.push(
        { title: "Toggle Marker Selection",
          action: function () { setMarkerSelectionMode(!markerSelectionMode); } },
        { title: "Toggle Variation", action: function () { setVariation(!showVariation); } },
        { title: "Toggle Dendrogram", action: function () { setDendrogram(!dendrogramOn); } },
        { title: "Toggle Dendrogram Labels",
          action: function () { setDendrogramLabels(!dendrogramLabelsOn); } });
    if (bridgeAvailable) {
        items.push(
            { divider: true },
            { title: "Save Clusters as ...", action: function () { Qt.js_saveClusters(); } },
            { title: "Save Cell Origins as CSV ...",
              action: function () { Qt.js_saveStatistics(); } },
            { divider: true },
            { title: "Save Heatmap as Image ...", action: function () { saveSVG(); } },
            { title: "Save Heatmap as CSV ...", action: function () { Qt.js_saveCSV(); } });
    }
    return items;
}

// The first selected column is selected again when the merged data arrive.
function mergeSelected() {
    for (var i = 0; i < selection.length; ++i)
        if (selection[i]) {
            selectedBeforeMerge = i;
            break;
        }
    Qt.js_mergeClusters(selection);
}
