// Values every page shares. The pages clear bridgeAvailable when "Qt" cannot be connected (the
// page was opened outside its host); every call into the host checks it.
var bridgeAvailable = true;
var TWO_PI = 2 * Math.PI;
var width = 500;
var height = 500;
