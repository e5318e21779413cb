// The heat-map page: clusters against markers. Connects the host and starts the page.

startPage({
    "qt_setData": setData,
    "qt_setSelection": setSelection,
    "qt_setHighlight": function () {},
    "qt_addAvailableData": addAvailableData,
    "qt_setMarkerSelection": setMarkerSelection,
    "qt_resetMarkerSelection": resetMarkerSelection,
    "qt_resize": resize
});
