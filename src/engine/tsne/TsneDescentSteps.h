#pragma once
// The steps that the CPU and GPU gradient descents share: symmetrisation, exaggeration schedule,
// random initial layout, the start of each iteration and the reporting helpers.
#include "engine/util/AlgorithmLogger.h"
#include "engine/tsne/EmbeddingInitialization.h"
#include "engine/tsne/ExaggerationSchedule.h"
#include "engine/tsne/ProbabilitySymmetrization.h"

#include <cstdint>

struct TsneParameters;

// Throws std::logic_error before the descent is initialised; otherwise reports the momentum
// switch and the exaggeration removal when `iteration` is where they happen.
void startIteration(bool initialized, const TsneParameters& parameters, uint32_t iteration,
                    AlgorithmLogger* logger);
