#pragma once
// Least-squares fit of y = c0 + c1·x + c2·x² through the normal equations; the variance-mean
// trend behind the variance-stabilising transform.
#include <vector>

// Fills `coefficients` with (c0, c1, c2). Throws std::runtime_error when x and y differ in size or
// are empty; returns false, leaving `coefficients` empty, when the points do not determine a
// parabola (fewer than three distinct x values).
bool fitQuadraticPolynomial(const std::vector<double>& x, const std::vector<double>& y,
                            std::vector<double>& coefficients);
