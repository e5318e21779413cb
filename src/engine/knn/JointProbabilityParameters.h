#pragma once
// Options of the kNN search and of the perplexity-calibrated conditional probabilities.
#include <cstdint>

// Library and metric codes of the option tables (KnnOptions.h).
enum KnnLibraryCode : int32_t { KnnLibraryFlann = -1, KnnLibraryHnsw = 0, KnnLibraryAnnoy = 1 };
enum KnnMetricCode : int32_t {
    KnnMetricEuclidean = 0,
    KnnMetricCosine = 1,
    KnnMetricInnerProduct = 2,
    KnnMetricManhattan = 3,
    KnnMetricDot = 5
};

struct JointProbabilityParameters
{
    float perplexity = 30.f;
    // k = perplexity * multiplier + 1 neighbours, the point itself included.
    int32_t perplexityMultiplier = 3;
    // FLANN kd-trees, or Annoy trees.
    int32_t numberOfTrees = 4;
    // FLANN search checks.
    int32_t numberOfChecks = 1024;
    int32_t knnLibrary = KnnLibraryFlann;
    // FLANN is always Euclidean; Annoy takes every metric of its option table.
    int32_t distanceMetric = KnnMetricEuclidean;
    // Carried for the HNSW library, which this build does not have.
    double hnswParameter1 = 16.0;
    double hnswParameter2 = 200.0;
};

// The neighbour count k of a search (point included), limited to the point count.
int neighbourCount(const JointProbabilityParameters& parameters, uint64_t pointCount);
