// Logging through the host and a text measure, shared by the pages.

// A log line goes to the host's js_debug, or to the console when the page runs without the host.
function log(text) {
    if (bridgeAvailable && typeof Qt !== "undefined")
        Qt.js_debug(String(text));
    else
        console.log(text);
}

window.onerror = function (message, url, line) {
    log("Error: " + message + "\nURL: " + url + "\nLine: " + line);
};

var textMeasureElement = null;

// The width in pixels of `text` drawn unwrapped in `font` ("12px arial" by default).
function measureTextWidth(text, font) {
    if (!textMeasureElement) {
        textMeasureElement = document.createElement("span");
        textMeasureElement.style.position = "absolute";
        textMeasureElement.style.visibility = "hidden";
        textMeasureElement.style.whiteSpace = "nowrap";
        textMeasureElement.style.left = "-10000px";
        textMeasureElement.style.top = "-10000px";
        document.body.appendChild(textMeasureElement);
    }
    textMeasureElement.style.font = font || "12px arial";
    textMeasureElement.textContent = String(text);
    return textMeasureElement.getBoundingClientRect().width;
}
