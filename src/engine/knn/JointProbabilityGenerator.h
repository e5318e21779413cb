#pragma once
// k-nearest-neighbour search (FLANN or Annoy) and the perplexity-calibrated conditional
// probabilities p(j|i) that it yields, one sparse row per point.
#include "engine/knn/JointProbabilityParameters.h"

#include <cstdint>
#include <vector>

class AlgorithmLogger;
struct SparseMatrix;

struct JointProbabilityGenerator
{
    // Resizes P (which the caller passes empty) to `pointCount` rows and fills row i with the
    // conditional probabilities of point i's neighbours. `data` holds pointCount x dimensions
    // floats, point-major. Library code 0 (HNSW) in `parameters` becomes -1 (FLANN). Throws
    // KnnSearchException when the search cannot deliver k neighbours; P is then left empty.
    void computeJointProbabilities(const float* data, uint32_t dimensions, uint32_t pointCount,
                                   SparseMatrix& P, JointProbabilityParameters& parameters);
    // Fills the point-major pointCount x k arrays of squared neighbour distances and indices;
    // slot 0 of each point is its nearest neighbour, normally the point itself.
    void computeApproximateKnn(const float* data, uint32_t dimensions, uint32_t pointCount,
                               std::vector<float>& distances, std::vector<int32_t>& indices,
                               JointProbabilityParameters& parameters);
    // Fills the rows of P from the neighbour arrays, skipping slot 0 of every point.
    void computeGaussianDistributions(const std::vector<float>& distances,
                                      const std::vector<int32_t>& indices, SparseMatrix& P,
                                      const JointProbabilityParameters& parameters);

    AlgorithmLogger* logger = nullptr;
    float totalSeconds = 0.f;
    float treeSeconds = 0.f;
    float searchSeconds = 0.f;
    float distributionSeconds = 0.f;
};
