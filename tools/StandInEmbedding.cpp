#include "StandInEmbedding.h"

#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/cpu/TsneCpuGradientDescent.h"
#include "engine/knn/JointProbabilityGenerator.h"
#include "engine/tsne/SparseMatrix.h"
#include "engine/tsne/TsneEmbedding.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <omp.h>

namespace standins {

namespace {

// The neighbour search wants about four times the perplexity in points.
constexpr uint32_t kSmallestSearch = 16;
constexpr uint32_t kExactUpTo = 1000;

void layOutOnCircle(EmbeddingTask& task)
{
    task.coordinates.assign(size_t(task.pointCount) * 2, 0.f);
    for (uint32_t i = 0; i < task.pointCount; ++i) {
        const double angle = 2.0 * M_PI * double(i) / double(std::max(1u, task.pointCount));
        task.coordinates[size_t(i) * 2] = float(5.0 * std::cos(angle));
        task.coordinates[size_t(i) * 2 + 1] = float(5.0 * std::sin(angle));
    }
}

// The t-SNE analysis's schedule: perplexity 30 (lowered for small sets), 100 exaggeration
// iterations decaying over 70 and its exaggeration factor for N points.
void embed(EmbeddingTask& task, int iterations)
{
    if (task.pointCount < kSmallestSearch || task.dimensions == 0) {
        layOutOnCircle(task);
        return;
    }
    JointProbabilityParameters parameters;
    parameters.perplexity = float(std::min<uint32_t>(30, task.pointCount / 4));
    // Annoy builds its trees from its own seeded generator, single-threaded, so a build always
    // finds the same neighbours (FLANN's trees draw on the C library's shared rand()).
    parameters.knnLibrary = KnnLibraryAnnoy;
    parameters.numberOfTrees = 16;
    SparseMatrix P;
    JointProbabilityGenerator generator;
    generator.logger = nullptr;
    generator.computeJointProbabilities(task.values.data(), task.dimensions, task.pointCount, P,
                                        parameters);

    TsneParameters tsne = WQM_TsneAnalysis::descentParametersFor(task.pointCount, 100, 70);
    tsne.seed = task.seed;
    // A learning rate that grows with N over the exaggeration (Belkina et al. 2019) lets large
    // maps converge within a few hundred iterations.
    tsne.learningRate = std::max(200.0, double(task.pointCount) / tsne.exaggerationFactor);
    TsneEmbedding embedding;
    TsneCpuGradientDescent descent;
    descent.initialize(P, &embedding, tsne);
    // The analysis refines theta towards exact gradients below 11 000 points; for shipped maps
    // the usual Barnes-Hut accuracy is enough and keeps the build short.
    descent.theta = task.pointCount > kExactUpTo ? 0.5f : 0.f;
    for (int i = 0; i < iterations; ++i)
        descent.iterate(1.0);
    task.coordinates = embedding.coordinates;
}

} // namespace

void embedAll(std::vector<EmbeddingTask*>& tasks, int iterations)
{
    // One map per thread, the engine's own loops running on that thread alone: a descent is a
    // long run of short parallel loops whose barriers stall whenever a thread is preempted, so
    // whole maps side by side keep their speed on a busy build machine. Longest first, so the
    // last map to finish is a short one.
    std::vector<EmbeddingTask*> order = tasks;
    std::sort(order.begin(), order.end(), [](const EmbeddingTask* a, const EmbeddingTask* b) {
        return a->pointCount > b->pointCount;
    });
    const int previousLevels = omp_get_max_active_levels();
    omp_set_max_active_levels(1);
    std::exception_ptr failure;
#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t i = 0; i < int64_t(order.size()); ++i) {
        try {
            embed(*order[size_t(i)], iterations);
        } catch (...) {
#pragma omp critical(standin_failure)
            failure = std::current_exception();
        }
    }
    omp_set_max_active_levels(previousLevels);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace standins
