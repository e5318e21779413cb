// The icicle page's context menu and value slider. Uses the page state of hierarchy.js.

// Offered only on nodes without children that are not leaves: clusters that can get a map.
function contextMenuItems() {
    return [
        {
            title: "Zoom into Cluster",
            action: function (d) {
                if (bridgeAvailable)
                    Qt.js_drillIntoCluster(d.data.name, d.data.cName, d.data.cId,
                                           d.parent ? d.parent.data.name : "", d.maxIdx);
            }
        },
        { divider: true },
        { title: "Save Hierarchy as Image ...", action: function () { saveSVG(); } }
    ];
}

var drillMenu = d3.contextMenu(function () { return contextMenuItems(); });

function canDrillInto(d) {
    return d && !d.children && !d.data.isLeaf;
}

function nodeContextMenu(d) {
    if (canDrillInto(d))
        drillMenu.call(this, d);
}

function colouredRange() {
    return variationActive ? variationRange : expressionRange;
}

var valueSliderElement = document.getElementById("valueSlider");

// Rebuilds the slider over the coloured quantity, keeping the old bounds within its range.
function rebuildValueSlider() {
    var range = colouredRange();
    userBounds = [Math.min(Math.max(userBounds[0], range[0]), range[1]),
                  Math.min(Math.max(userBounds[1], range[0]), range[1])];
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

function switchVariation() {
    variationActive = !variationActive;
    rebuildValueSlider();
    layout();
}

function switchUniformSize() {
    sizeMode = !sizeMode;
    layout();
}

document.getElementById("variationInput").onchange = switchVariation;
document.getElementById("uniformSizeInput").onchange = switchUniformSize;
document.getElementById("dataChooser").onchange = function () {
    var name = this.value;
    if (name && bridgeAvailable)
        Qt.js_selectData(name);
};
