#pragma once
// Colour texts and the Viridis ramp that colours numeric meta-data labels.
#include <QColor>

#include <string>

// The 256-entry Viridis colour map (red, green, blue in 0..1), as published with matplotlib.
extern const float viridisTable[256][3];

// "#" and six upper-case hexadecimal digits ("#1A2B3C").
std::string colorToHexString(const QColor& color);

// The ramp entry nearest to value * 255 (halves away from zero); values below 0, and NaN, give the
// first entry, values above 1 the last.
QColor colorFromTable(const double& value);
