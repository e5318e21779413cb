#pragma once
// Binary search for the Gaussian precision that gives one point's neighbour distances a perplexity.
#include <cstdint>

// Fills probabilities[i] = exp(-distances[i] * beta) / sum for every i except `ignoredIndex`
// (which gets 0), with beta chosen so that the entropy is ln(perplexity) within `tolerance`.
// When no iteration meets the tolerance, every probability becomes 1 / (m - 1) (1 / m when
// the ignored index lies outside the range) and false is returned. Throws std::logic_error
// "Invalid containers" for empty ranges or ranges of different lengths.
bool calibratePerplexity(const float* distancesBegin, const float* distancesEnd,
                         float* probabilitiesBegin, float* probabilitiesEnd, double perplexity,
                         int maxIterations, double tolerance, int64_t ignoredIndex);
