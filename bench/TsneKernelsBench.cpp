// Google Benchmark timings of the Barnes-Hut kernels on a synthetic 2-D layout of N points:
// tree construction, attractive forces and repulsive forces, each on all OpenMP threads.
//   veltrano_tsne_kernels_bench [--benchmark_filter=...]   (OMP_NUM_THREADS sets the threads)
#include "SyntheticPoints.h"
#include "engine/cpu/SpacePartitioningTree.h"
#include "engine/knn/JointProbabilityGenerator.h"
#include "engine/tsne/CompressedRows.h"
#include "engine/tsne/ProbabilitySymmetrization.h"
#include "engine/tsne/SparseMatrix.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Input shared by the three benchmarks: n points as x, y pairs in y, and the symmetrised neighbour
// probabilities computed from them in S.
struct Layout
{
    uint32_t n;
    std::vector<float> y;
    SparseMatrix S;
};

// Builds the layout for n on first use and keeps it for the life of the process. Google Benchmark
// may call a benchmark function several times while it settles the iteration count, and the kNN
// search should not be repeated each time. Returned references stay valid when other sizes are
// added, because the map holds pointers.
const Layout& layout(uint32_t n)
{
    static std::map<uint32_t, std::unique_ptr<Layout>> cache;
    auto& entry = cache[n];
    if (!entry) {
        entry = std::make_unique<Layout>();
        entry->n = n;
        // Blobs of very different sizes, as a finished t-SNE map looks.
        entry->y = synthetic::unevenBlobs(n, 2, 40, 7);
        SparseMatrix P;
        JointProbabilityGenerator generator;
        JointProbabilityParameters parameters;
        // The layout itself is the kNN input, so the neighbours in S are points that lie close
        // together on the map.
        generator.computeJointProbabilities(entry->y.data(), 2, n, P, parameters);
        symmetrizeProbabilities(P, entry->S);
    }
    return *entry;
}

void treeBuild(benchmark::State& state)
{
    const Layout& l = layout(uint32_t(state.range(0)));
    for (auto _ : state) {
        // The tree is also destroyed in each pass, so the time includes freeing it. DoNotOptimize
        // keeps the compiler from dropping a tree nobody reads.
        SpacePartitioningTree tree(2, l.y.data(), l.n);
        benchmark::DoNotOptimize(tree.cells().data());
    }
}

void edgeForces(benchmark::State& state)
{
    const Layout& l = layout(uint32_t(state.range(0)));
    // The tree and the compressed rows are made before the loop and stay out of the timing.
    const SpacePartitioningTree tree(2, l.y.data(), l.n);
    const CompressedRows S = CompressedRows::of(l.S);
    std::vector<double> forces(size_t(l.n) * 2);
    for (auto _ : state) {
        tree.computeEdgeForces(S, 12.0, forces.data());
        benchmark::DoNotOptimize(forces.data());
    }
}

void nonEdgeForces(benchmark::State& state)
{
    const Layout& l = layout(uint32_t(state.range(0)));
    const SpacePartitioningTree tree(2, l.y.data(), l.n);
    const std::vector<uint32_t> order = tree.spatialOrder();
    std::vector<double> forces(size_t(l.n) * 2), z(l.n);
    for (auto _ : state) {
#pragma omp parallel for schedule(static)
        // Threads take blocks of 32 entries of the tree's spatial order. The last block may be
        // shorter: 70,000 points make 2187 full blocks and one of 16.
        for (int64_t begin = 0; begin < int64_t(l.n); begin += 32)
            tree.computeNonEdgeForces(&order[size_t(begin)],
                                      size_t(std::min<int64_t>(32, int64_t(l.n) - begin)), 0.5,
                                      forces.data(), z.data());
        benchmark::DoNotOptimize(forces.data());
    }
}

} // namespace

// Real time is used because the work is spread over OpenMP threads; the main thread's CPU time
// would miss what the others do.
BENCHMARK(treeBuild)->Arg(70000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(edgeForces)->Arg(70000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(nonEdgeForces)->Arg(70000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
