/*
 * Runs a t-SNE descent on the CPU: initialize() symmetrises the probabilities and lays the points
 * out at random, and each iterate() derives a gradient from the current layout and moves the
 * points by it. Both kinds of gradient end up in the shared gradient vector, so updateEmbedding()
 * works the same for either. The coordinates belong to the TsneEmbedding passed in, which is held
 * by pointer and must outlive the descent. In exact mode the distribution comes first, because the
 * gradient reads its Q and sumQ.
 */
#include "engine/cpu/TsneCpuGradientDescent.h"

#include "engine/tsne/TsneDescentSteps.h"
#include "engine/tsne/TsneEmbedding.h"
#include "engine/util/ParallelThreshold.h"

#include <stdexcept>

uint32_t TsneCpuGradientDescent::pointCount() const
{
    return uint32_t(symmetrizedMatrix.size());
}

void TsneCpuGradientDescent::initialize(const SparseMatrix& P, TsneEmbedding* target,
                                        const TsneParameters& params)
{
    reportText(logger, "Initializing tSNE...");
    // The random layout writes two coordinates; the tree splits a cell into 2^D children.
    if (params.dimensions < 2 || params.dimensions > 8)
        throw std::logic_error("Embeddings need 2 to 8 dimensions");
    parameters = params;
    embedding = target;
    coordinates = &target->coordinates;
    const uint32_t n = uint32_t(P.size());
    const uint32_t dims = uint32_t(parameters.dimensions);
    embedding->resize(dims, n, 0.f);
    symmetrizedMatrix.clear();
    symmetrizedMatrix.resize(n);
    // Resize, not assign: a re-initialisation of the same size keeps the previous updates and
    // gains.
    gradient.resize(size_t(n) * dims, 0.f);
    update.resize(size_t(n) * dims, 0.f);
    gains.resize(size_t(n) * dims, 1.f);
    logValue(logger, "Number of data points", n, true, 1);
    symmetrizeProbabilities(P, symmetrizedMatrix, logger);
    // The compressed copy is rebuilt only when its row count differs from the point count, so
    // without this reset a new matrix of the same size would be ignored.
    m_compressed = CompressedRows();
    m_order.clear();
    initializeEmbeddingPosition(*coordinates, n, dims, parameters.seed, parameters.initialSpread,
                                logger);
    iteration = 0;
    initialized = true;
    reportText(logger, "Initialization complete!");
}

void TsneCpuGradientDescent::iterate(double multiplier)
{
    startIteration(initialized, parameters, iteration, logger);

    const double exaggeration = exaggerationFactor(parameters, finalExaggeration, iteration);
    if (theta != 0.f) {
        // Q is read only by the exact gradient.
        if (!Q.empty())
            std::vector<float>().swap(Q);
        computeBarnesHutGradient(exaggeration);
        // The caller's multiplier reaches the exact gradient only; a Barnes-Hut step is taken at
        // 1.
        multiplier = 1.0;
    } else {
        computeLowDimensionalDistribution();
        computeExactGradient(exaggeration);
    }
    updateEmbedding(multiplier);
}

void TsneCpuGradientDescent::updateEmbedding(double multiplier)
{
    auto sign = [](float v) { return (v > 0.f) - (v < 0.f); };
    const double momentum = parameters.momentumSwitchIteration > double(iteration)
                                ? parameters.momentum
                                : parameters.finalMomentum;
    std::vector<float>& y = *coordinates;
    // Each coordinate on its own: any split over threads gives the same numbers.
    const int64_t size = int64_t(gradient.size());
    const int threads = threadsForWork(size, 32768);
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (int64_t k = 0; k < size; ++k) {
        // The update subtracts the gradient, so differing signs mean the point keeps its direction
        // and the gain grows: 1 becomes 1.2, or 0.8 when the signs agree. Zero counts as a sign of
        // its own.
        float gain = sign(gradient[k]) != sign(update[k]) ? gains[k] + 0.2f : gains[k] * 0.8f;
        if (double(gain) < parameters.minimumGain)
            gain = float(parameters.minimumGain);
        gains[k] = gain;
        update[k] = float(momentum * update[k] -
                          double(gain) * parameters.learningRate * double(gradient[k]));
        y[k] = float(double(y[k]) + double(update[k]) * multiplier);
    }
    // Asked before the counter moves on, so this is the factor the step's gradient was computed
    // with.
    if (exaggerationFactor(parameters, finalExaggeration, iteration) > 1.2f)
        embedding->scaleIfSmallerThan(0.1f);
    else
        embedding->zeroCentre();
    ++iteration;
}
