#pragma once
// Point counts below which the engine's loops stay on the calling thread.
#include <algorithm>
#include <cstdint>

#ifdef _OPENMP
#include <omp.h>
#endif

// Waking an OpenMP team costs more than a loop over fewer points saves, and many small runs
// side by side (tests, several analyses) would otherwise oversubscribe the cores.
constexpr int64_t parallelPointThreshold = 1024;
// For loops that do work in the square of the point count.
constexpr int64_t parallelPairThreshold = 256;

// Threads for a loop of `work` units when one thread should get at least `unitsPerThread`: a
// small loop on a busy machine loses more to waiting for threads it could do without than it
// gains from them. 1 keeps the loop on the calling thread.
inline int threadsForWork(int64_t work, int64_t unitsPerThread)
{
#ifdef _OPENMP
    const int64_t wanted = std::max<int64_t>(1, work / std::max<int64_t>(1, unitsPerThread));
    return int(std::min<int64_t>(wanted, omp_get_max_threads()));
#else
    (void)work;
    (void)unitsPerThread;
    return 1;
#endif
}

// Whether the caller runs inside an active OpenMP team, whose threads a nested loop should use as
// tasks rather than open a team of its own.
inline bool insideThreadTeam()
{
#ifdef _OPENMP
    return omp_in_parallel() != 0;
#else
    return false;
#endif
}
