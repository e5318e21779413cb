#include "engine/cpu/SpacePartitioningTree.h"

#include "engine/tsne/CompressedRows.h"
#include "engine/util/ParallelThreshold.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
// Below this depth the cells are about 2^-64 of the root's width: points that still differ
// there (NaNs never compare equal) are pooled in one leaf instead of splitting forever.
constexpr int maximumDepth = 64;
constexpr uint16_t noChild = 0xFFFF;
} // namespace

SpacePartitioningTree::SpacePartitioningTree(uint32_t dimensions, const float* data,
                                             uint32_t pointCount)
    : m_dimensions(dimensions), m_childCount(1u << dimensions), m_data(data),
      m_pointCount(pointCount)
{
    if (dimensions == 0 || dimensions > 8)
        throw std::logic_error("The space-partitioning tree takes 1 to 8 dimensions");
    rebuild(data, pointCount);
}

void SpacePartitioningTree::rebuild(const float* data, uint32_t pointCount)
{
    m_data = data;
    m_pointCount = pointCount;
    const uint32_t D = m_dimensions;
    // The previous tree's cells stay where they are until overwritten: the new tree usually
    // has about as many, and storage that is shrunk and grown again is written twice.
    if (m_tree.cells.empty()) {
        m_tree.cells.emplace_back();
        m_tree.geometry.resize(3 * size_t(D));
    }
    m_tree.cells[0] = Cell();
    std::fill(m_tree.geometry.begin(), m_tree.geometry.begin() + 3 * int64_t(D), 0.0);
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
            width[d] = std::max(mean - lowest, highest - mean) + 1e-5;
        }
    }
    m_tree.cells[0].largestHalfWidth = D ? *std::max_element(width, width + D) : 0.0;

    // One thread team for the whole construction, whose threads take the cells as tasks; a
    // descent that builds the tree inside its own team lends it that one. Every barrier waits for
    // the slowest thread, which on a busy machine is one the system has put aside: tasks are
    // taken by whichever threads are running, and the team is woken once.
    // (A parallel construct whose condition is false would still open a team, of one thread, and
    // keep the tasks from the caller's team.)
    if (pointCount >= parallelPointThreshold && !insideThreadTeam()) {
#pragma omp parallel
#pragma omp single
        build();
    } else {
        build();
    }
}

void SpacePartitioningTree::build()
{
    const uint32_t D = m_dimensions;
    const uint32_t pointCount = m_pointCount;
    // Small trees run their tasks at once, on the thread that builds them.
    const bool deferred = pointCount >= parallelPointThreshold;
    std::vector<uint32_t>& points = m_points;
    std::vector<uint32_t>& scratch = m_scratch;
    std::vector<uint16_t>& childOf = m_childOf;
    points.resize(pointCount);
    scratch.resize(pointCount);
    childOf.resize(pointCount);
    for (uint32_t i = 0; i < pointCount; ++i)
        points[i] = i;

    // The large cells near the root are split level by level, the cells of one level in
    // parallel; the subtrees of at most `subtreeSize` points below them are independent and
    // are built in parallel, each into its own pool, then appended in a fixed order. Which
    // cells become subtrees, and the order of everything, depends on the points only.
    const uint32_t subtreeSize = std::max<uint32_t>(minimumSubtreeSize, pointCount / 256);
    const size_t K = m_childCount;
    const size_t stride = 3 * size_t(D);
    std::vector<Pending> pending;
    std::vector<Pending> level = {{0, 0, pointCount, 0}};
    // Cells in use above the subtrees; the storage past them may hold the previous tree's.
    size_t topCells = 1;
    while (!level.empty()) {
        std::vector<Pending> work;
        for (const Pending& item : level) {
            if (item.count == 0)
                continue;
            if (item.count <= subtreeSize || item.depth >= maximumDepth)
                pending.push_back(item);
            else
                work.push_back(item);
        }
        struct Result
        {
            Cell cell;
            std::vector<double> geometry; // the cell's, then its children's
            uint32_t offsets[(1u << 8) + 1];
            bool split;
        };
        std::vector<Result> results(work.size());
        auto process = [&](size_t w, bool parallelInside) {
            const Pending& item = work[w];
            Result& r = results[w];
            r.cell = m_tree.cells[size_t(item.cell)];
            r.geometry.assign(m_tree.geometry.begin() + item.cell * int64_t(stride),
                              m_tree.geometry.begin() + (item.cell + 1) * int64_t(stride));
            uint32_t* segment = points.data() + item.begin;
            const uint32_t different =
                absorb(r.cell, r.geometry.data(), segment, item.count, item.depth);
            r.split = different < item.count;
            if (!r.split)
                return;
            r.geometry.resize(stride * (1 + K), 0.0);
            childBoxes(r.geometry.data(), r.geometry.data() + stride);
            partition(r.geometry.data(), r.geometry.data() + stride, segment, item.count,
                      different,
                      scratch.data() + item.begin, childOf.data() + item.begin, r.offsets,
                      parallelInside);
        };
        if (work.size() == 1) {
            process(0, deferred);
        } else if (work.size() > 1) {
            for (size_t w = 0; w < work.size(); ++w) {
#pragma omp task default(none) firstprivate(w) shared(process) if (deferred)
                process(w, false);
            }
#pragma omp taskwait
        }
        std::vector<Pending> next;
        for (size_t w = 0; w < work.size(); ++w) {
            const Pending& item = work[w];
            Result& r = results[w];
            std::copy(r.geometry.begin(), r.geometry.begin() + int64_t(stride),
                      m_tree.geometry.begin() + item.cell * int64_t(stride));
            if (r.split) {
                const int64_t firstChild = int64_t(topCells);
                topCells += K;
                if (m_tree.cells.size() < topCells) {
                    m_tree.cells.resize(topCells);
                    m_tree.geometry.resize(topCells * stride);
                }
                r.cell.leaf = false;
                r.cell.size = 0;
                r.cell.index = noPoint;
                r.cell.firstChild = firstChild;
                std::copy(r.geometry.begin() + int64_t(stride), r.geometry.end(),
                          m_tree.geometry.begin() + firstChild * int64_t(stride));
                for (size_t i = 0; i < K; ++i) {
                    Cell child;
                    child.parent = item.cell;
                    const double* width = &r.geometry[stride * (1 + i) + 2 * D];
                    child.largestHalfWidth = *std::max_element(width, width + D);
                    m_tree.cells[size_t(firstChild) + i] = child;
                    next.push_back({firstChild + int64_t(i), item.begin + r.offsets[i],
                                    r.offsets[i + 1] - r.offsets[i], item.depth + 1});
                }
            }
            m_tree.cells[size_t(item.cell)] = r.cell;
        }
        level.swap(next);
    }

    std::vector<Pool>& pools = m_pools;
    pools.resize(pending.size());
    auto buildPool = [&](size_t p) {
        const Pending& job = pending[size_t(p)];
        Pool& pool = pools[size_t(p)];
        pool.cells.clear();
        pool.cells.reserve(job.count);
        pool.geometry.reserve(size_t(job.count) * stride);
        pool.cells.push_back(m_tree.cells[size_t(job.cell)]);
        pool.geometry.assign(m_tree.geometry.begin() + job.cell * int64_t(stride),
                             m_tree.geometry.begin() + (job.cell + 1) * int64_t(stride));
        buildSubtree(pool, 0, points.data() + job.begin, job.count, scratch.data() + job.begin,
                     childOf.data() + job.begin, job.depth);
    };
    // One subtree (every map of up to a few thousand points) is built where it is.
    const bool parallelSubtrees = pending.size() > 1 && deferred;
    for (size_t p = 0; p < pending.size(); ++p) {
#pragma omp task default(none) firstprivate(p) shared(buildPool) if (parallelSubtrees)
        buildPool(p);
    }
#pragma omp taskwait

    // Pool p's cell k > 0 lands at base[p] + k - 1; its cell 0 is the pending cell itself.
    std::vector<int64_t> base(pending.size() + 1);
    base[0] = int64_t(topCells);
    for (size_t p = 0; p < pending.size(); ++p)
        base[p + 1] = base[p] + int64_t(pools[p].cells.size()) - 1;
    m_tree.cells.resize(size_t(base.back()));
    m_tree.geometry.resize(size_t(base.back()) * 3 * D);
    // Packed links and sizes are 32-bit signed: a point index becomes -index - 1.
    constexpr uint32_t packedLimit = uint32_t(std::numeric_limits<int32_t>::max());
    const bool planar = D == 2 && m_tree.cells.size() < packedLimit && pointCount < packedLimit;
    m_planar = planar;
    // Every group is written below; the previous tree's ones only save the allocation.
    if (planar)
        m_planarGroups.resize((m_tree.cells.size() - 1) / 4);
    else
        m_planarGroups.clear();
    // The subtrees are copied into place and packed for the traversal in the same pass.
    auto placePool = [&](size_t p) {
        const int64_t target = pending[size_t(p)].cell;
        const Pool& pool = pools[size_t(p)];
        const int64_t first = base[size_t(p)];
        auto map = [&](int64_t local) {
            return local < 0 ? int64_t(-1) : local == 0 ? target : first + local - 1;
        };
        Cell root = pool.cells[0];
        root.parent = m_tree.cells[size_t(target)].parent;
        root.firstChild = map(root.firstChild);
        m_tree.cells[size_t(target)] = root;
        std::copy(pool.geometry.begin(), pool.geometry.begin() + 3 * D,
                  m_tree.geometry.begin() + target * 3 * D);
        for (size_t k = 1; k < pool.cells.size(); ++k) {
            Cell cell = pool.cells[k];
            cell.parent = map(cell.parent);
            cell.firstChild = map(cell.firstChild);
            m_tree.cells[size_t(first) + k - 1] = cell;
        }
        std::copy(pool.geometry.begin() + 3 * D, pool.geometry.end(),
                  m_tree.geometry.begin() + first * 3 * D);
        if (planar)
            for (int64_t c = first; c < first + int64_t(pool.cells.size()) - 1; ++c)
                pack(size_t(c));
    };
    for (size_t p = 0; p < pending.size(); ++p) {
#pragma omp task default(none) firstprivate(p) shared(placePool) if (parallelSubtrees)
        placePool(p);
    }
#pragma omp taskwait
    // The cells above the subtrees, the subtrees' roots among them.
    if (planar)
        for (int64_t c = 0; c < base[0]; ++c)
            pack(size_t(c));
}

void SpacePartitioningTree::pack(size_t c)
{
    const Cell& cell = m_tree.cells[c];
    const double centre0 = m_tree.geometry[c * 6], centre1 = m_tree.geometry[c * 6 + 1];
    const double squaredHalfWidth = cell.largestHalfWidth * cell.largestHalfWidth;
    // Children always come in fours after the root: cell 1 + 4g is the first of group g.
    const int32_t link = !cell.leaf      ? int32_t((cell.firstChild - 1) / 4)
                         : cell.size == 1 ? -int32_t(cell.index) - 1
                                          : emptyLeaf;
    if (c == 0) {
        m_planarRoot.centre[0] = centre0;
        m_planarRoot.centre[1] = centre1;
        m_planarRoot.squaredHalfWidth = squaredHalfWidth;
        m_planarRoot.cumulativeSize = cell.cumulativeSize;
        m_planarRoot.link = link;
        return;
    }
    PlanarGroup& group = m_planarGroups[(c - 1) / 4];
    const size_t lane = (c - 1) % 4;
    group.centre0[lane] = centre0;
    group.centre1[lane] = centre1;
    group.squaredHalfWidth[lane] = squaredHalfWidth;
    group.cumulativeSize[lane] = cell.cumulativeSize;
    group.link[lane] = link;
}

std::vector<uint32_t> SpacePartitioningTree::spatialOrder() const
{
    std::vector<uint32_t> order;
    order.reserve(m_pointCount);
    std::vector<char> listed(m_pointCount, 0);
    std::vector<int64_t> stack = {0};
    while (!stack.empty()) {
        const Cell& cell = m_tree.cells[size_t(stack.back())];
        stack.pop_back();
        if (cell.leaf) {
            if (cell.size == 1 && cell.index < m_pointCount && !listed[cell.index]) {
                listed[cell.index] = 1;
                order.push_back(cell.index);
            }
            continue;
        }
        for (uint32_t i = m_childCount; i-- > 0;)
            stack.push_back(cell.firstChild + i);
    }
    for (uint32_t i = 0; i < m_pointCount; ++i)
        if (!listed[i])
            order.push_back(i);
    return order;
}

// Together these give a cell exactly what inserting its points one by one, in their order,
// would give it: the running centre of mass over all of them, the first point stored, later
// copies of it absorbed, and, once a different point arrives, a subdivision that moves only the
// stored point down before the different point and everything after it are offered to the
// children, the first child that accepts a point keeping it.

// Counts the points in and averages them into the centre; returns the position of the first
// point that differs from the first one (the count when none does, and the cell stays a leaf
// holding the first point).
uint32_t SpacePartitioningTree::absorb(Cell& cell, double* centre, const uint32_t* points,
                                       uint32_t count, int depth) const
{
    const uint32_t D = m_dimensions;
    uint32_t c = cell.cumulativeSize;
    if (D == 2) {
        // The same arithmetic with the centre held in registers instead of stored and reloaded
        // for every point.
        double c0 = centre[0], c1 = centre[1];
        for (uint32_t k = 0; k < count; ++k) {
            const float* x = m_data + size_t(points[k]) * 2;
            ++c;
            c0 = c0 * (c - 1) / c + double(x[0]) / c;
            c1 = c1 * (c - 1) / c + double(x[1]) / c;
        }
        centre[0] = c0;
        centre[1] = c1;
    } else {
        for (uint32_t k = 0; k < count; ++k) {
            const float* x = m_data + size_t(points[k]) * D;
            ++c;
            for (uint32_t d = 0; d < D; ++d)
                centre[d] = centre[d] * (c - 1) / c + double(x[d]) / c;
        }
    }
    cell.cumulativeSize = c;

    const float* first = m_data + size_t(points[0]) * D;
    uint32_t different = 1;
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
        cell.index = points[0];
        cell.size = 1;
        return count;
    }
    return different;
}

// The children's geometry records (zero centre, corner, half-width) from the parent's.
void SpacePartitioningTree::childBoxes(const double* parent, double* children) const
{
    const uint32_t D = m_dimensions;
    const double* corner = parent + D;
    const double* width = parent + 2 * D;
    for (uint32_t i = 0; i < m_childCount; ++i) {
        double* child = children + size_t(i) * 3 * D;
        for (uint32_t d = 0; d < D; ++d) {
            child[d] = 0.0;
            child[D + d] = (i >> d) & 1u ? corner[d] - width[d] / 2 : corner[d] + width[d] / 2;
            child[2 * D + d] = width[d] / 2;
        }
    }
}

// Splits the points in their arrival order (the stored point, then the different one and all
// after it) into consecutive runs per child; offsets[i] .. offsets[i + 1] is child i's run.
void SpacePartitioningTree::partition(const double* parent, const double* children,
                                      uint32_t* points, uint32_t count, uint32_t different,
                                      uint32_t* scratch, uint16_t* childOf, uint32_t* offsets,
                                      bool parallel) const
{
    const uint32_t D = m_dimensions;
    // The children's boxes meet at the parent's corner. A point clearly off it on every axis
    // lies in one child's box only, the one on its side of each axis; the margin is far above
    // the rounding of the children's bounds, so the boxes' own test below, which gives a point
    // on a shared face to the first child, decides the same for every such point.
    const double* centre = parent + D;
    double margin[8];
    for (uint32_t d = 0; d < D && d < 8; ++d)
        margin[d] = 1e-9 * (std::fabs(centre[d]) + parent[2 * D + d]);
    auto inside = [&](uint32_t i, const float* x) {
        const double* corner = children + size_t(i) * 3 * D + D;
        const double* width = corner + D;
        for (uint32_t d = 0; d < D; ++d)
            if (corner[d] - width[d] > x[d] || corner[d] + width[d] < x[d])
                return false;
        return true;
    };
    auto childFor = [&](uint32_t k) -> uint16_t {
        const float* x = m_data + size_t(points[k]) * D;
        if (D <= 8) {
            uint32_t side = 0;
            bool clear = true;
            for (uint32_t d = 0; d < D && clear; ++d) {
                const double offset = double(x[d]) - centre[d];
                clear = std::fabs(offset) > margin[d];
                side |= uint32_t(offset < 0) << d;
            }
            if (clear && inside(side, x))
                return uint16_t(side);
        }
        for (uint32_t i = 0; i < m_childCount; ++i)
            if (inside(i, x))
                return uint16_t(i);
        return noChild;
    };
    // The points in their arrival order: the stored one, then the different one and all after.
    std::fill(offsets, offsets + m_childCount + 1, 0u);
    auto tally = [&](uint32_t k) {
        if (childOf[k] != noChild)
            ++offsets[childOf[k] + 1];
    };
    childOf[0] = childFor(0);
    tally(0);
    // Tasks, even on one thread, cost more than a small cell's whole work.
    if (parallel && count - different >= 16384) {
#pragma omp taskloop default(none) grainsize(8192) firstprivate(different, count)                  \
    shared(childOf, childFor)
        for (int64_t k = different; k < int64_t(count); ++k)
            childOf[k] = childFor(uint32_t(k));
        for (uint32_t k = different; k < count; ++k)
            tally(k);
    } else {
        for (uint32_t k = different; k < count; ++k) {
            childOf[k] = childFor(k);
            tally(k);
        }
    }
    for (uint32_t i = 0; i < m_childCount; ++i)
        offsets[i + 1] += offsets[i];
    uint32_t fill[1u << 8];
    std::copy(offsets, offsets + m_childCount, fill);
    for (uint32_t k = 0; k < count; k = k == 0 ? different : k + 1)
        if (childOf[k] != noChild)
            scratch[fill[childOf[k]]++] = points[k];
    std::copy(scratch, scratch + offsets[m_childCount], points);
}

void SpacePartitioningTree::buildSubtree(Pool& pool, int64_t cell, uint32_t* points, uint32_t count,
                                         uint32_t* scratch, uint16_t* childOf, int depth) const
{
    if (count == 0)
        return;
    const size_t stride = 3 * size_t(m_dimensions);
    const uint32_t different = absorb(pool.cells[size_t(cell)],
                                      &pool.geometry[size_t(cell) * stride], points, count, depth);
    if (different == count)
        return;
    const int64_t firstChild = int64_t(pool.cells.size());
    {
        Cell& parent = pool.cells[size_t(cell)];
        parent.leaf = false;
        parent.size = 0;
        parent.index = noPoint;
        parent.firstChild = firstChild;
    }
    pool.cells.resize(pool.cells.size() + m_childCount);
    pool.geometry.resize(pool.geometry.size() + m_childCount * stride);
    double* children = &pool.geometry[size_t(firstChild) * stride];
    childBoxes(&pool.geometry[size_t(cell) * stride], children);
    for (uint32_t i = 0; i < m_childCount; ++i) {
        Cell& child = pool.cells[size_t(firstChild) + i];
        child.parent = cell;
        const double* width = children + i * stride + 2 * m_dimensions;
        child.largestHalfWidth = *std::max_element(width, width + m_dimensions);
    }
    uint32_t offsets[(1u << 8) + 1];
    partition(&pool.geometry[size_t(cell) * stride], children, points, count, different, scratch,
              childOf, offsets, false);
    for (uint32_t i = 0; i < m_childCount; ++i)
        buildSubtree(pool, firstChild + int64_t(i), points + offsets[i],
                     offsets[i + 1] - offsets[i], scratch + offsets[i], childOf + offsets[i],
                     depth + 1);
}

namespace {

typedef float FloatLanes __attribute__((vector_size(16)));
typedef double DoubleLanes __attribute__((vector_size(32)));

// One row's attraction in two dimensions, four entries at a time, each in its own lane: one
// division instruction for four, and four independent chains of additions, added in a fixed
// order at the end. Built for AVX2 and for the baseline instruction set, with the same
// operations per lane (no fused multiply-adds), so both give the same force.
__attribute__((target_clones("avx2", "default"))) void
attractionRow2D(const float* data, uint32_t point, const uint32_t* columns, const float* values,
                size_t count, double exaggeration, double n, double* force)
{
    const float y0 = data[size_t(point) * 2], y1 = data[size_t(point) * 2 + 1];
    const DoubleLanes one = {1, 1, 1, 1};
    DoubleLanes sum0 = {0, 0, 0, 0}, sum1 = {0, 0, 0, 0};
    size_t k = 0;
    for (; k + 3 < count; k += 4) {
        FloatLanes x0, x1, s;
        for (int lane = 0; lane < 4; ++lane) {
            const size_t j = columns[k + size_t(lane)];
            x0[lane] = data[j * 2];
            x1[lane] = data[j * 2 + 1];
            s[lane] = values[k + size_t(lane)];
        }
        // The differences in single precision, the rest in double.
        const DoubleLanes d0 = __builtin_convertvector(y0 - x0, DoubleLanes);
        const DoubleLanes d1 = __builtin_convertvector(y1 - x1, DoubleLanes);
        const DoubleLanes squared = d0 * d0 + d1 * d1;
        const DoubleLanes w =
            __builtin_convertvector(s, DoubleLanes) * exaggeration / ((one + squared) * n);
        sum0 += w * d0;
        sum1 += w * d1;
    }
    double f0 = (sum0[0] + sum0[1]) + (sum0[2] + sum0[3]);
    double f1 = (sum1[0] + sum1[1]) + (sum1[2] + sum1[3]);
    for (; k < count; ++k) {
        const size_t j = columns[k];
        const float d0 = y0 - data[j * 2];
        const float d1 = y1 - data[j * 2 + 1];
        const double squared = double(d0) * double(d0) + double(d1) * double(d1);
        const double w = double(values[k]) * exaggeration / ((1.0 + squared) * n);
        f0 += w * double(d0);
        f1 += w * double(d1);
    }
    force[0] = f0;
    force[1] = f1;
}

} // namespace

void SpacePartitioningTree::computeEdgeForce(uint32_t dimensions, const float* data,
                                             uint32_t pointCount, uint32_t point,
                                             const CompressedRows& S, double exaggeration,
                                             double* force)
{
    const uint32_t D = dimensions;
    const double n = double(pointCount);
    const size_t first = S.start[point], last = S.start[size_t(point) + 1];
    const uint32_t* columns = S.columns.data();
    const float* values = S.values.data();
    if (D == 2) {
        attractionRow2D(data, point, columns + first, values + first, last - first, exaggeration,
                        n, force);
        return;
    }
    const float* yi = data + size_t(point) * D;
    std::fill(force, force + D, 0.0);
    for (size_t k = first; k < last; ++k) {
        const float* yj = data + size_t(columns[k]) * D;
        double squared = 0;
        for (uint32_t d = 0; d < D; ++d) {
            const double difference = double(yi[d] - yj[d]);
            squared += difference * difference;
        }
        const double w = double(values[k]) * exaggeration / ((1.0 + squared) * n);
        for (uint32_t d = 0; d < D; ++d)
            force[d] += w * double(yi[d] - yj[d]);
    }
}

void SpacePartitioningTree::computeEdgeForces(const CompressedRows& S, double exaggeration,
                                              double* forces) const
{
    const int64_t entries = int64_t(S.columns.size());
    // Rows are independent, so dynamic chunks change nothing but which thread sums them.
    const int threads = threadsForWork(entries, 32768);
#pragma omp parallel for schedule(dynamic, 256) num_threads(threads) if (threads > 1)
    for (int64_t i = 0; i < int64_t(m_pointCount); ++i)
        computeEdgeForce(uint32_t(i), S, exaggeration, forces + size_t(i) * m_dimensions);
}

namespace {

typedef double Lanes __attribute__((vector_size(32)));
typedef int64_t LaneMask __attribute__((vector_size(32)));
typedef int32_t NarrowLanes __attribute__((vector_size(16)));

// One point's walk through the groups: its stack of opened groups and its sums, one per lane.
struct PlanarWalk
{
    double y0, y1;
    int32_t self;
    int top;
    size_t slot; // where its results go
    Lanes z, f0, f1;
    int32_t stack[(maximumDepth + 2) * 4];
};

// The repulsion of several points, two-dimensional cells: a point's walk looks at the four cells
// of a group at once, each in its own lane; a summarised cell adds its terms to its lane's sums
// (the others add zero) and the opened cells' groups go on the stack in lane order. The next
// group of a walk is known only once the previous one is decided, so a few walks take turns, each
// filling its slot with the next point when it ends: while one waits for its group, the others
// compute. Each point's sums go through the same operations whatever walks it shares turns with.
// Built twice, for AVX2 and for the baseline instruction set; both do the same operations per
// lane, without fused multiply-adds, so they give identical sums.
__attribute__((target_clones("avx2", "default"))) void
walkPlanarGroups(const SpacePartitioningTree::PlanarRoot& root,
                 const SpacePartitioningTree::PlanarGroup* groups, const float* data,
                 const uint32_t* points, size_t count, double squaredTheta, bool slotPerPoint,
                 double* forces, double* sumQ)
{
    constexpr int walkCount = 8;
    PlanarWalk walks[walkCount];
    const Lanes zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    size_t next = 0;
    // Starts the next point whose walk opens the root in `walk`; points that need no walk are
    // finished here. Returns whether a walk was started.
    auto start = [&](PlanarWalk& walk) {
        while (next < count) {
            const uint32_t point = points[next];
            const size_t slot = slotPerPoint ? point : next;
            ++next;
            const double y0 = data[size_t(point) * 2], y1 = data[size_t(point) * 2 + 1];
            const int32_t self = -int32_t(point) - 1;
            double z = 0, f0 = 0, f1 = 0;
            if (root.cumulativeSize != 0 && root.link != self) {
                const double b0 = y0 - root.centre[0], b1 = y1 - root.centre[1];
                const double squared = b0 * b0 + b1 * b1;
                if (root.link >= 0 && !(root.squaredHalfWidth < squaredTheta * squared)) {
                    walk.y0 = y0;
                    walk.y1 = y1;
                    walk.self = self;
                    walk.slot = slot;
                    walk.z = walk.f0 = walk.f1 = zero;
                    walk.stack[0] = root.link;
                    walk.top = 1;
                    return true;
                }
                const double q = 1.0 / (1.0 + squared);
                const double weight = double(root.cumulativeSize) * q;
                z = weight;
                f0 = weight * q * b0;
                f1 = weight * q * b1;
            }
            forces[slot * 2] = f0;
            forces[slot * 2 + 1] = f1;
            sumQ[slot] = z;
        }
        walk.top = 0;
        return false;
    };
    int active = 0;
    for (PlanarWalk& walk : walks)
        active += start(walk);
    while (active > 0) {
        for (PlanarWalk& walk : walks) {
            if (walk.top == 0)
                continue;
            const SpacePartitioningTree::PlanarGroup& group = groups[walk.stack[--walk.top]];
            Lanes c0, c1, widths;
            std::memcpy(&c0, group.centre0, sizeof c0);
            std::memcpy(&c1, group.centre1, sizeof c1);
            std::memcpy(&widths, group.squaredHalfWidth, sizeof widths);
            // Sizes are below 2^31: a planar tree has fewer points than that.
            NarrowLanes sizes, links;
            std::memcpy(&sizes, group.cumulativeSize, sizeof sizes);
            std::memcpy(&links, group.link, sizeof links);
            const Lanes size = __builtin_convertvector(sizes, Lanes);
            const LaneMask linkOf = __builtin_convertvector(links, LaneMask);
            const Lanes b0 = walk.y0 - c0, b1 = walk.y1 - c1;
            const Lanes squared = b0 * b0 + b1 * b1;
            const int64_t self = walk.self;
            const LaneMask counted =
                (size != zero) & (linkOf != LaneMask{self, self, self, self});
            const LaneMask summarised =
                counted & ((linkOf < LaneMask{0, 0, 0, 0}) | (widths < squaredTheta * squared));
            const Lanes q = one / (one + squared);
            const Lanes weight = size * q;
            walk.z += summarised ? weight : zero;
            walk.f0 += summarised ? weight * q * b0 : zero;
            walk.f1 += summarised ? weight * q * b1 : zero;
            // Every lane's link is written, the top moving past the opened ones only: what the
            // data decides is not branched on. The stack has room for the last write.
            const LaneMask opened = -(counted & ~summarised);
            int top = walk.top;
            walk.stack[top] = links[0];
            top += int(opened[0]);
            walk.stack[top] = links[1];
            top += int(opened[1]);
            walk.stack[top] = links[2];
            top += int(opened[2]);
            walk.stack[top] = links[3];
            top += int(opened[3]);
            walk.top = top;
            if (top == 0) {
                // The lanes in a fixed order: the same sums whichever walk or thread it was.
                const size_t slot = walk.slot;
                sumQ[slot] = (walk.z[0] + walk.z[1]) + (walk.z[2] + walk.z[3]);
                forces[slot * 2] = (walk.f0[0] + walk.f0[1]) + (walk.f0[2] + walk.f0[3]);
                forces[slot * 2 + 1] = (walk.f1[0] + walk.f1[1]) + (walk.f1[2] + walk.f1[3]);
                active -= !start(walk);
            }
        }
    }
}

} // namespace

// The opening criterion w / sqrt(D^2) < theta is tested squared, which needs no root or
// division; the general traversal below is the definition.
void SpacePartitioningTree::computeNonEdgeForces(const uint32_t* points, size_t count,
                                                 double theta, double* forces,
                                                 double* sumQ) const
{
    if (m_planar) {
        walkPlanarGroups(m_planarRoot, m_planarGroups.data(), m_data, points, count,
                         theta * theta, true, forces, sumQ);
        return;
    }
    for (size_t k = 0; k < count; ++k)
        computeNonEdgeForces(points[k], theta, forces + size_t(points[k]) * m_dimensions,
                             sumQ[points[k]]);
}

void SpacePartitioningTree::computeNonEdgeForces(uint32_t point, double theta, double* force,
                                                 double& sumQ) const
{
    if (m_planar) {
        walkPlanarGroups(m_planarRoot, m_planarGroups.data(), m_data, &point, 1, theta * theta,
                         false, force, &sumQ);
        return;
    }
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
        if (cell.cumulativeSize == 0 || (cell.leaf && cell.size == 1 && cell.index == point))
            continue;
        const double* centre = geometry + size_t(c) * 3 * D;
        double squared = 0;
        for (uint32_t d = 0; d < D; ++d) {
            difference[d] = double(y[d]) - centre[d];
            squared += difference[d] * difference[d];
        }
        if (cell.leaf || cell.largestHalfWidth * cell.largestHalfWidth < theta * theta * squared) {
            const double q = 1.0 / (1.0 + squared);
            const double weight = double(cell.cumulativeSize) * q;
            sumQ += weight;
            for (uint32_t d = 0; d < D; ++d)
                force[d] += weight * q * difference[d];
        } else {
            for (uint32_t i = m_childCount; i-- > 0;)
                stack[top++] = cell.firstChild + i;
        }
    }
}
