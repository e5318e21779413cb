#include "engine/gpu/GpuFieldSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// Largest field side: beyond it the texture and the one-group-per-texel dispatch are refused by
// drivers. Only a diverged embedding (huge, infinite or NaN extents) gets there.
constexpr double kMaximumSide = 8192.;
// The budget never goes below a 256 x 256 grid, and grows with the points beyond that, so maps
// of ordinary extent keep the full resolution.
constexpr uint64_t kMinimumTexelBudget = 256 * 256;
constexpr uint64_t kTexelsPerPoint = 64;

double texels(float extent)
{
    const double value = double(extent);
    if (!(value >= 0.)) // NaN
        return 0.;
    return std::min(value, kMaximumSide);
}

uint32_t side(double texels, int32_t minimum)
{
    return std::max(static_cast<uint32_t>(std::max(minimum, 0)),
                    static_cast<uint32_t>(std::min(texels, kMaximumSide)));
}

} // namespace

uint64_t GpuFieldSettings::texelBudget(uint32_t pointCount)
{
    return std::max(kMinimumTexelBudget, kTexelsPerPoint * pointCount);
}

GpuFieldSize GpuFieldSettings::fieldSize(float xRange, float yRange, uint32_t pointCount) const
{
    const double budget = double(texelBudget(pointCount));
    GpuFieldSize size;
    if (adaptiveResolution) {
        double width = texels(xRange * resolutionScaling);
        double height = texels(yRange * resolutionScaling);
        const double minimum = double(std::max(minimumFieldSize, 1));
        const double area = std::max(width, minimum) * std::max(height, minimum);
        if (area > budget) {
            const double scale = std::sqrt(budget / area);
            width *= scale;
            height *= scale;
        }
        size.width = side(width, minimumFieldSize);
        size.height = side(height, minimumFieldSize);
    } else {
        size.height = static_cast<uint32_t>(std::max(fixedFieldHeight, 1));
        const double width = std::min(texels(xRange / yRange * float(fixedFieldHeight)),
                                      std::floor(budget / size.height));
        size.width = side(width, 1);
    }
    return size;
}
