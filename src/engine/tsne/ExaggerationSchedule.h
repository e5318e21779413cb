#pragma once
// The early-exaggeration schedule: full factor, then a linear decay to the final exaggeration.
#include <cstdint>

struct TsneParameters;

float exaggerationFactor(const TsneParameters& parameters, double finalExaggeration,
                         uint32_t iteration);
