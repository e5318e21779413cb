#pragma once
// Point sets and exact references shared by the embedding engine's tests.
#include "SyntheticPoints.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace enginetest {

using synthetic::clusteredPoints;

inline double squaredDistance(const float* a, const float* b, uint32_t dimensions)
{
    double s = 0;
    for (uint32_t d = 0; d < dimensions; ++d)
        s += (double(a[d]) - b[d]) * (double(a[d]) - b[d]);
    return s;
}

// The k nearest neighbours of every point by exhaustive search, the point itself included.
inline std::vector<std::vector<uint32_t>> exactNeighbours(const std::vector<float>& points,
                                                          uint32_t dimensions, uint32_t k)
{
    const uint32_t n = uint32_t(points.size() / dimensions);
    std::vector<std::vector<uint32_t>> result(n);
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < int64_t(n); ++i) {
        std::vector<std::pair<double, uint32_t>> all(n);
        for (uint32_t j = 0; j < n; ++j)
            all[j] = {squaredDistance(&points[size_t(i) * dimensions],
                                      &points[size_t(j) * dimensions], dimensions),
                      j};
        std::partial_sort(all.begin(), all.begin() + k, all.end());
        for (uint32_t j = 0; j < k; ++j)
            result[size_t(i)].push_back(all[j].second);
    }
    return result;
}

} // namespace enginetest
