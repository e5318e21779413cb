/*
 * Checks SpacePartitioningTree against slow, plain computations of the same results. One test
 * inserts points one at a time into a reference tree and walks both trees in step, demanding
 * exactly equal values. Others count the points in each box by brute force, sum the repulsion over
 * all pairs, or compare the batched walk with the single-point walk. Points are flat float arrays
 * with point i starting at i * D.
 */
#include "EngineDataFixture.h"
#include "engine/cpu/SpacePartitioningTree.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <memory>

namespace {

// The tree as the one-by-one insertion defines it, written plainly as a reference.
struct ReferenceCell
{
    // corner is the middle of the box and width half its side, so the box spans corner - width to
    // corner + width. centre is the mean of the inserted points.
    std::vector<double> corner, width, centre;
    uint32_t cumulative = 0;
    bool leaf = true;
    bool holds = false;
    uint32_t index = 0;
    std::vector<std::unique_ptr<ReferenceCell>> children;

    bool contains(const float* x) const
    {
        // Both bounds are inclusive, so a point on a face shared by two children lies in both;
        // insert gives it to the first one that accepts it.
        for (size_t d = 0; d < corner.size(); ++d)
            if (corner[d] - width[d] > x[d] || corner[d] + width[d] < x[d])
                return false;
        return true;
    }

    bool insert(const float* data, uint32_t i)
    {
        const size_t D = corner.size();
        const float* x = data + i * D;
        if (!contains(x))
            return false;
        // Count and mean change before the cell decides what to do with the point, so absorbed
        // duplicates are included. Inserting 2 and then 4 gives a mean of 2, then 2 * 1 / 2 + 4 /
        // 2 = 3.
        ++cumulative;
        for (size_t d = 0; d < D; ++d)
            centre[d] = centre[d] * (cumulative - 1) / cumulative + double(x[d]) / cumulative;
        if (leaf && !holds) {
            holds = true;
            index = i;
            return true;
        }
        if (leaf) {
            bool same = true;
            for (size_t d = 0; d < D; ++d)
                same = same && x[d] == data[index * D + d];
            // An equal point is absorbed: no box can separate it from the stored one, so splitting
            // would never end.
            if (same)
                return true;
            // Bit d of the child number picks the lower half in dimension d: in 2D, child 1 is
            // lower in dimension 0 and upper in dimension 1. expectSameCells pairs children by
            // this number.
            for (size_t c = 0; c < (size_t(1) << D); ++c) {
                auto child = std::make_unique<ReferenceCell>();
                child->centre.assign(D, 0.0);
                for (size_t d = 0; d < D; ++d) {
                    child->corner.push_back((c >> d) & 1 ? corner[d] - width[d] / 2
                                                         : corner[d] + width[d] / 2);
                    child->width.push_back(width[d] / 2);
                }
                children.push_back(std::move(child));
            }
            // The stored point moves down once, however many twins it absorbed. After A, A, C the
            // cell counts 3 while its children together count 2.
            for (auto& child : children)
                if (child->insert(data, index))
                    break;
            leaf = false;
            holds = false;
        }
        for (auto& child : children)
            if (child->insert(data, i))
                return true;
        return false;
    }
};

// Needs at least one point, since the bounds start from point 0 and the mean divides by n.
std::unique_ptr<ReferenceCell> referenceTree(const std::vector<float>& y, uint32_t D)
{
    const uint32_t n = uint32_t(y.size() / D);
    auto root = std::make_unique<ReferenceCell>();
    root->centre.assign(D, 0.0);
    for (uint32_t d = 0; d < D; ++d) {
        double sum = 0, lo = y[d], hi = y[d];
        for (uint32_t i = 0; i < n; ++i) {
            sum += y[i * D + d];
            lo = std::min(lo, double(y[i * D + d]));
            hi = std::max(hi, double(y[i * D + d]));
        }
        const double mean = sum / n;
        root->corner.push_back(mean);
        // The box is centred on the mean, so the larger distance to an extreme sets its half
        // width: values 0, 0, 3 give mean 1 and half width 2 + 1e-5. The margin keeps the width
        // above zero when all points coincide.
        root->width.push_back(std::max(mean - lo, hi - mean) + 1e-5);
    }
    for (uint32_t i = 0; i < n; ++i)
        root->insert(y.data(), i);
    return root;
}

// A failed ASSERT leaves only the current call, so the siblings of a differing cell are still
// compared. A path such as /0/3 names the child taken at each level.
void expectSameCells(const SpacePartitioningTree& tree, size_t cell, const ReferenceCell& ref,
                     const std::string& path)
{
    const auto& c = tree.cells()[cell];
    ASSERT_EQ(c.cumulativeSize, ref.cumulative) << path;
    ASSERT_EQ(c.leaf, ref.leaf) << path;
    ASSERT_EQ(c.size, ref.holds ? 1u : 0u) << path;
    if (ref.holds) {
        ASSERT_EQ(c.index, ref.index) << path;
    }
    for (uint32_t d = 0; d < tree.dimensions(); ++d) {
        // No tolerance: even rounding has to agree with the one-by-one running mean.
        ASSERT_EQ(tree.centreOfMass(cell)[d], ref.centre[d]) << path << " dimension " << d;
        ASSERT_EQ(tree.corner(cell)[d], ref.corner[d]) << path;
        ASSERT_EQ(tree.halfWidth(cell)[d], ref.width[d]) << path;
    }
    if (!ref.leaf) {
        for (size_t i = 0; i < ref.children.size(); ++i)
            expectSameCells(tree, size_t(c.firstChild) + i, *ref.children[i],
                            path + "/" + std::to_string(i));
    }
}

// Points with exact duplicates arriving both before and after their cell is split.
std::vector<float> pointsWithDuplicates(uint32_t n, uint32_t D, uint32_t seed)
{
    std::vector<float> y = enginetest::clusteredPoints(n, D, 5, seed);
    for (uint32_t i = 7; i < n; i += 7) {
        const uint32_t source = uint32_t((uint64_t(i) * 2654435761u) % i);
        std::copy(&y[source * D], &y[source * D] + D, &y[i * D]);
    }
    // Needs n of at least 2, so the batch test builds its single point another way.
    std::copy(&y[0], &y[D], &y[D]); // point 1 duplicates point 0 before any split
    return y;
}

} // namespace

TEST(SpacePartitioningTreeTest, MatchesOneByOneInsertionWithAnyThreadCount)
{
    const int threads = omp_get_max_threads();
    for (uint32_t D : {1u, 2u, 3u}) {
        const std::vector<float> y = pointsWithDuplicates(3000, D, 40 + D);
        const auto reference = referenceTree(y, D);
        for (int t : {1, 8}) {
            omp_set_num_threads(t);
            const SpacePartitioningTree tree(D, y.data(), uint32_t(y.size() / D));
            expectSameCells(tree, 0, *reference,
                            "D" + std::to_string(D) + " threads " + std::to_string(t));
        }
    }
    // The setting outlasts this test, so the earlier thread count is put back for the tests that
    // follow.
    omp_set_num_threads(threads);
}

TEST(SpacePartitioningTreeTest, CumulativeSizesAndCentresMatchTheirBoxes)
{
    // Distinct random points: every cell's subtree holds exactly the points inside its box.
    const uint32_t n = 2000, D = 2;
    const std::vector<float> y = enginetest::clusteredPoints(n, D, 4, 3);
    const SpacePartitioningTree tree(D, y.data(), n);
    const auto& cells = tree.cells();
    std::vector<int> stored(n, 0);
    for (size_t c = 0; c < cells.size(); ++c) {
        uint32_t count = 0;
        double centre[2] = {0, 0};
        for (uint32_t i = 0; i < n; ++i) {
            bool inside = true;
            for (uint32_t d = 0; d < D; ++d)
                inside = inside && std::fabs(y[i * D + d] - tree.corner(c)[d]) <= tree.halfWidth(c)[d];
            if (inside) {
                ++count;
                centre[0] += y[i * D];
                centre[1] += y[i * D + 1];
            }
        }
        ASSERT_EQ(cells[c].cumulativeSize, count) << "cell " << c;
        // An empty cell has no mean, so count guards the division.
        for (uint32_t d = 0; count && d < D; ++d)
            ASSERT_NEAR(tree.centreOfMass(c)[d], centre[d] / count, 1e-9) << "cell " << c;
        if (cells[c].leaf && cells[c].size == 1)
            ++stored[cells[c].index];
        else
            EXPECT_EQ(cells[c].size, 0u);
    }
    EXPECT_EQ(cells[0].cumulativeSize, n);
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(stored[i], 1) << "point " << i << " is stored exactly once";
}

TEST(SpacePartitioningTreeTest, AbsorbedDuplicateStillRepels)
{
    // A, C, A: the second A arrives after the split and is absorbed into A's leaf.
    const std::vector<float> y = {0.f, 0.f, 3.f, 4.f, 0.f, 0.f};
    const SpacePartitioningTree tree(2, y.data(), 3);
    // force starts unset and sumQ is reused without a reset, so each call has to overwrite its
    // outputs, not add to them.
    double force[2], sumQ = 0;
    tree.computeNonEdgeForces(1, 0.0, force, sumQ);
    // Two points at squared distance 25 from C: q = 1/26 each.
    EXPECT_DOUBLE_EQ(sumQ, 2.0 / 26);
    EXPECT_DOUBLE_EQ(force[0], 2.0 / 26 / 26 * 3);
    EXPECT_DOUBLE_EQ(force[1], 2.0 / 26 / 26 * 4);
    // The leaf that holds A is skipped whole for A; for the absorbed twin it is not, and
    // counts twice at distance 0.
    tree.computeNonEdgeForces(0, 0.0, force, sumQ);
    EXPECT_DOUBLE_EQ(sumQ, 1.0 / 26);
    tree.computeNonEdgeForces(2, 0.0, force, sumQ);
    // The leaf gives 2 * 1 / (1 + 0) = 2, the point itself included, and C adds 1 / 26.
    EXPECT_DOUBLE_EQ(sumQ, 2.0 + 1.0 / 26);
}

TEST(SpacePartitioningTreeTest, RepulsionWithThetaZeroIsExact)
{
    // Two dimensions take the packed traversal, three the general one.
    for (uint32_t D : {2u, 3u}) {
        const uint32_t n = 500;
        // No duplicates are added here: an absorbed twin would count itself and differ from the
        // sum over j != i.
        const std::vector<float> y = enginetest::clusteredPoints(n, D, 3, 8);
        const SpacePartitioningTree tree(D, y.data(), n);
        for (uint32_t i = 0; i < n; i += 37) {
            double force[3], sumQ = 0, expected[3] = {0, 0, 0}, expectedSum = 0;
            tree.computeNonEdgeForces(i, 0.0, force, sumQ);
            for (uint32_t j = 0; j < n; ++j) {
                if (j == i)
                    continue;
                const double q = 1.0 / (1.0 + enginetest::squaredDistance(&y[i * D], &y[j * D], D));
                expectedSum += q;
                for (uint32_t d = 0; d < D; ++d)
                    expected[d] += q * q * (double(y[i * D + d]) - y[j * D + d]);
            }
            EXPECT_NEAR(sumQ, expectedSum, 1e-9 * expectedSum) << "D " << D;
            for (uint32_t d = 0; d < D; ++d)
                EXPECT_NEAR(force[d], expected[d], 1e-9) << "D " << D;
        }
    }
}

TEST(SpacePartitioningTreeTest, SpatialOrderListsEveryPointOnce)
{
    std::vector<float> y = pointsWithDuplicates(3000, 2, 5);
    const SpacePartitioningTree tree(2, y.data(), 3000);
    std::vector<uint32_t> order = tree.spatialOrder();
    // Once sorted, a missing or repeated index shows as order[i] != i. Absorbed duplicates have to
    // be listed too, although no leaf stores their index.
    std::sort(order.begin(), order.end());
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(order[i], i);
}

TEST(SpacePartitioningTreeTest, BatchesGiveEveryPointItsOwnRepulsion)
{
    // Several points' walks take turns in a batch; each point must get exactly what it gets
    // alone, whatever its neighbours in the batch (duplicates, a lone point, a shuffled order).
    for (uint32_t D : {2u, 3u}) {
        for (uint32_t n : {1u, 2u, 600u}) {
            const std::vector<float> y =
                n == 1 ? std::vector<float>(D, 0.5f) : pointsWithDuplicates(n, D, 11 + n);
            const SpacePartitioningTree tree(D, y.data(), n);
            // 7919 shares no factor with 1, 2 or 600, so this is a permutation: for n = 600 it
            // starts 0, 119, 238.
            std::vector<uint32_t> order(n);
            for (uint32_t i = 0; i < n; ++i)
                order[i] = uint32_t((uint64_t(i) * 7919u) % n);
            for (double theta : {0.0, 0.5}) {
                // A sum of q is never negative, so a -1 left in sums reveals a point that the
                // batch skipped.
                std::vector<double> forces(size_t(n) * D, -1.0), sums(n, -1.0);
                tree.computeNonEdgeForces(order.data(), n, theta, forces.data(), sums.data());
                for (uint32_t i = 0; i < n; ++i) {
                    double force[3], sumQ = 0;
                    tree.computeNonEdgeForces(i, theta, force, sumQ);
                    const std::string where = "D " + std::to_string(D) + " n " +
                                              std::to_string(n) + " point " + std::to_string(i);
                    // Results are looked up by point number, not by position in order, and have to
                    // match exactly.
                    ASSERT_EQ(sums[i], sumQ) << where;
                    for (uint32_t d = 0; d < D; ++d)
                        ASSERT_EQ(forces[size_t(i) * D + d], force[d]) << where;
                }
            }
        }
    }
}
