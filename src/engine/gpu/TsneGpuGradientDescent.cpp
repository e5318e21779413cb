/*
 * Prepares a t-SNE embedding once and then advances it by one gradient step per call. initialize
 * has to come first: it sizes the embedding, symmetrises the probabilities, scatters the points
 * unless a preset is used, and sets up one of the two variants. iterate checks the state and
 * leaves the work to computeStep, which calls the variant that mode names. Mode must therefore
 * stay as it was at initialize, since the other variant was never set up.
 */
#include "engine/gpu/TsneGpuGradientDescent.h"

#include "engine/gl/OpenGLVersionFlags.h"
#include "engine/tsne/TsneDescentSteps.h"
#include "engine/tsne/TsneEmbedding.h"

#include <cstdio>

void TsneGpuGradientDescent::setMode(int32_t requested)
{
    if (requested != Automatic) {
        mode = requested;
        return;
    }
    if (openGL43Available()) {
        mode = ComputeShaders;
    } else if (openGL33Available()) {
        std::printf("Compute shaders not available, using rasterization fallback\n");
        std::fflush(stdout);
        mode = Rasterization;
    }
}

void TsneGpuGradientDescent::initialize(const SparseMatrix& P, TsneEmbedding* target,
                                        const TsneParameters& params)
{
    reportText(logger, "Initializing tSNE...");
    parameters = params;
    embedding = target;
    // Points into the target, so the target must outlive this object's use of it.
    coordinates = &target->coordinates;
    // Stays false until the end, so a setup that throws halfway is not taken for a finished one.
    initialized = false;
    const uint32_t n = static_cast<uint32_t>(P.rows.size());
    embedding->resize(static_cast<uint32_t>(parameters.dimensions), n, 0.f);

    symmetrizedMatrix.clear();
    symmetrizedMatrix.resize(n);
    logValue(logger, "Number of data points", n, true, 1);
    symmetrizeProbabilities(P, symmetrizedMatrix, logger);

    // The spread of the GPU layout is fixed; only the seed comes from the parameters.
    if (!parameters.embeddingPreset)
        initializeEmbeddingPosition(*coordinates, n, embedding->dimensions, parameters.seed, 0.1f,
                                    logger);

    // Resolved only if still open, which keeps a mode chosen earlier.
    if (mode == Automatic)
        setMode(Automatic);
    if (mode == ComputeShaders)
        computeVariant.initialize(embedding, parameters, symmetrizedMatrix);
    else
        rasterVariant.initialize(embedding, parameters, symmetrizedMatrix);

    iteration = 0;
    initialized = true;
    reportText(logger, "Initialization complete!");
}

void TsneGpuGradientDescent::iterate(double multiplier)
{
    startIteration(initialized, parameters, iteration, logger);
    computeStep(multiplier);
}

void TsneGpuGradientDescent::computeStep(double multiplier)
{
    const float exaggeration = exaggerationFactor(parameters, finalExaggeration, iteration);
    const float t = static_cast<float>(iteration);
    const float m = static_cast<float>(multiplier);
    if (mode == ComputeShaders)
        computeVariant.computeGradient(embedding, exaggeration, t, m);
    else
        rasterVariant.computeGradient(embedding, exaggeration, t, m);
    // Counted after the step, so the first step runs with iteration 0.
    ++iteration;
}
