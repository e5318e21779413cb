/*
 * Small end-to-end checks that the third-party libraries compile, link and give right answers:
 * HDF5 and PNG data must survive a round trip, and a parallel loop must fill every element. The
 * two neighbour indexes are approximate, so their answers are compared with an exhaustive search
 * and may miss a few points. Random inputs use fixed seeds.
 */
#include "TestSupport.h"

#include <H5Cpp.h>
#include <annoylib.h>
#include <flann/flann.hpp>
#include <kissrandom.h>
#include <lodepng.h>
#include <omp.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Points lie one after another, so coordinate k of point i is at i * dim + k.
std::vector<float> randomPoints(int n, int dim, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<float> v(size_t(n) * dim);
    for (auto& x : v)
        x = u(rng);
    return v;
}

double squaredDistance(const std::vector<float>& pts, int dim, int a, int b)
{
    double d = 0;
    for (int k = 0; k < dim; ++k) {
        double t = double(pts[size_t(a) * dim + k]) - pts[size_t(b) * dim + k];
        d += t * t;
    }
    return d;
}

// Exhaustive search that skips the query itself. The strict comparison keeps the lowest index on a
// tie, and the result is -1 when there is no other point.
int bruteForceNearest(const std::vector<float>& pts, int n, int dim, int query)
{
    int best = -1;
    double bestD = 1e300;
    for (int j = 0; j < n; ++j) {
        if (j == query)
            continue;
        double d = 0;
        for (int k = 0; k < dim; ++k) {
            double t = pts[size_t(j) * dim + k] - pts[size_t(query) * dim + k];
            d += t * t;
        }
        if (d < bestD) {
            bestD = d;
            best = j;
        }
    }
    return best;
}

} // namespace

TEST(DependencySmoke, Hdf5WritesAndReadsBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("smoke.h5").toStdString();
    const std::vector<int> written{3, 1, 4, 1, 5, 9, 2, 6};
    {
        H5::H5File file(path, H5F_ACC_TRUNC);
        H5::Group group = file.createGroup("/matrix");
        hsize_t dims[1] = {written.size()};
        H5::DataSpace space(1, dims);
        H5::DataSet ds = group.createDataSet("data", H5::PredType::NATIVE_INT, space);
        ds.write(written.data(), H5::PredType::NATIVE_INT);
    }
    H5::H5File file(path, H5F_ACC_RDONLY);
    H5::DataSet ds = file.openDataSet("/matrix/data");
    hsize_t dims[1] = {0};
    ds.getSpace().getSimpleExtentDims(dims);
    // Stops here on a wrong extent, since the read buffer is sized from it.
    ASSERT_EQ(dims[0], written.size());
    std::vector<int> read(dims[0]);
    ds.read(read.data(), H5::PredType::NATIVE_INT);
    EXPECT_EQ(read, written);
}

TEST(DependencySmoke, FlannFindsTheTrueNearestNeighbour)
{
    const int n = 200, dim = 5;
    std::vector<float> pts = randomPoints(n, dim, 7);
    // FLANN matrices only wrap the given memory, so the vectors must outlive the index and the
    // search.
    flann::Matrix<float> data(pts.data(), n, dim);
    flann::Index<flann::L2<float>> index(data, flann::KDTreeIndexParams(4));
    index.buildIndex();
    std::vector<int> idx(size_t(n) * 2);
    std::vector<float> dist(size_t(n) * 2);
    flann::Matrix<int> indices(idx.data(), n, 2);
    flann::Matrix<float> dists(dist.data(), n, 2);
    flann::SearchParams params(256);
    params.sorted = true;
    // Two neighbours are requested because every query point is also in the index and takes the
    // first place.
    index.knnSearch(data, indices, dists, 2, params);
    int correct = 0;
    for (int i = 0; i < n; ++i) {
        // The first hit is the point itself (distance 0), the second its nearest neighbour;
        // distances are compared because two neighbours may tie in single precision.
        EXPECT_EQ(squaredDistance(pts, dim, i, indices[i][0]), 0.0);
        const int expected = bruteForceNearest(pts, n, dim, i);
        if (std::abs(squaredDistance(pts, dim, i, indices[i][1]) -
                     squaredDistance(pts, dim, i, expected)) < 1e-5)
            ++correct;
    }
    // The randomized kd-tree is approximate even with many checks.
    EXPECT_GE(correct, n * 95 / 100);
}

TEST(DependencySmoke, AnnoyFindsTheTrueNearestNeighbour)
{
    const int n = 200, dim = 5;
    std::vector<float> pts = randomPoints(n, dim, 11);
    AnnoyIndex<int, double, Euclidean, Kiss64Random,
                      AnnoyIndexSingleThreadedBuildPolicy>
        index(dim);
    for (int i = 0; i < n; ++i) {
        // The index works in double, so each float point is widened into a temporary before it is
        // added.
        std::vector<double> v(pts.begin() + size_t(i) * dim, pts.begin() + size_t(i + 1) * dim);
        index.add_item(i, v.data());
    }
    // Annoy accepts no more items once its trees are built, and answers queries only after that.
    index.build(20);
    int correct = 0;
    for (int i = 0; i < n; ++i) {
        std::vector<int> result;
        // The cast gives the null pointer the vector type the call expects; null means that no
        // distances are wanted.
        index.get_nns_by_item(i, 2, n * 20, &result, static_cast<std::vector<double>*>(nullptr));
        ASSERT_EQ(result.size(), 2u);
        if (result[1] == bruteForceNearest(pts, n, dim, i))
            ++correct;
    }
    EXPECT_GE(correct, n * 95 / 100);
}

TEST(DependencySmoke, LodePngRoundTrip)
{
    const unsigned w = 7, h = 3;
    std::vector<unsigned char> rgb(w * h * 3);
    // Values wrap at 256, so byte 7 is 259 - 256 = 3, which spreads the samples over the byte
    // range.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i * 37);
    std::vector<unsigned char> png;
    // lodepng returns 0 on success and an error code otherwise.
    ASSERT_EQ(lodepng::encode(png, rgb, w, h, LCT_RGB, 8), 0u);
    std::vector<unsigned char> decoded;
    unsigned dw = 0, dh = 0;
    ASSERT_EQ(lodepng::decode(decoded, dw, dh, png, LCT_RGB, 8), 0u);
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    EXPECT_EQ(decoded, rgb);
}

TEST(DependencySmoke, OpenMpRunsParallelLoops)
{
    std::vector<int> perIndex(1000, 0);
#pragma omp parallel for schedule(static)
    // Each iteration writes only its own element, so the threads need no locking; the sum is then
    // taken serially.
    for (int i = 0; i < 1000; ++i)
        perIndex[i] = i * 2;
    long sum = 0;
    for (int v : perIndex)
        sum += v;
    // Twice the sum of 0 to 999 is 999 * 1000 = 999000, so a skipped index above 0 would show.
    EXPECT_EQ(sum, 999L * 1000L);
    EXPECT_GE(omp_get_max_threads(), 1);
}
