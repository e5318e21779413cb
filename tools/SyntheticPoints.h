#pragma once
// Synthetic point clouds for the engine's tests and benchmarks: points drawn around random
// cluster centres, point-major.
#include <cstdint>
#include <random>
#include <vector>

namespace synthetic {

// n points around `clusters` random centres in `dimensions` dimensions; point i belongs to
// cluster i % clusters and every cluster has unit spread.
inline std::vector<float> clusteredPoints(uint32_t n, uint32_t dimensions, uint32_t clusters,
                                          uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.f, 1.f);
    std::vector<float> centres(size_t(clusters) * dimensions);
    for (float& c : centres)
        c = 8.f * normal(random);
    std::vector<float> points(size_t(n) * dimensions);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t d = 0; d < dimensions; ++d)
            points[size_t(i) * dimensions + d] =
                centres[size_t(i % clusters) * dimensions + d] + normal(random);
    return points;
}

// n points around `clusters` centres, each point in a random cluster, the clusters' spreads
// differing by two orders of magnitude (the uneven densities a space-partitioning tree meets).
inline std::vector<float> unevenBlobs(uint32_t n, uint32_t dimensions, uint32_t clusters,
                                      uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.f, 1.f);
    std::uniform_real_distribution<float> uniform(0.f, 1.f);
    std::vector<float> centres(size_t(clusters) * dimensions), spreads(clusters);
    for (float& c : centres)
        c = 40.f * normal(random);
    for (float& s : spreads)
        s = 0.05f + 5.f * uniform(random) * uniform(random);
    std::vector<float> points(size_t(n) * dimensions);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t c = uint32_t(random() % clusters);
        for (uint32_t d = 0; d < dimensions; ++d)
            points[size_t(i) * dimensions + d] =
                centres[size_t(c) * dimensions + d] + spreads[c] * normal(random);
    }
    return points;
}

} // namespace synthetic
