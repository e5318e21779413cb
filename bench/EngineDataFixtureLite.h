#pragma once
// Synthetic point sets for the benchmarks.
#include <cstdint>
#include <random>
#include <vector>

namespace benchdata {

// n points around `clusters` centres whose spreads differ by two orders of magnitude.
inline std::vector<float> blobs(uint32_t n, uint32_t dimensions, uint32_t clusters, uint32_t seed)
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

} // namespace benchdata
