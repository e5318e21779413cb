// The gradients of TsneCpuGradientDescent: exact over all pairs, or Barnes-Hut over a tree.
#include "engine/cpu/TsneCpuGradientDescent.h"

#include "engine/cpu/SpacePartitioningTree.h"
#include "engine/tsne/TsneEmbedding.h"
#include "engine/util/ParallelThreshold.h"
#include "engine/util/SquaredEuclideanDistance.h"

#include <algorithm>
#include <optional>

void TsneCpuGradientDescent::computeLowDimensionalDistribution()
{
    const int64_t n = pointCount();
    const uint32_t D = embedding->dimensions;
    const float* y = coordinates->data();
    Q.resize(size_t(n) * size_t(n));
#pragma omp parallel for schedule(static) if (n >= parallelPairThreshold)
    for (int64_t i = 0; i < n; ++i) {
        Q[size_t(i * n + i)] = 0.f;
        for (int64_t j = i + 1; j < n; ++j) {
            const float q = float(1.0 / (1.0 + double(squaredEuclideanDistance(
                                                   y + i * D, y + (i + 1) * D, y + j * D))));
            Q[size_t(i * n + j)] = q;
            Q[size_t(j * n + i)] = q;
        }
    }
    double sum = 0;
    for (float q : Q)
        sum += q;
    sumQ = float(sum);
}

void TsneCpuGradientDescent::computeExactGradient(double exaggeration)
{
    const int64_t n = pointCount();
    const uint32_t D = embedding->dimensions;
    const float* y = coordinates->data();
    std::vector<double> g(D);
    for (int64_t i = 0; i < n; ++i) {
        std::fill(g.begin(), g.end(), 0.0);
        const float* yi = y + i * D;
        // A lone point (or one on top of all others) has nothing to be repelled from.
        for (int64_t j = 0; sumQ > 0.f && j < n; ++j) {
            const float qij = Q[size_t(i * n + j)];
            const float repulsion = qij * qij / sumQ;
            for (uint32_t d = 0; d < D; ++d)
                g[d] -= 4.0 * double(repulsion) * double(yi[d] - y[j * D + d]);
        }
        for (const auto& [j, s] : symmetrizedMatrix[size_t(i)].entries) {
            const double attraction =
                4.0 * exaggeration * (double(s) / double(n)) * double(Q[size_t(i * n + j)]);
            for (uint32_t d = 0; d < D; ++d)
                g[d] += attraction * double(yi[d] - y[size_t(j) * D + d]);
        }
        for (uint32_t d = 0; d < D; ++d)
            gradient[size_t(i) * D + d] = float(g[d]);
    }
}

void TsneCpuGradientDescent::computeBarnesHutGradient(double exaggeration)
{
    const uint32_t n = pointCount();
    const uint32_t D = embedding->dimensions;
    if (m_compressed.rowCount() != n)
        m_compressed = CompressedRows::of(symmetrizedMatrix);
    m_attractive.resize(size_t(n) * D);
    m_repulsive.resize(size_t(n) * D);
    m_z.resize(n);
    const bool reorder = m_order.size() != n || iteration % 16 == 0;
    const double accuracy = theta;
    std::optional<SpacePartitioningTree>& tree = m_tree;
    auto buildTree = [&] {
        if (tree && tree->dimensions() == D)
            tree->rebuild(coordinates->data(), n);
        else
            tree.emplace(D, coordinates->data(), n);
        if (reorder)
            m_order = tree->spatialOrder();
    };
    // A tree without parallel work is built before the team starts: one barrier fewer.
    const bool treeInTeam = SpacePartitioningTree::buildsInParallel(n);
    if (!treeInTeam)
        buildTree();
    // One team per iteration. One thread builds the tree (handing cells to the others as
    // tasks) while the rest compute the attraction, which needs no tree; after one barrier
    // every thread walks the tree for the repulsion. A busy machine makes every wake-up of a
    // team and every barrier expensive. Each point's forces land in its own slots, so the
    // visiting order, and which thread takes which point, change nothing but the cache traffic.
    // The attraction takes the rows of P in their stored order, so that they stream from
    // memory; the repulsion takes the points in the tree's spatial order, so that neighbouring
    // walks share their cells. Dynamic chunks let the other threads take over the share of one
    // the machine holds back.
    const float* y = coordinates->data();
#pragma omp parallel if (int64_t(n) >= parallelPointThreshold)
    {
        if (treeInTeam) {
#pragma omp single nowait
            buildTree();
        }
#pragma omp for schedule(dynamic, 256) nowait
        for (int64_t i = 0; i < int64_t(n); ++i)
            SpacePartitioningTree::computeEdgeForce(D, y, n, uint32_t(i), m_compressed,
                                                    exaggeration, &m_attractive[size_t(i) * D]);
        if (treeInTeam) { // the same for every thread; a tree built before needs no wait
#pragma omp barrier
        }
        constexpr int64_t chunk = 32;
#pragma omp for schedule(dynamic, 1)
        for (int64_t begin = 0; begin < int64_t(n); begin += chunk)
            tree->computeNonEdgeForces(&m_order[size_t(begin)],
                                       size_t(std::min<int64_t>(chunk, int64_t(n) - begin)),
                                       accuracy, m_repulsive.data(), m_z.data());
    }
    float sum = 0.f;
    for (double zi : m_z)
        sum += float(zi);
    sumQ = sum;
    const double normalisation = sumQ > 0.f ? double(sumQ) : 1.0;
    const int64_t size = int64_t(gradient.size());
    const int threads = threadsForWork(size, 32768);
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (int64_t k = 0; k < size; ++k)
        gradient[size_t(k)] =
            float(m_attractive[size_t(k)] - m_repulsive[size_t(k)] / normalisation);
}
