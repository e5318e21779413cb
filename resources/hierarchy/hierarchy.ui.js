// The sunburst page's context menu and value slider. Uses the page state of hierarchy.js.

// The entries of a node's context menu; in demo mode only the picture can be saved.
function contextMenuItems() {
    var saveImage = { title: "Save Hierarchy as Image ...", action: function () { saveSVG(); } };
    if (demoMode)
        return [saveImage];
    return [
        {
            title: "Zoom into Cluster",
            action: function (node) {
                if (bridgeAvailable)
                    Qt.js_drillIntoCluster(node.data.name, node.data.cName, node.data.cId,
                                           node.parent ? node.parent.data.name : "",
                                           maxVariationMarker(node));
            }
        },
        { divider: true },
        saveImage,
        { title: "Save Hierarchy as html ...", action: function () { saveJSON(); } }
    ];
}

// With d3 v4 the menu's actions get the node the menu was opened on.
var nodeContextMenu = d3.contextMenu(function () { return contextMenuItems(); });

// The quantity the colours and the slider show.
function colouredRange() {
    return variationActive ? variationRange : expressionRange;
}

var valueSliderElement = document.getElementById("valueSlider");

// Rebuilds the slider over the coloured quantity. Demo mode takes the quantity's full range as
// bounds; otherwise the old bounds are kept within the range.
function rebuildValueSlider() {
    var range = colouredRange();
    if (demoMode) {
        userBounds = [range[0], range[1]];
    } else {
        userBounds = [Math.min(Math.max(userBounds[0], range[0]), range[1]),
                      Math.min(Math.max(userBounds[1], range[0]), range[1])];
    }
    setColormapDomain(userBounds[0], userBounds[1]);
    setLegendBounds(userBounds[0], userBounds[1]);

    if (valueSliderElement.noUiSlider)
        valueSliderElement.noUiSlider.destroy();
    var lower = Math.min(0.0, range[0]);
    var upper = Math.max(5.0, range[1]);
    noUiSlider.create(valueSliderElement, {
        start: [userBounds[0], userBounds[1]],
        connect: true,
        range: { "min": lower, "max": upper > lower ? upper : lower + 1.0 },
        pips: {
            mode: "positions",
            values: [0, 25, 50, 75, 100],
            density: 7,
            format: wNumb({ decimals: 2 })
        }
    });
    valueSliderElement.noUiSlider.on("slide", function (values, handle, unencoded) {
        userBounds[handle] = Number(unencoded[handle]);
        setColormapDomain(userBounds[0], userBounds[1]);
        setLegendBounds(userBounds[0], userBounds[1]);
        layout();
    });
}

function switchExpression() {
    variationActive = !variationActive;
    rebuildValueSlider();
    layout();
}

function switchUniformSize() {
    sizeMode = !sizeMode;
    layout();
}

document.getElementById("expressionInput").onchange = switchExpression;
document.getElementById("uniformSizeInput").onchange = switchUniformSize;
document.getElementById("screenshotButton").onclick = function () { saveSVG(); };
document.getElementById("dataChooser").onchange = function () {
    var name = this.value;
    if (name && bridgeAvailable)
        Qt.js_selectData(name);
};
