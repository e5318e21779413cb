#pragma once
// The low-dimensional embedding that the gradient descents write: point-major float coordinates.
#include <cstdint>
#include <vector>

struct TsneEmbedding
{
    uint32_t dimensions = 0;
    uint32_t pointCount = 0;
    // Dimension d of point i is element i * dimensions + d.
    std::vector<float> coordinates;

    // Existing coordinates keep their values; only added ones take `value`.
    void resize(uint32_t newDimensions, uint32_t newPointCount, float value);
    // Per dimension the pair (minimum, maximum), optionally widened by a margin and squared.
    void computeBounds(std::vector<float>& bounds, float margin, bool square) const;
    // Centres the embedding and stretches it until its first dimension spans `diameter`.
    void scaleIfSmallerThan(float diameter);
    void zeroCentre();
};
