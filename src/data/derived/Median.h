#pragma once
// Median by selection: the element of rank (n - 1) / 2, so the lower middle value for an even
// count. The array is reordered. n >= 1; the values must not hold NaN.
#include <cstddef>

float medianInPlace(float* values, size_t n);
