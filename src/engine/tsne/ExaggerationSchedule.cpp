/*
 * Picks the exaggeration of an iteration from three consecutive ranges: full, falling, final.
 */
#include "engine/tsne/ExaggerationSchedule.h"

#include "engine/tsne/TsneParameters.h"

float exaggerationFactor(const TsneParameters& parameters, double finalExaggeration,
                         uint32_t iteration)
{
    const uint32_t removal = parameters.exaggerationRemovalIteration;
    const uint32_t decay = parameters.exaggerationDecayIterations;
    if (iteration <= removal)
        return float(parameters.exaggerationFactor);
    // The 64-bit sum cannot wrap, and a decay of 0 never enters this branch to be divided by. With
    // removal 250, decay 150 and factors 4 to 1, iteration 325 gives 2.5.
    if (uint64_t(iteration) <= uint64_t(removal) + decay) {
        const double progress = double(iteration - removal) / double(decay);
        return float((1.0 - progress) * (parameters.exaggerationFactor - finalExaggeration) +
                     finalExaggeration);
    }
    return float(finalExaggeration);
}
