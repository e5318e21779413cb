#pragma once
// The steps that the CPU and GPU gradient descents share: symmetrisation, exaggeration schedule,
// random initial layout and the reporting helpers.
#include "AlgorithmLogger.h"
#include "EmbeddingInitialization.h"
#include "ExaggerationSchedule.h"
#include "ProbabilitySymmetrization.h"
