#pragma once
// Resolution of the repulsive field shared by both GPU t-SNE variants: the field grid follows the
// embedding's extent at a fixed number of texels per embedding unit.
#include <cstdint>

struct GpuFieldSize
{
    uint32_t width = 0;
    uint32_t height = 0;
};

struct GpuFieldSettings
{
    int32_t fixedFieldHeight = 40;
    int32_t minimumFieldSize = 5;
    bool initialized = false;
    bool adaptiveResolution = true;
    float resolutionScaling = 2.0f;

    // Most texels a field over pointCount points may have. Every texel costs a work group, and
    // the texture is re-allocated at each step, so a few points far apart (small maps spread
    // over hundreds of units) must not make a grid of millions of texels.
    static uint64_t texelBudget(uint32_t pointCount);

    // The field size for the padded extent of an embedding of pointCount points. Beyond the
    // texel budget the resolution is lowered, keeping the texels square.
    GpuFieldSize fieldSize(float xRange, float yRange, uint32_t pointCount) const;
};
