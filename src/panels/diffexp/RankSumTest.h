#pragma once
// The Mann-Whitney rank-sum test on two value histograms, in its normal approximation with average
// ranks for ties, tie-corrected variance and a continuity correction of 0.5. Safe to call from
// OpenMP loop bodies.
#include "data/derived/ValueCountHistogram.h"

// Two-sided tail of the standard normal distribution for x <= 0 (erfc by Abramowitz and Stegun
// 7.1.26, absolute error below 1.5e-7): E(|x| / sqrt 2) for x <= 0 (so never above 1),
// 2 - E(...) otherwise.
double normalTailProbability(double x);

// Two-sided p-value of the two histograms' values (bins sorted by value, totals equal to the sum
// of their counts). A pooled sample without spread (all values equal, or fewer than two values)
// gives 1.
double rankSumTest(const ValueCountHistogram& a, const ValueCountHistogram& b);
