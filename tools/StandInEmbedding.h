#pragma once
// Two-dimensional t-SNE layouts of the stand-in data sets, computed with the viewer's own
// embedding engine and the schedule its t-SNE analysis uses, but from a fixed seed so that a
// build always ships the same maps.
#include <cstdint>
#include <vector>

namespace standins {

struct EmbeddingTask
{
    // Point-major values: point i, dimension d is values[i * dimensions + d].
    std::vector<float> values;
    uint32_t dimensions = 0;
    uint32_t pointCount = 0;
    int32_t seed = 1;
    // Filled by embedAll: x then y per point.
    std::vector<float> coordinates;
};

// Embeds every task with `iterations` gradient-descent iterations, the tasks side by side, one
// thread each. Tasks too small for a neighbour search are laid out on a circle.
void embedAll(std::vector<EmbeddingTask*>& tasks, int iterations);

} // namespace standins
