// The neighbour search of JointProbabilityGenerator: FLANN's kd-tree forest or an Annoy index.
#include "engine/knn/JointProbabilityGenerator.h"

#include "engine/util/AlgorithmLogger.h"
#include "engine/knn/KnnSearchException.h"
#include "engine/util/ParallelThreshold.h"
#include "engine/util/Timer.h"

#include <annoylib.h>
#include <flann/flann.hpp>
#include <kissrandom.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// The fixed text and two numbers fit well within the buffer, and snprintf would cut a longer text
// instead of overrunning it.
std::string shortResultMessage(int k, size_t returned)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "Requesting %d neighbors, but ANNOY returned only %u. Please increase search_k",
                  k, unsigned(returned));
    return text;
}

// Prints and flushes before throwing, so the message reaches the console even if a caller swallows
// the exception. Call it outside parallel regions only, as the exception must not cross their
// boundary.
[[noreturn]] void failShortResult(int k, size_t returned)
{
    const std::string message = shortResultMessage(k, returned);
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
    throw KnnSearchException(message);
}

// Searches the data set against itself, so a point normally finds itself first at distance 0. The
// distances and indices vectors must already hold n * k slots: FLANN writes the distances straight
// into the caller's storage, and the indices are copied over after a check. The L2 functor yields
// squared distances, which is what the calibration expects.
void flannKnn(const float* data, uint32_t dimensions, uint32_t n, int k,
              const JointProbabilityParameters& parameters, std::vector<float>& distances,
              std::vector<int32_t>& indices, float& treeSeconds, float& searchSeconds)
{
    // FLANN takes a non-const pointer but only reads the data set.
    flann::Matrix<float> dataset(const_cast<float*>(data), n, dimensions);
    flann::Index<flann::L2<float>> index(dataset, flann::KDTreeIndexParams(parameters.numberOfTrees));
    {
        ScopedTimer timer(treeSeconds);
        index.buildIndex();
    }
    // Prefilled with the largest size_t, so a slot that FLANN leaves unfilled fails the range
    // check below instead of passing for point 0.
    std::vector<size_t> found(size_t(n) * size_t(k), std::numeric_limits<size_t>::max());
    flann::Matrix<size_t> foundMatrix(found.data(), n, size_t(k));
    flann::Matrix<float> distanceMatrix(distances.data(), n, size_t(k));
    // The last argument asks for results sorted by distance, which puts the nearest point in slot
    // 0, the one the calibration ignores.
    flann::SearchParams search(parameters.numberOfChecks, 0.f, true);
    search.max_neighbors = -1;
    search.use_heap = flann::FLANN_Undefined;
    // FLANN runs the queries in a team of `cores` threads; every thread the loops may use, or
    // one for a map too small to be worth a team.
    search.cores = threadsForWork(int64_t(n), 64);
    search.matrices_in_gpu_ram = false;
    {
        ScopedTimer timer(searchSeconds);
        index.knnSearch(dataset, foundMatrix, distanceMatrix, size_t(k), search);
    }
    for (size_t slot = 0; slot < found.size(); ++slot) {
        // Checked before narrowing to 32 bits. The point follows from the slot: with k = 91, slot
        // 185 belongs to point 185 / 91 = 2.
        if (found[slot] >= n)
            throw KnnSearchException("FLANN returned fewer than " + std::to_string(k) +
                                     " neighbours for point " + std::to_string(slot / size_t(k)));
        indices[slot] = int32_t(found[slot]);
    }
}

// Builds an Annoy index over the points, probes it, then queries it once per point. The output
// vectors must already hold n * k slots. Set similarity only for a metric whose results grow with
// likeness; it decides how raw results become distances. A short result ends in failShortResult,
// either from the probe or after the parallel loop.
template <typename Distance>
void annoyKnn(const float* data, uint32_t dimensions, uint32_t n, int k,
              const JointProbabilityParameters& parameters, bool similarity,
              std::vector<float>& distances, std::vector<int32_t>& indices, float& treeSeconds,
              float& searchSeconds, AlgorithmLogger* logger)
{
    using Index = AnnoyIndex<int32_t, double, Distance, Kiss32Random,
                             AnnoyIndexSingleThreadedBuildPolicy>;
    Index index{int(dimensions)};
    // The number of nodes a query may inspect grows with both factors: k = 91 and 4 trees give
    // 364.
    const int searchK = k * parameters.numberOfTrees;
    {
        ScopedTimer timer(treeSeconds);
        // The index works in double while the data is float, so each point is widened through this
        // one buffer; add_item copies it into the index.
        std::vector<double> vector(dimensions);
        for (uint32_t i = 0; i < n; ++i) {
            // The offsets are computed in size_t, as a 32-bit product of point number and
            // dimensions could wrap on large data.
            std::copy(data + size_t(i) * dimensions, data + size_t(i + 1) * dimensions,
                      vector.begin());
            // The item number is the point number, so query results can be stored as point indices
            // unchanged.
            index.add_item(int32_t(i), vector.data());
        }
        // Annoy accepts no more items once the trees are built, so all points have to be added
        // before this.
        index.build(parameters.numberOfTrees, -1, nullptr);

        std::vector<int32_t> items;
        // Tries up to 100 points first, so a search setting that is too small tends to fail before
        // the full search is paid for. No distances are requested, as only the count matters.
        for (uint32_t i = 0; i < std::min<uint32_t>(100, n); ++i) {
            items.clear();
            index.get_nns_by_item(int32_t(i), size_t(k), searchK, &items, nullptr);
            if (items.size() < size_t(k))
                failShortResult(k, items.size());
        }
    }
    reportText(logger, "Done building tree. Beginning nearest neighbor search... ");

    // Per point the number of items returned, so that a short list is reported after the loop
    // (an exception must not leave the parallel region).
    std::vector<size_t> returned(n, size_t(k));
    {
        ScopedTimer timer(searchSeconds);
#pragma omp parallel for schedule(static) if (n >= parallelPointThreshold)
        // Threads share the built index for reading only. The result vectors are local to the
        // iteration, and each point writes just its own k slots and its own count.
        for (int64_t i = 0; i < int64_t(n); ++i) {
            std::vector<int32_t> items;
            std::vector<double> found;
            index.get_nns_by_item(int32_t(i), size_t(k), searchK, &items, &found);
            if (items.size() < size_t(k)) {
                returned[size_t(i)] = items.size();
                continue;
            }
            // Annoy's dot metric returns similarities; measured from the best one they become
            // distances that grow as the points grow less alike.
            const double best = similarity ? *std::max_element(found.begin(), found.end()) : 0.0;
            // Dot similarities 9, 7 and 4 become distances 0, 2 and 5. For the other metrics the
            // result is squared, so 3 becomes 9; this matches the squared distances that the FLANN
            // branch delivers.
            for (int j = 0; j < k; ++j) {
                indices[size_t(i * k + j)] = items[size_t(j)];
                distances[size_t(i * k + j)] =
                    similarity ? float(best - found[size_t(j)]) : float(found[size_t(j)] * found[size_t(j)]);
            }
        }
    }
    // Scanning in point order reports the lowest short point, whatever order the threads ran in.
    for (uint32_t i = 0; i < n; ++i)
        if (returned[i] < size_t(k))
            failShortResult(k, returned[i]);
}

} // namespace

// Picks the library and metric and sizes the output for the search functions, which write by index
// and never resize. The parameters are changed when HNSW is requested, so the caller sees the
// library really used.
void JointProbabilityGenerator::computeApproximateKnn(const float* data, uint32_t dimensions,
                                                      uint32_t pointCount,
                                                      std::vector<float>& distances,
                                                      std::vector<int32_t>& indices,
                                                      JointProbabilityParameters& parameters)
{
    if (parameters.knnLibrary == KnnLibraryHnsw) {
        reportText(logger, "HNSW not available, falling back to FLANN");
        parameters.knnLibrary = KnnLibraryFlann;
    }
    // The arrays stay as they came; computeGaussianDistributions then rejects them if they are too
    // short.
    if (parameters.knnLibrary != KnnLibraryFlann && parameters.knnLibrary != KnnLibraryAnnoy)
        return;
    const int k = neighbourCount(parameters, pointCount);
    // assign also drops what an earlier search left, and the sizes are multiplied in size_t to
    // avoid a 32-bit overflow.
    distances.assign(size_t(pointCount) * size_t(k), 0.f);
    indices.assign(size_t(pointCount) * size_t(k), 0);
    if (k == 0)
        return;

    if (parameters.knnLibrary == KnnLibraryFlann) {
        reportText(logger, "Computing approximated knn with Flann...");
        flannKnn(data, dimensions, pointCount, k, parameters, distances, indices, treeSeconds,
                 searchSeconds);
        return;
    }
    // Metric codes without a case of their own, inner product among them, are searched as
    // Euclidean.
    switch (parameters.distanceMetric) {
    case KnnMetricCosine:
        reportText(logger, "Computing approximated knn with Annoy using Cosine distances ...");
        // Annoy's angular distance is sqrt(2 - 2 cos), so after squaring, parallel vectors are at
        // 0 and orthogonal ones at 2.
        annoyKnn<Angular>(data, dimensions, pointCount, k, parameters, false, distances, indices,
                          treeSeconds, searchSeconds, logger);
        break;
    case KnnMetricManhattan:
        reportText(logger, "Computing approximated knn with Annoy using Manhattan distances ...");
        annoyKnn<Manhattan>(data, dimensions, pointCount, k, parameters, false, distances,
                            indices, treeSeconds, searchSeconds, logger);
        break;
    case KnnMetricDot:
        reportText(logger, "Computing approximated knn with Annoy using Dot product distances ...");
        // The one call that passes true, because the dot metric returns similarities.
        annoyKnn<DotProduct>(data, dimensions, pointCount, k, parameters, true, distances,
                             indices, treeSeconds, searchSeconds, logger);
        break;
    default:
        reportText(logger, "Computing approximated knn with Annoy using Euclidean distances ...");
        annoyKnn<Euclidean>(data, dimensions, pointCount, k, parameters, false, distances,
                            indices, treeSeconds, searchSeconds, logger);
        break;
    }
}
