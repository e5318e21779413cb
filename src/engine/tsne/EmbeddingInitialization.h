#pragma once
// The random initial layout of a t-SNE embedding (Marsaglia's polar method on 15-bit draws).
#include <cstdint>
#include <vector>

class AlgorithmLogger;

// Writes the first two coordinates of every point of a point-major layout. A negative seed is
// replaced by the current time in seconds. A given seed gives the same layout everywhere.
void initializeEmbeddingPosition(std::vector<float>& coordinates, uint32_t pointCount,
                                 uint32_t dimensions, int32_t seed, float spread,
                                 AlgorithmLogger* logger = nullptr);
