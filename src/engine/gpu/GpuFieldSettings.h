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

    // The field size for the padded extent of the embedding.
    GpuFieldSize fieldSize(float xRange, float yRange) const;
};
