#pragma once
// Rounding and the fixed-notation number texts of the JSON and CSV writers. Safe to call from
// OpenMP loop bodies.
#include <string>

// x rounded to n decimals, halves upwards (towards +infinity); a negative n rounds to tens,
// hundreds, ... (roundToDecimals(1234, -2) == 1200).
float roundToDecimals(double x, int n);

// Six digits after the point, "." as the separator and no grouping whatever the locale
// ("-0.250000").
std::string doubleToFixedString(double x);
std::string floatToFixedString(float x);
