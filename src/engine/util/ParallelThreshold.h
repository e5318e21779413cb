#pragma once
// Point counts below which the engine's loops stay on the calling thread.
#include <cstdint>

// Waking an OpenMP team costs more than a loop over fewer points saves, and many small runs
// side by side (tests, several analyses) would otherwise oversubscribe the cores.
constexpr int64_t parallelPointThreshold = 1024;
// For loops that do work in the square of the point count.
constexpr int64_t parallelPairThreshold = 256;
