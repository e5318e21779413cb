/*
 * Builds a tree that halves space in each dimension and uses it for the forces of a t-SNE
 * gradient. The constructor fits the root around the points, lets buildCell() split the top
 * levels, builds the deferred subtrees in separate pools and joins them in a fixed order, so the
 * cell order does not depend on thread timing. A cell's geometry is three runs of D doubles:
 * centre of mass, corner (in fact the middle of the box) and half width. computeEdgeForces() sums
 * attraction over sparse neighbours, and computeNonEdgeForces() walks the tree to approximate
 * repulsion on one point.
 */
#include "SpacePartitioningTree.h"

#include "ParallelThreshold.h"
#include "SparseMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Below this depth the cells are about 2^-64 of the root's width: points that still differ
// there (NaNs never compare equal) are pooled in one leaf instead of splitting forever.
constexpr int maximumDepth = 64;
// Stands for a point that no child accepts, so a real child number must stay below this value.
constexpr uint16_t noChild = 0xFFFF;
} // namespace

// Keeps the data pointer without copying the coordinates, so the array must outlive the tree and
// stay unchanged while forces are computed from it.
SpacePartitioningTree::SpacePartitioningTree(uint32_t dimensions, const float* data,
                                             uint32_t pointCount)
    : m_dimensions(dimensions), m_childCount(1u << dimensions), m_data(data),
      m_pointCount(pointCount)
{
    const uint32_t D = dimensions;
    m_tree.cells.emplace_back();
    m_tree.geometry.assign(3 * size_t(D), 0.0);
    // Both pointers lead into the geometry vector and are used only before buildCell() grows it,
    // which can move the storage.
    double* corner = &m_tree.geometry[D];
    double* width = &m_tree.geometry[2 * size_t(D)];
    if (pointCount > 0) {
        for (uint32_t d = 0; d < D; ++d) {
            double sum = 0, lowest = data[d], highest = data[d];
            for (uint32_t i = 0; i < pointCount; ++i) {
                const double x = data[size_t(i) * D + d];
                sum += x;
                lowest = std::min(lowest, x);
                highest = std::max(highest, x);
            }
            const double mean = sum / pointCount;
            corner[d] = mean;
            // The larger reach from the mean serves both sides, and the margin keeps the width
            // above zero when all values coincide: 0, 0 and 3 have mean 1 and half width 2.00001.
            width[d] = std::max(mean - lowest, highest - mean) + 1e-5;
        }
    }
    m_tree.cells[0].largestHalfWidth = D ? *std::max_element(width, width + D) : 0.0;

    // The three arrays are shared by the whole build; each cell works only inside its own slice of
    // them, which lets parallel jobs use them without locks.
    std::vector<uint32_t> points(pointCount), scratch(pointCount);
    std::vector<uint16_t> childOf(pointCount);
    for (uint32_t i = 0; i < pointCount; ++i)
        points[i] = i;

    // The top levels are split serially; the subtrees below them are independent and are
    // built in parallel, each into its own pool, then appended in a fixed order.
    const int splitDepth = D ? std::max(1, int((8 + D - 1) / D)) : 0;
    // The split depth is 8 / D rounded up: with D = 2 it is 4 levels of 4 children, hence at most
    // 256 jobs.
    std::vector<Pending> pending;
    buildCell(m_tree, 0, points.data(), pointCount, scratch.data(), childOf.data(), 0,
              splitDepth, 0, &pending);

    std::vector<Pool> pools(pending.size());
#pragma omp parallel for schedule(dynamic) if (pointCount >= parallelPointThreshold)
    for (int64_t p = 0; p < int64_t(pending.size()); ++p) {
        const Pending& job = pending[size_t(p)];
        Pool& pool = pools[size_t(p)];
        // The deferred cell becomes local cell 0 together with its geometry, because splitting it
        // needs its corner and half width.
        pool.cells.push_back(m_tree.cells[size_t(job.cell)]);
        pool.geometry.assign(m_tree.geometry.begin() + job.cell * 3 * D,
                             m_tree.geometry.begin() + (job.cell + 1) * 3 * D);
        // A null pending list turns deferral off, and starting at splitDepth keeps maximumDepth
        // counted from the root of the whole tree.
        buildCell(pool, 0, points.data() + job.begin, job.count, scratch.data() + job.begin,
                  childOf.data() + job.begin, splitDepth, splitDepth, job.begin, nullptr);
    }

    for (size_t p = 0; p < pending.size(); ++p) {
        const int64_t target = pending[p].cell;
        const Pool& pool = pools[p];
        // Local cell 0 is the pending cell itself; local cell k > 0 lands at base + k - 1.
        const int64_t base = int64_t(m_tree.cells.size());
        // With base 100, local cell 1 becomes 100 and local cell 5 becomes 104, while -1 (no cell)
        // stays -1. One shift for the whole pool keeps siblings adjacent.
        auto map = [&](int64_t local) { return local <= 0 ? (local == 0 ? target : -1) : base + local - 1; };
        Cell root = pool.cells[0];
        // The parent is taken from the main tree, since map() is meant for local indices only.
        root.parent = m_tree.cells[size_t(target)].parent;
        root.firstChild = map(root.firstChild);
        m_tree.cells[size_t(target)] = root;
        // Brings back the centre of mass, which the job computed in its own pool.
        std::copy(pool.geometry.begin(), pool.geometry.begin() + 3 * D,
                  m_tree.geometry.begin() + target * 3 * D);
        for (size_t k = 1; k < pool.cells.size(); ++k) {
            Cell cell = pool.cells[k];
            cell.parent = map(cell.parent);
            cell.firstChild = map(cell.firstChild);
            m_tree.cells.push_back(cell);
        }
        // Local cell 0 is skipped here as in the cell loop, so that the geometry of cell c still
        // starts at c * 3 * D.
        m_tree.geometry.insert(m_tree.geometry.end(), pool.geometry.begin() + 3 * D,
                               pool.geometry.end());
    }
}

// Bounds are inclusive, so a point on a shared face is accepted by more than one child and the
// caller has to pick one. A NaN coordinate passes, because both comparisons are false.
bool SpacePartitioningTree::accepts(const Pool& pool, int64_t cell, const float* point) const
{
    const double* corner = &pool.geometry[size_t(cell) * 3 * m_dimensions + m_dimensions];
    const double* width = corner + m_dimensions;
    for (uint32_t d = 0; d < m_dimensions; ++d)
        if (corner[d] - width[d] > point[d] || corner[d] + width[d] < point[d])
            return false;
    return true;
}

// Gives `cell` exactly what inserting `points` one by one, in their order, would give it: the
// running centre of mass over all of them, the first point stored, later copies of it absorbed,
// and, once a different point arrives, a subdivision that moves only the stored point down
// before the different point and everything after it are offered to the children.
void SpacePartitioningTree::buildCell(Pool& pool, int64_t cell, uint32_t* points, uint32_t count,
                                      uint32_t* scratch, uint16_t* childOf, int depth,
                                      int splitDepth, uint32_t segmentBegin,
                                      std::vector<Pending>* pending) const
{
    if (count == 0)
        return;
    // Deferring comes before the centre of mass is touched; otherwise the job, which starts from a
    // copy of this cell, would count the points twice.
    if (pending && depth == splitDepth) {
        pending->push_back({cell, segmentBegin, count});
        return;
    }
    const uint32_t D = m_dimensions;
    {
        // A running mean, updated point by point: values 2 and then 4 give 2, then 2 * 1 / 2 + 4 /
        // 2 = 3. The pointer stays inside this block because the geometry may move once children
        // are added.
        double* centre = &pool.geometry[size_t(cell) * 3 * D];
        uint32_t c = pool.cells[size_t(cell)].cumulativeSize;
        for (uint32_t k = 0; k < count; ++k) {
            const float* x = m_data + size_t(points[k]) * D;
            ++c;
            for (uint32_t d = 0; d < D; ++d)
                centre[d] = centre[d] * (c - 1) / c + double(x[d]) / c;
        }
        pool.cells[size_t(cell)].cumulativeSize = c;
    }

    const float* first = m_data + size_t(points[0]) * D;
    // Ends as the position of the first point that differs from points[0], or as count when all
    // are copies. The byte comparison is the quick pass, and the value comparison continues where
    // it stops.
    uint32_t different = 1;
    while (different < count &&
           std::memcmp(first, m_data + size_t(points[different]) * D, D * sizeof(float)) == 0)
        ++different;
    // memcmp tells -0 from 0; the insertion compares values.
    while (different < count) {
        const float* x = m_data + size_t(points[different]) * D;
        bool equal = true;
        for (uint32_t d = 0; d < D && equal; ++d)
            equal = x[d] == first[d];
        if (!equal)
            break;
        ++different;
    }
    if (different == count || depth >= maximumDepth) {
        // The leaf names one point even when it pools several: three copies give size 1 and
        // cumulativeSize 3, and the force walk weighs the leaf by the latter.
        Cell& leaf = pool.cells[size_t(cell)];
        leaf.index = points[0];
        leaf.size = 1;
        return;
    }

    // Subdivide.
    const int64_t firstChild = int64_t(pool.cells.size());
    {
        // The reference must end before the resize below, which can move the cells.
        Cell& parent = pool.cells[size_t(cell)];
        parent.leaf = false;
        parent.size = 0;
        parent.index = noPoint;
        parent.firstChild = firstChild;
    }
    // The children lie next to each other, so firstChild alone locates them all. Cells and
    // geometry must grow together to keep their indices in step.
    pool.cells.resize(pool.cells.size() + m_childCount);
    pool.geometry.resize(pool.geometry.size() + size_t(m_childCount) * 3 * D, 0.0);
    for (uint32_t i = 0; i < m_childCount; ++i) {
        const double* corner = &pool.geometry[size_t(cell) * 3 * D + D];
        const double* width = corner + D;
        Cell& child = pool.cells[size_t(firstChild) + i];
        child.parent = cell;
        double* childCorner = &pool.geometry[(size_t(firstChild) + i) * 3 * D + D];
        double* childWidth = childCorner + D;
        for (uint32_t d = 0; d < D; ++d) {
            // Bit d of the child number picks the side, a set bit meaning the lower half. With
            // corner 0 and width 4 the child's corner is -2 or 2 and its width 2; in two
            // dimensions child 1 is low in dimension 0 and high in dimension 1.
            childCorner[d] = (i >> d) & 1u ? corner[d] - width[d] / 2 : corner[d] + width[d] / 2;
            childWidth[d] = width[d] / 2;
        }
        child.largestHalfWidth = *std::max_element(childWidth, childWidth + D);
    }

    // The children's arrival order: the stored point, then the different one and all after it.
    uint32_t counts[1u << 8] = {};
    // Up to 8 dimensions the counts fit the fixed array; 9 dimensions have 512 children and use
    // the heap.
    std::vector<uint32_t> wideCounts;
    uint32_t* perChild = counts;
    if (m_childCount > (1u << 8)) {
        wideCounts.assign(m_childCount, 0);
        perChild = wideCounts.data();
    }
    // The first child that accepts a point gets it, so a point on a shared face is not counted
    // twice below. A point that none accepts goes no deeper but remains in this cell's totals.
    auto classify = [&](uint32_t k) {
        const float* x = m_data + size_t(points[k]) * D;
        childOf[k] = noChild;
        for (uint32_t i = 0; i < m_childCount; ++i)
            if (accepts(pool, firstChild + i, x)) {
                childOf[k] = uint16_t(i);
                ++perChild[i];
                break;
            }
    };
    // Copies of the stored point are not handed down: of A, A, B the children receive A and B once
    // each, while this cell still counts three.
    classify(0);
    for (uint32_t k = different; k < count; ++k)
        classify(k);

    // Running sums turn counts into slice starts: counts 2, 0, 1 give offsets 0, 2, 2, 3, the last
    // being the number of points handed down.
    std::vector<uint32_t> offsets(m_childCount + 1, 0);
    for (uint32_t i = 0; i < m_childCount; ++i)
        offsets[i + 1] = offsets[i] + perChild[i];
    std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
    // Points keep their arrival order within a child, which matters because the first one becomes
    // the stored point and the running mean rounds differently in another order.
    auto place = [&](uint32_t k) {
        if (childOf[k] != noChild)
            scratch[fill[childOf[k]]++] = points[k];
    };
    place(0);
    for (uint32_t k = different; k < count; ++k)
        place(k);
    std::copy(scratch, scratch + offsets[m_childCount], points);

    // This cell is finished with scratch and childOf, so the children may overwrite their slices.
    // segmentBegin grows along with the offsets, so a deferred job knows where its slice starts in
    // the full array.
    for (uint32_t i = 0; i < m_childCount; ++i)
        buildCell(pool, firstChild + i, points + offsets[i], perChild[i], scratch + offsets[i],
                  childOf + offsets[i], depth + 1, splitDepth, segmentBegin + offsets[i], pending);
}

// Overwrites forces, which must hold D doubles per point; S needs a row for each point.
void SpacePartitioningTree::computeEdgeForces(const SparseMatrix& S, double exaggeration,
                                              double* forces) const
{
    const uint32_t D = m_dimensions;
    const double n = double(m_pointCount);
#pragma omp parallel for schedule(static) if (m_pointCount >= parallelPointThreshold)
    // Each iteration writes only the D values of its own point, so the threads need no locking.
    for (int64_t i = 0; i < int64_t(m_pointCount); ++i) {
        const float* yi = m_data + size_t(i) * D;
        double* force = forces + size_t(i) * D;
        std::fill(force, force + D, 0.0);
        for (const auto& [j, s] : S[size_t(i)].entries) {
            const float* yj = m_data + size_t(j) * D;
            double squared = 0;
            for (uint32_t d = 0; d < D; ++d) {
                const double difference = double(yi[d] - yj[d]);
                squared += difference * difference;
            }
            // With s = 0.5, exaggeration 4, squared distance 1 and 10 points the weight is 2 / (2
            // * 10) = 0.1.
            const double w = double(s) * exaggeration / ((1.0 + squared) * n);
            for (uint32_t d = 0; d < D; ++d)
                force[d] += w * double(yi[d] - yj[d]);
        }
    }
}

// Overwrites force and sumQ with unnormalised sums. It changes nothing in the tree, so several
// points can be handled at once if each has its own outputs.
void SpacePartitioningTree::computeNonEdgeForces(uint32_t point, double theta, double* force,
                                                 double& sumQ) const
{
    const uint32_t D = m_dimensions;
    const float* y = m_data + size_t(point) * D;
    std::fill(force, force + D, 0.0);
    sumQ = 0;
    double b[16];
    std::vector<double> wideB;
    double* difference = b;
    if (D > 16) {
        wideB.resize(D);
        difference = wideB.data();
    }
    // Depth first, children in order, as the recursive definition visits them.
    int64_t stackStorage[64 * 16 + 16];
    std::vector<int64_t> wideStack;
    int64_t* stack = stackStorage;
    size_t stackCapacity = sizeof stackStorage / sizeof stackStorage[0];
    // Opening a cell removes one entry and adds its children, so (maximumDepth + 2) times the
    // child count is enough room. Three dimensions need 528 entries and fit the fixed array of
    // 1040; four need 1056 and use the heap.
    if (size_t(maximumDepth + 2) * m_childCount > stackCapacity) {
        wideStack.resize(size_t(maximumDepth + 2) * m_childCount);
        stack = wideStack.data();
        stackCapacity = wideStack.size();
    }
    size_t top = 0;
    stack[top++] = 0;
    const Cell* cells = m_tree.cells.data();
    const double* geometry = m_tree.geometry.data();
    while (top > 0) {
        const int64_t c = stack[--top];
        const Cell& cell = cells[c];
        // Skips empty cells and the leaf that stores this very point, which must not repel itself.
        if (cell.cumulativeSize == 0 || (cell.leaf && cell.size == 1 && cell.index == point))
            continue;
        const double* centre = geometry + size_t(c) * 3 * D;
        double squared = 0;
        for (uint32_t d = 0; d < D; ++d) {
            difference[d] = double(y[d]) - centre[d];
            squared += difference[d] * difference[d];
        }
        // A cell that looks small from the point is treated as one body: half width 1 at distance
        // 4 gives 0.25, which passes for theta 0.5. At distance 0 the test fails and the cell is
        // opened; theta 0 opens every inner cell that is reached.
        if (cell.leaf || cell.largestHalfWidth / std::sqrt(squared) < theta) {
            const double q = 1.0 / (1.0 + squared);
            // The cell acts as cumulativeSize points at its centre of mass: 3 points at squared
            // distance 1 have q = 0.5, add 1.5 to sumQ and scale the difference by 0.75.
            const double weight = double(cell.cumulativeSize) * q;
            sumQ += weight;
            for (uint32_t d = 0; d < D; ++d)
                force[d] += weight * q * difference[d];
        } else {
            // Pushed last to first so that child 0 is popped first, which keeps the order of the
            // floating-point sums. Testing before decrementing lets the unsigned index stop after
            // 0.
            for (uint32_t i = m_childCount; i-- > 0;)
                stack[top++] = cell.firstChild + i;
        }
    }
}
