#pragma once
// Options of a t-SNE gradient descent: initial layout, learning rate, momentum and exaggeration.
#include <cstdint>

struct TsneParameters
{
    // Seed of the random initial layout; negative means the current time.
    int32_t seed = -1;
    float initialSpread = 0.1f;
    int32_t dimensions = 2;
    double minimumGain = 0.1;
    double learningRate = 200;
    double momentum = 0.2;
    double finalMomentum = 0.5;
    // First iteration with the final momentum.
    double momentumSwitchIteration = 250;
    double exaggerationFactor = 4;
    // Last iteration with the full exaggeration, then a linear decay over the decay iterations.
    uint32_t exaggerationRemovalIteration = 250;
    uint32_t exaggerationDecayIterations = 150;
    // The caller supplies the initial positions (read by the GPU descent only).
    bool embeddingPreset = false;
};
