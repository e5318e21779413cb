/*
 * Finds by bisection the precision beta at which one point's neighbour weights reach the entropy
 * ln(perplexity), and writes the normalised weights. Each pass recomputes the weights and their
 * entropy, then narrows the bounds around beta.
 */
#include "engine/knn/PerplexityCalibration.h"

#include <cmath>
#include <limits>
#include <stdexcept>

bool calibratePerplexity(const float* distancesBegin, const float* distancesEnd,
                         float* probabilitiesBegin, float* probabilitiesEnd, double perplexity,
                         int maxIterations, double tolerance, int64_t ignoredIndex)
{
    const std::ptrdiff_t m = distancesEnd - distancesBegin;
    if (m <= 0 || m != probabilitiesEnd - probabilitiesBegin)
        throw std::logic_error("Invalid containers");
    const float* d = distancesBegin;
    float* p = probabilitiesBegin;

    const double lowest = std::numeric_limits<double>::lowest();
    const double highest = std::numeric_limits<double>::max();
    // The extreme values mark a bound not yet found; averaging with one would throw beta far off.
    auto unbounded = [&](double bound) { return bound == lowest || bound == highest; };
    double beta = 1.0;
    double betaLow = lowest;
    double betaHigh = highest;
    const double targetEntropy = std::log(perplexity);

    for (int t = 0; t < maxIterations; ++t) {
        // The smallest positive double keeps the logarithm and the division defined when every
        // weight underflows to 0.
        double sum = std::numeric_limits<double>::min();
        double weightedDistances = 0.0;
        for (std::ptrdiff_t i = 0; i < m; ++i) {
            if (i == ignoredIndex) {
                p[i] = 0.f;
                continue;
            }
            p[i] = float(std::exp(-double(d[i]) * beta));
            sum += p[i];
            weightedDistances += double(p[i] * d[i]);
        }
        const double entropy = std::log(sum) + beta * weightedDistances / sum;
        const double diff = entropy - targetEntropy;
        if (std::fabs(diff) < tolerance) {
            for (std::ptrdiff_t i = 0; i < m; ++i)
                p[i] = float(p[i] / sum);
            return true;
        }
        // Entropy too high means weights too even, so beta must rise. From 1 it doubles to 2; if
        // that overshoots, the next try is (2 + 1) / 2 = 1.5.
        if (diff > 0) {
            betaLow = beta;
            beta = unbounded(betaHigh) ? beta * 2 : (beta + betaHigh) / 2;
        } else {
            betaHigh = beta;
            beta = unbounded(betaLow) ? beta / 2 : (beta + betaLow) / 2;
        }
    }

    // Reached, for example, when 10 neighbours are to give perplexity 30: their entropy cannot
    // exceed ln(10). With m = 11 each slot then gets 0.1, the ignored one included.
    const bool ignoredInside = ignoredIndex >= 0 && ignoredIndex < m;
    const std::ptrdiff_t shared = ignoredInside ? m - 1 : m;
    // A point whose only neighbour is itself has nothing to share out.
    const float uniform = shared > 0 ? float(1.0 / double(shared)) : 0.f;
    for (std::ptrdiff_t i = 0; i < m; ++i)
        p[i] = uniform;
    return false;
}
