/*
 * Guards the start of a descent iteration and announces the two schedule changes, without changing
 * a parameter itself.
 */
#include "engine/tsne/TsneDescentSteps.h"

#include "engine/tsne/TsneParameters.h"

#include <stdexcept>

void startIteration(bool initialized, const TsneParameters& parameters, uint32_t iteration,
                    AlgorithmLogger* logger)
{
    if (!initialized)
        throw std::logic_error("Cannot compute a gradient descent iteration on unitialized data");
    // The setting is a double, so a fractional one such as 250.5 matches no iteration.
    if (double(iteration) == parameters.momentumSwitchIteration)
        reportText(logger, "Switch to final momentum...");
    if (iteration == parameters.exaggerationRemovalIteration)
        reportText(logger, "Remove exaggeration...");
}
