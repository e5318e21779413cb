/*
 * Maps the names shown to a user to the codes the neighbour search understands, first for the
 * libraries and then for the metrics of one library.
 */
#include "engine/knn/KnnOptions.h"

#include "engine/knn/JointProbabilityParameters.h"

#include <stdexcept>

std::map<std::string, int32_t> supportedKnnLibraries()
{
    return {{"ANNOY", KnnLibraryAnnoy}, {"FLANN", KnnLibraryFlann}};
}

std::map<std::string, int32_t> supportedDistanceMetrics(int32_t knnLibrary)
{
    switch (knnLibrary) {
    case KnnLibraryFlann:
        return {{"Euclidean", KnnMetricEuclidean}};
    // Answered although supportedKnnLibraries does not list this library, so its code does not
    // throw here.
    case KnnLibraryHnsw:
        return {{"Euclidean", KnnMetricEuclidean}, {"Inner Product", KnnMetricInnerProduct}};
    case KnnLibraryAnnoy:
        return {{"Cosine", KnnMetricCosine},
                {"Dot", KnnMetricDot},
                {"Euclidean", KnnMetricEuclidean},
                {"Manhattan", KnnMetricManhattan}};
    default:
        throw std::out_of_range("knn_lib value out of range");
    }
}
