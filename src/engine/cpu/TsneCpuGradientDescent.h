#pragma once
// t-SNE gradient descent on the CPU: symmetrised probabilities, random start, then one iteration
// at a time with early exaggeration, momentum and per-coordinate gains; the gradient is exact
// (theta 0) or a Barnes-Hut approximation.
#include "engine/cpu/SpacePartitioningTree.h"
#include "engine/tsne/CompressedRows.h"
#include "engine/tsne/SparseMatrix.h"
#include "engine/tsne/TsneParameters.h"

#include <cstdint>
#include <optional>
#include <vector>

class AlgorithmLogger;
struct TsneEmbedding;

class TsneCpuGradientDescent
{
public:
    // P holds the conditional probabilities, one row per point. The embedding is resized to
    // (dimensions, rows of P) and written in place from now on.
    void initialize(const SparseMatrix& P, TsneEmbedding* target, const TsneParameters& params);
    // Throws std::logic_error when not initialised.
    void iterate(double multiplier = 1.0);

    // Exact mode only: Q[i][j] = 1 / (1 + |y_i - y_j|^2) and their sum.
    void computeLowDimensionalDistribution();
    void computeExactGradient(double exaggeration);
    // Carries no factor 4: a quarter of the exact gradient as theta goes to 0.
    void computeBarnesHutGradient(double exaggeration);
    void updateEmbedding(double multiplier);

    TsneEmbedding* embedding = nullptr;
    std::vector<float>* coordinates = nullptr;
    bool initialized = false;
    double finalExaggeration = 1.0;
    SparseMatrix symmetrizedMatrix;
    // N x N, allocated only while the exact gradient is in use.
    std::vector<float> Q;
    float sumQ = 0.f;
    std::vector<float> gradient;
    std::vector<float> update;
    std::vector<float> gains;
    // 0 selects the exact gradient.
    float theta = 0.f;
    TsneParameters parameters;
    uint32_t iteration = 0;
    AlgorithmLogger* logger = nullptr;

private:
    uint32_t pointCount() const;

    // What the Barnes-Hut gradient keeps from one iteration to the next: the symmetrised matrix
    // in the layout it streams through, the traversal order (points move little between
    // iterations, and the order changes only the cache traffic), the tree, rebuilt in its own
    // storage, and its buffers, whose fresh pages would cost a fault every 4 KB.
    CompressedRows m_compressed;
    std::vector<uint32_t> m_order;
    std::vector<double> m_attractive, m_repulsive, m_z;
    std::optional<SpacePartitioningTree> m_tree;
};
