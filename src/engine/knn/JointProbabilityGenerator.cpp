/*
 * Turns point data into one sparse row of conditional probabilities per point.
 * computeJointProbabilities sizes P, lets computeApproximateKnn fill two flat arrays and passes
 * them to computeGaussianDistributions. Both stages take k from neighbourCount with the same
 * perplexity settings and point count, so slot i * k + j means neighbour j of point i in each.
 */
#include "engine/knn/JointProbabilityGenerator.h"

#include "engine/util/AlgorithmLogger.h"
#include "engine/util/ParallelThreshold.h"
#include "engine/knn/PerplexityCalibration.h"
#include "engine/tsne/SparseMatrix.h"
#include "engine/util/Timer.h"

#include <algorithm>
#include <stdexcept>

int neighbourCount(const JointProbabilityParameters& parameters, uint64_t pointCount)
{
    if (pointCount == 0)
        return 0;
    // Perplexity 30 with multiplier 3 gives 91; the fraction is cut off. With only 50 points the
    // clamp below lowers it to 50.
    const int k = int(float(parameters.perplexityMultiplier) * parameters.perplexity + 1.f);
    // A search cannot return more neighbours than there are points.
    return int(std::clamp<int64_t>(k, 1, int64_t(std::min<uint64_t>(pointCount, INT32_MAX))));
}

void JointProbabilityGenerator::computeJointProbabilities(const float* data, uint32_t dimensions,
                                                          uint32_t pointCount, SparseMatrix& P,
                                                          JointProbabilityParameters& parameters)
{
    ScopedTimer timer(totalSeconds);
    reportText(logger, "Computing the HD joint probability distribution...");
    P.resize(pointCount);
    std::vector<float> distances;
    std::vector<int32_t> indices;
    try {
        computeApproximateKnn(data, dimensions, pointCount, distances, indices, parameters);
    } catch (...) {
        // An empty matrix tells the caller that nothing was computed.
        P.clear();
        throw;
    }
    computeGaussianDistributions(distances, indices, P, parameters);
}

void JointProbabilityGenerator::computeGaussianDistributions(
    const std::vector<float>& distances, const std::vector<int32_t>& indices, SparseMatrix& P,
    const JointProbabilityParameters& parameters)
{
    ScopedTimer timer(distributionSeconds);
    reportText(logger, "Computing joint-probability distribution...");
    const int64_t n = int64_t(P.size());
    const int64_t k = neighbourCount(parameters, uint64_t(n));
    // An unknown library code leaves the arrays empty, so for a non-empty P that case ends here.
    if (int64_t(distances.size()) < n * k || int64_t(indices.size()) < n * k)
        throw std::logic_error("Invalid containers");
    if (k == 0)
        return;

    std::vector<float> probabilities(size_t(n * k), 0.f);
    const double perplexity = parameters.perplexity;
#pragma omp parallel for schedule(static) if (n >= parallelPointThreshold)
    for (int64_t i = 0; i < n; ++i) {
        const float* d = distances.data() + i * k;
        float* p = probabilities.data() + i * k;
        // Slot 0 is ignored as the point itself. The result needs no check, because a failed
        // search leaves uniform values. k is at least 1 here, so the call cannot throw its
        // container error inside the parallel region.
        calibratePerplexity(d, d + k, p, p + k, perplexity, 200, 1e-5, 0);
    }

    // Each row is built on its own: the neighbours sorted by column, a column that occurs twice
    // keeping the value of its later slot, as sorted insertion one by one would give.
#pragma omp parallel for schedule(static) if (n >= parallelPointThreshold)
    for (int64_t i = 0; i < n; ++i) {
        std::vector<std::pair<uint32_t, float>>& entries = P.rows[size_t(i)].entries;
        // Starts at 1 to leave out slot 0, whose probability is not a neighbour's.
        for (int64_t j = 1; j < k; ++j)
            entries.emplace_back(uint32_t(indices[size_t(i * k + j)]),
                                 probabilities[size_t(i * k + j)]);
        // Stability matters: equal columns stay in slot order, so the later slot comes last and
        // wins below.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Compacts in place, with kept never ahead of the read position. Columns 2, 5, 5, 7 become
        // 2, 5, 7, where 5 has its second value, and the leftover tail is erased.
        auto kept = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (kept != entries.begin() && std::prev(kept)->first == it->first)
                std::prev(kept)->second = it->second;
            else
                *kept++ = *it;
        }
        entries.erase(kept, entries.end());
    }
}
