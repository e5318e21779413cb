/*
 * Fills the leading coordinates of a layout with normally distributed values scaled by `spread`,
 * each point taking one accepted pair from a single seeded generator.
 */
#include "engine/tsne/EmbeddingInitialization.h"

#include "engine/util/AlgorithmLogger.h"
#include "engine/tsne/Rand15Generator.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

void initializeEmbeddingPosition(std::vector<float>& coordinates, uint32_t pointCount,
                                 uint32_t dimensions, int32_t seed, float spread,
                                 AlgorithmLogger* logger)
{
    reportText(logger, "Initializing the embedding...");
    if (coordinates.size() < size_t(pointCount) * dimensions)
        throw std::logic_error("Invalid containers");
    if (seed < 0)
        seed = int32_t(std::time(nullptr));
    Rand15Generator random{uint32_t(seed)};
    // Maps 0 to -1, 16384 to 0 and 32767 to just under 1.
    auto draw = [&] { return double(random.next()) / 32768.0 * 2.0 - 1.0; };
    const uint32_t written = std::min<uint32_t>(dimensions, 2);
    for (uint32_t i = 0; i < pointCount; ++i) {
        double x1 = 0, x2 = 0, s = 0;
        // Rejects pairs on or outside the unit circle, where the logarithm is no longer negative,
        // and the pair (0, 0), which would take log(0) and divide by 0.
        do {
            x1 = draw();
            x2 = draw();
            s = x1 * x1 + x2 * x2;
        } while (s >= 1.0 || s == 0.0);
        const double m = std::sqrt(-2.0 * std::log(s) / s);
        float* point = coordinates.data() + size_t(i) * dimensions;
        point[0] = float(m * spread * x1);
        if (written > 1)
            point[1] = float(m * spread * x2);
    }
}
