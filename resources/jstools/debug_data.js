// Sample data for pages opened outside the host (no "Qt"): heat-map and hierarchy JSON texts in
// the shapes the host sends.

var debugHeatmapSmall = "{\"nodes\": [{\"name\": \"Cluster 1\", \"size\": 100, \"expression\": [0.0, 0.7, 1.4, 2.1, 2.8, 3.5], \"stddev\": [0.1, 0.3, 0.5, 0.7, 0.1, 0.3]}, {\"name\": \"Cluster 2\", \"size\": 110, \"expression\": [1.3, 2.0, 2.7, 3.4, 4.1, 4.8], \"stddev\": [0.3, 0.5, 0.7, 0.1, 0.3, 0.5]}, {\"name\": \"Cluster 3\", \"size\": 120, \"expression\": [2.6, 3.3, 4.0, 4.7, 0.4, 1.1], \"stddev\": [0.5, 0.7, 0.1, 0.3, 0.5, 0.7]}, {\"name\": \"Cluster 4\", \"size\": 130, \"expression\": [3.9, 4.6, 0.3, 1.0, 1.7, 2.4], \"stddev\": [0.7, 0.1, 0.3, 0.5, 0.7, 0.1]}], \"names\": [\"CD3\", \"CD4\", \"CD8\", \"CD19\", \"CD56\", \"CD14\"], \"links\": []}";

// A larger heat map, made when the page asks for it: 30 clusters by 60 markers.
function debugHeatmapLarge() {
    var nodes = [];
    var names = [];
    var i, j;
    for (j = 0; j < 60; ++j)
        names.push("Marker " + (j + 1));
    for (i = 0; i < 30; ++i) {
        var expression = [];
        var stddev = [];
        for (j = 0; j < 60; ++j) {
            expression.push(((i * 7 + j * 13) % 50) / 10);
            stddev.push(((i + j) % 5) / 10 + 0.1);
        }
        nodes.push({ "name": "Cluster " + (i + 1), "size": 100 + i, "expression": expression,
                     "stddev": stddev });
    }
    return JSON.stringify({ "nodes": nodes, "names": names, "links": [] });
}

// A hierarchy of four maps and two leaf clusters; markers are indexed 0 to 5.
var debugHierarchy = "{\"name\": \"Overview\", \"image\": [\"iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGM4ceISVsQwtCQAk72Ygc3NJPAAAAAASUVORK5CYII=\", \"iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGM4ceISVsQwtCQAk72Ygc3NJPAAAAAASUVORK5CYII=\", \"iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGM4ceISVsQwtCQAk72Ygc3NJPAAAAAASUVORK5CYII=\"], \"size\": 1000, \"isLeaf\": false, \"cId\": \"-1\", \"cName\": \"\", \"displayName\": \"Overview\", \"hue\": -1.0, \"color\": \"\", \"expression\": [], \"variation\": [], \"markerOrder\": [], \"children\": [{\"name\": \"Cluster 1\", \"image\": [\"iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGOoWPAMK2IYWhIAtid/gUk1mJsAAAAASUVORK5CYII=\", \"iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGOoWPAMK2IYWhIAtid/gUk1mJsAAAAASUVORK5CYII=\", \"iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGOoWPAMK2IYWhIAtid/gUk1mJsAAAAASUVORK5CYII=\"], \"size\": 400, \"isLeaf\": false, \"cId\": \"0\", \"cName\": \"Overview - level0\", \"displayName\": \"Cluster 1\", \"hue\": 0.0, \"color\": \"#E41A1C\", \"expression\": [2.1, 1.5, 0.9, 0.4], \"variation\": [1.8, 1.1, 0.7, 0.2], \"markerOrder\": [0, 3, 5, 1], \"children\": [{\"name\": \"Cluster 1.1\", \"image\": [\"\", \"\", \"\"], \"size\": 250, \"isLeaf\": true, \"cId\": \"0\", \"cName\": \"Cluster 1 - level1\", \"displayName\": \"Cluster 1.1\", \"hue\": 0.0, \"color\": \"#377EB8\", \"expression\": [1.2, 0.8, 0.5, 0.1], \"variation\": [0.9, 0.6, 0.3, 0.1], \"markerOrder\": [2, 4, 0, 1]}, {\"name\": \"Cluster 1.2\", \"image\": [\"\", \"\", \"\"], \"size\": 150, \"isLeaf\": true, \"cId\": \"1\", \"cName\": \"Cluster 1 - level1\", \"displayName\": \"Cluster 1.2\", \"hue\": 180.0, \"color\": \"#4DAF4A\", \"expression\": [3.0, 2.2, 1.0, 0.3], \"variation\": [2.5, 1.9, 0.6, 0.2], \"markerOrder\": [1, 0, 2, 5]}]}, {\"name\": \"Cluster 2\", \"image\": [\"iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGNoOtGDFTEMLQkA5ut1ga5A3UsAAAAASUVORK5CYII=\", \"iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGNoOtGDFTEMLQkA5ut1ga5A3UsAAAAASUVORK5CYII=\", \"iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGNoOtGDFTEMLQkA5ut1ga5A3UsAAAAASUVORK5CYII=\"], \"size\": 350, \"isLeaf\": false, \"cId\": \"1\", \"cName\": \"Overview - level0\", \"displayName\": \"Cluster 2\", \"hue\": 120.0, \"color\": \"#984EA3\", \"expression\": [1.7, 1.2, 1.1, 0.6], \"variation\": [1.4, 1.0, 0.8, 0.5], \"markerOrder\": [4, 2, 1, 3]}, {\"name\": \"Cluster 3\", \"image\": [\"\", \"\", \"\"], \"size\": 250, \"isLeaf\": true, \"cId\": \"2\", \"cName\": \"Overview - level0\", \"displayName\": \"Cluster 3\", \"hue\": 240.0, \"color\": \"#FF7F00\", \"expression\": [0.9, 0.7, 0.3, 0.2], \"variation\": [0.8], \"markerOrder\": [5, 1, 4, 0]}]}";

var debugMarkerNames = ["CD3", "CD4", "CD8", "CD19", "CD56", "CD14"];
