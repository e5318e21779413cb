/*
 * Sizes, measures, centres and stretches a point-major layout in place. Centring and stretching
 * both start from computeBounds without a margin, and centreShift turns those bounds into one
 * offset per dimension. The centre is therefore the middle of the bounding box, not the mean of
 * the points, so a single outlier can move it.
 */
#include "engine/tsne/TsneEmbedding.h"

#include <algorithm>
#include <cstddef>

namespace {
// Per dimension what moves the bounds' centre to 0; computed once, not for every point.
std::vector<float> centreShift(const std::vector<float>& bounds)
{
    std::vector<float> shift(bounds.size() / 2);
    // Bounds of -1 and 3 give a shift of -1.
    for (size_t d = 0; d < shift.size(); ++d)
        shift[d] = -(bounds[2 * d] + bounds[2 * d + 1]) / 2.f;
    return shift;
}
} // namespace

void TsneEmbedding::resize(uint32_t newDimensions, uint32_t newPointCount, float value)
{
    dimensions = newDimensions;
    pointCount = newPointCount;
    // Kept values are not rearranged, so a changed dimension count assigns them to other points or
    // dimensions.
    coordinates.resize(size_t(newDimensions) * newPointCount, value);
}

void TsneEmbedding::computeBounds(std::vector<float>& bounds, float margin, bool square) const
{
    bounds.assign(size_t(dimensions) * 2, 0.f);
    // Starts from an inverted box that the first point's coordinates replace; without points it
    // stays inverted.
    for (uint32_t d = 0; d < dimensions; ++d) {
        bounds[2 * d] = 3.4028235e38f;
        bounds[2 * d + 1] = -3.4028235e38f;
    }
    if (dimensions == 2) {
        // Every map: the four bounds in registers (the general loop below stores and reloads
        // them for every point, since they might share memory with the coordinates).
        float low0 = bounds[0], high0 = bounds[1], low1 = bounds[2], high1 = bounds[3];
        const float* point = coordinates.data();
        for (uint32_t i = 0; i < pointCount; ++i, point += 2) {
            low0 = std::min(low0, point[0]);
            high0 = std::max(high0, point[0]);
            low1 = std::min(low1, point[1]);
            high1 = std::max(high1, point[1]);
        }
        bounds = {low0, high0, low1, high1};
    } else {
        for (uint32_t i = 0; i < pointCount; ++i) {
            const float* point = coordinates.data() + size_t(i) * dimensions;
            for (uint32_t d = 0; d < dimensions; ++d) {
                bounds[2 * d] = std::min(bounds[2 * d], point[d]);
                bounds[2 * d + 1] = std::max(bounds[2 * d + 1], point[d]);
            }
        }
    }
    // An empty embedding has no box to widen.
    if (margin <= 0.f || pointCount == 0)
        return;

    float largestRange = 0.f;
    for (uint32_t d = 0; d < dimensions; ++d) {
        // A range of 10 with margin 0.1 grows by 0.5 on each side, to 11.
        const float range = bounds[2 * d + 1] - bounds[2 * d];
        bounds[2 * d] -= range * margin * 0.5f;
        bounds[2 * d + 1] += range * margin * 0.5f;
        largestRange = std::max(largestRange, range);
    }
    if (!square)
        return;
    // Uses the largest range before widening and replaces the widened limits, keeping only their
    // centres. A range of 10 with margin 0.1 gives a half width of about 5.56. The margin must
    // stay below 1 for the divisor to be positive.
    const float halfWidth = largestRange * 0.5f / (1.f - margin);
    for (uint32_t d = 0; d < dimensions; ++d) {
        const float centre = (bounds[2 * d] + bounds[2 * d + 1]) / 2.f;
        bounds[2 * d] = centre - halfWidth;
        bounds[2 * d + 1] = centre + halfWidth;
    }
}

void TsneEmbedding::scaleIfSmallerThan(float diameter)
{
    if (pointCount == 0 || dimensions == 0)
        return;
    std::vector<float> bounds;
    computeBounds(bounds, 0.f, false);
    const float extent = bounds[1] - bounds[0];
    // A layout already wide enough is left as it is, not even centred.
    if (extent >= diameter)
        return;
    // A first dimension without extent (one point, or all on one line) cannot be stretched;
    // centring is all that stays meaningful.
    if (!(extent > 0.f)) {
        zeroCentre();
        return;
    }
    // One factor for all dimensions keeps the shape: an extent of 0.001 and a diameter of 0.1
    // scale everything by 100. The shift is applied first because it is in unscaled units.
    const float factor = diameter / extent;
    const std::vector<float> shift = centreShift(bounds);
    for (uint32_t i = 0; i < pointCount; ++i) {
        float* point = coordinates.data() + size_t(i) * dimensions;
        for (uint32_t d = 0; d < dimensions; ++d) {
            const float shifted = point[d] + shift[d];
            point[d] = float(double(shifted) * double(factor));
        }
    }
}

void TsneEmbedding::zeroCentre()
{
    if (pointCount == 0 || dimensions == 0)
        return;
    std::vector<float> bounds;
    computeBounds(bounds, 0.f, false);
    const std::vector<float> shift = centreShift(bounds);
    for (uint32_t i = 0; i < pointCount; ++i) {
        float* point = coordinates.data() + size_t(i) * dimensions;
        for (uint32_t d = 0; d < dimensions; ++d)
            point[d] += shift[d];
    }
}
