#include "engine/gpu/GpuFieldSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// Largest field side: beyond it the texture and the one-group-per-texel dispatch are refused by
// drivers. Only a diverged embedding (huge, infinite or NaN extents) gets there.
constexpr float kMaximumSide = 8192.f;

uint32_t side(float texels, int32_t minimum)
{
    if (!(texels >= 0.f)) // NaN
        texels = 0.f;
    texels = std::min(texels, kMaximumSide);
    return std::max(static_cast<uint32_t>(std::max(minimum, 0)), static_cast<uint32_t>(texels));
}

} // namespace

GpuFieldSize GpuFieldSettings::fieldSize(float xRange, float yRange) const
{
    GpuFieldSize size;
    if (adaptiveResolution) {
        size.width = side(xRange * resolutionScaling, minimumFieldSize);
        size.height = side(yRange * resolutionScaling, minimumFieldSize);
    } else {
        size.width = side(xRange / yRange * static_cast<float>(fixedFieldHeight), 1);
        size.height = static_cast<uint32_t>(std::max(fixedFieldHeight, 1));
    }
    return size;
}
