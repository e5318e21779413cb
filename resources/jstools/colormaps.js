// The colour maps shared by every page: fourteen d3-scale-chromatic maps, each with a continuous
// and a discrete form of ten colours, the colour of a value under the active map, and the SVG
// gradients that draw the maps in the legend. Needs d3 (v4) and d3-scale-chromatic.

var colormapNames = ["spectral", "RdYlBu", "PiYG", "PuOr", "Magma", "Plasma", "Viridis", "RdPu",
                     "YlGnBu", "Greys", "BuPu", "YlOrRd", "Reds", "Qual"];

// The diverging maps run from red to blue; they are turned round so that high values get the
// colours of the scheme's start.
var reversedColormapCount = 4;
var qualitativeColormap = 13;
var discreteColorCount = 10;

var activeColormap = 6;
var discreteColormapActive = false;
var colormapDomain = [0.0, 5.0];

function qualitativeInterpolator(t) {
    var scheme = d3.schemeSet3;
    var index = Math.min(scheme.length - 1, Math.max(0, Math.floor(t * scheme.length)));
    return scheme[index];
}

var colormapInterpolators = [
    d3.interpolateSpectral, d3.interpolateRdYlBu, d3.interpolatePiYG, d3.interpolatePuOr,
    d3.interpolateMagma, d3.interpolatePlasma, d3.interpolateViridis, d3.interpolateRdPu,
    d3.interpolateYlGnBu, d3.interpolateGreys, d3.interpolateBuPu, d3.interpolateYlOrRd,
    d3.interpolateReds, qualitativeInterpolator
];

function isReversedColormap(index) {
    return index < reversedColormapCount;
}

// Ten colours per map, from the colour of the lowest values to that of the highest.
function buildDiscreteColors(index) {
    var colors = [];
    var j;
    if (index === qualitativeColormap) {
        for (j = 0; j < discreteColorCount; ++j)
            colors.push(d3.schemeSet3[j]);
        return colors;
    }
    for (j = 0; j < discreteColorCount; ++j)
        colors.push(d3.rgb(colormapInterpolators[index](j / (discreteColorCount - 1))).toString());
    if (isReversedColormap(index))
        colors.reverse();
    return colors;
}

var discreteColormaps = [];
(function () {
    for (var i = 0; i < colormapNames.length; ++i)
        discreteColormaps.push(buildDiscreteColors(i));
})();

// The colour at a fraction t of the domain (0 lowest, 1 highest) under map `index`.
function colormapColorAt(index, t, discrete) {
    t = Math.min(1, Math.max(0, t));
    if (discrete || index === qualitativeColormap) {
        var k = Math.min(discreteColorCount - 1, Math.floor(t * discreteColorCount));
        return discreteColormaps[index][k];
    }
    return d3.rgb(colormapInterpolators[index](isReversedColormap(index) ? 1 - t : t)).toString();
}

var colormapScale = null;

// Rebuilds the scale of the active map over the domain: a quantize scale over the ten discrete
// colours for the discrete form and for "Qual", else a sequential scale of the interpolator.
function updateColormapScale() {
    var lower = colormapDomain[0];
    var upper = colormapDomain[1];
    if (discreteColormapActive || activeColormap === qualitativeColormap) {
        colormapScale = d3.scaleQuantize().domain([lower, upper])
                            .range(discreteColormaps[activeColormap]);
    } else {
        colormapScale = d3.scaleSequential(colormapInterpolators[activeColormap])
                            .domain(isReversedColormap(activeColormap) ? [upper, lower]
                                                                       : [lower, upper]);
    }
}

function setColormapDomain(lower, upper) {
    colormapDomain = [Number(lower), Number(upper)];
    updateColormapScale();
}

function setActiveColormap(index) {
    if (index >= 0 && index < colormapNames.length)
        activeColormap = index;
    updateColormapScale();
}

function setDiscreteColormap(flag) {
    discreteColormapActive = flag ? true : false;
    updateColormapScale();
}

// The colour of a value under the active map and the domain.
function colorOf(value) {
    return colormapScale(value);
}

function colormapGradientId(index, discrete) {
    return colormapNames[index] + (discrete ? "_discrete" : "");
}

// Appends both gradients of every map to an SVG defs selection. They run from the bottom (0 %,
// low values) to the top (100 %): ten evenly spaced stops for the continuous form, two stops at
// the edges of each tenth for the discrete form (hard steps). "Qual" is stepped in both.
function appendColormapGradients(defs) {
    for (var i = 0; i < colormapNames.length; ++i) {
        appendColormapGradient(defs, i, false);
        appendColormapGradient(defs, i, true);
    }
}

function appendColormapGradient(defs, index, discrete) {
    var gradient = defs.append("linearGradient")
                       .attr("id", colormapGradientId(index, discrete))
                       .attr("x1", "0%").attr("y1", "100%")
                       .attr("x2", "0%").attr("y2", "0%");
    var j;
    if (discrete || index === qualitativeColormap) {
        var colors = discreteColormaps[index];
        for (j = 0; j < colors.length; ++j) {
            gradient.append("stop").attr("offset", (100 * j / colors.length) + "%")
                .attr("stop-color", colors[j]);
            gradient.append("stop").attr("offset", (100 * (j + 1) / colors.length) + "%")
                .attr("stop-color", colors[j]);
        }
        return;
    }
    for (j = 0; j < discreteColorCount; ++j) {
        var t = j / (discreteColorCount - 1);
        gradient.append("stop").attr("offset", (100 * t) + "%")
            .attr("stop-color", colormapColorAt(index, t, false));
    }
}

updateColormapScale();
