// The arrow keys of the heat-map pages: Left and Right move a single selected column one display
// position, Down selects the first displayed column and Up the last. Uses heatmap.core.js.

var keyLeft = 37;
var keyUp = 38;
var keyRight = 39;
var keyDown = 40;

function keyPressed(event) {
    if (!data)
        return;
    var count = selectedCount();
    if (count > 1)
        return;
    var order = displayOrder();
    var current = -1;
    for (var p = 0; p < order.length; ++p)
        if (selection[order[p]])
            current = p;
    switch (event.keyCode) {
    case keyLeft:
        if (count === 1 && current > 0)
            selectColumnAt(current - 1, 200);
        break;
    case keyRight:
        if (count === 1 && current < order.length - 1)
            selectColumnAt(current + 1, 200);
        break;
    case keyDown:
        selectColumnAt(0, 750);
        break;
    case keyUp:
        selectColumnAt(order.length - 1, 750);
        break;
    default:
        return;
    }
    event.preventDefault();
}

function initKeys() {
    document.body.addEventListener("keydown", keyPressed);
}
