#pragma once
// The Barnes-Hut space-partitioning tree (quadtree in 2D, 2^D children per cell) over an
// embedding, with the attractive and repulsive halves of the approximate t-SNE gradient.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

struct CompressedRows;

class SpacePartitioningTree
{
public:
    static constexpr uint32_t noPoint = std::numeric_limits<uint32_t>::max();

    struct Cell
    {
        int64_t parent = -1;         // -1 at the root
        int64_t firstChild = -1;     // the 2^D children are stored together; -1 for a leaf
        uint32_t size = 0;           // points stored here (capacity one)
        uint32_t cumulativeSize = 0; // points inserted into the subtree, duplicates included
        uint32_t index = noPoint;    // the stored point
        bool leaf = true;
        double largestHalfWidth = 0;
    };

    // Builds the tree over `pointCount` point-major points. The result is the same as inserting
    // the points one by one in index order, whatever the number of threads building it.
    SpacePartitioningTree(uint32_t dimensions, const float* data, uint32_t pointCount);
    // Builds the tree anew over other points of the same dimensions, in the storage of the
    // previous one: a descent rebuilds it every iteration, and fresh arrays of that size would
    // cost their allocation and a page fault every 4 KB each time.
    void rebuild(const float* data, uint32_t pointCount);
    // Whether a tree of `pointCount` points has cells to hand to other threads; a smaller one is
    // built on the calling thread alone.
    static bool buildsInParallel(uint32_t pointCount) { return pointCount > minimumSubtreeSize; }

    // Attractive forces: per row i of S, sum over entries of s_ij * E / ((1 + |d|^2) * N) * d,
    // d = y_i - y_j, into forces[i * D ...]. Parallel over the rows.
    void computeEdgeForces(const CompressedRows& S, double exaggeration, double* forces) const;
    // The attractive force on one point (its row of S), written to force[0 .. D).
    void computeEdgeForce(uint32_t point, const CompressedRows& S, double exaggeration,
                          double* force) const
    {
        computeEdgeForce(m_dimensions, m_data, m_pointCount, point, S, exaggeration, force);
    }
    // The same without a tree: the attraction needs only the points, so it can run while the
    // tree is being built.
    static void computeEdgeForce(uint32_t dimensions, const float* data, uint32_t pointCount,
                                 uint32_t point, const CompressedRows& S, double exaggeration,
                                 double* force);
    // Repulsive force on one point (written to force[0 .. D)) and its share of the
    // normalisation (written to sumQ). Reads the tree only, so points may run in parallel.
    void computeNonEdgeForces(uint32_t point, double theta, double* force, double& sumQ) const;
    // The same for `count` points, point i's force written to forces[i * D ...] and its sum to
    // sumQ[i]; the same results as one point at a time, faster in two dimensions.
    void computeNonEdgeForces(const uint32_t* points, size_t count, double theta, double* forces,
                              double* sumQ) const;

    // Every point once, those stored in leaves in depth-first order first: neighbouring points
    // follow each other, so traversals in this order reuse the cells in cache.
    std::vector<uint32_t> spatialOrder() const;

    uint32_t dimensions() const { return m_dimensions; }
    uint32_t childCount() const { return m_childCount; }
    const std::vector<Cell>& cells() const { return m_tree.cells; }
    const double* centreOfMass(size_t cell) const
    {
        return &m_tree.geometry[cell * 3 * m_dimensions];
    }
    const double* corner(size_t cell) const { return centreOfMass(cell) + m_dimensions; }
    const double* halfWidth(size_t cell) const { return centreOfMass(cell) + 2 * m_dimensions; }

    // The cells as the two-dimensional repulsive traversal reads them: every cell but the root
    // is one of four siblings stored together (cells 1 + 4g .. 4 + 4g form group g), and a
    // group's fields lie side by side so that its four cells are looked at in one go. link >= 0:
    // an inner cell whose children are group link; otherwise a leaf, holding point -link - 1
    // unless link == emptyLeaf.
    struct alignas(64) PlanarGroup
    {
        double centre0[4];
        double centre1[4];
        double squaredHalfWidth[4];
        uint32_t cumulativeSize[4];
        int32_t link[4];
    };
    static constexpr int32_t emptyLeaf = std::numeric_limits<int32_t>::min();
    // The root's packed fields, as one lane of a group.
    struct PlanarRoot
    {
        double centre[2] = {0, 0};
        double squaredHalfWidth = 0;
        uint32_t cumulativeSize = 0;
        int32_t link = emptyLeaf;
    };

private:
    // Cells of at most this many points (or of a 256th of the points) are built as one subtree.
    static constexpr uint32_t minimumSubtreeSize = 2048;
    struct Pool
    {
        std::vector<Cell> cells;
        std::vector<double> geometry;
    };
    struct Pending
    {
        int64_t cell;
        uint32_t begin;
        uint32_t count;
        int depth;
    };
    // Everything below the root's box; runs on one thread of a team and hands work to the
    // others as tasks.
    void build();
    uint32_t absorb(Cell& cell, double* centre, const uint32_t* points, uint32_t count,
                    int depth) const;
    void childBoxes(const double* parent, double* children) const;
    void partition(const double* parent, const double* children, uint32_t* points, uint32_t count,
                   uint32_t different,
                   uint32_t* scratch, uint16_t* childOf, uint32_t* offsets, bool parallel) const;
    void buildSubtree(Pool& pool, int64_t cell, uint32_t* points, uint32_t count, uint32_t* scratch,
                      uint16_t* childOf, int depth) const;
    // Packs cell c, complete with its children's links, into its lane of the planar groups.
    void pack(size_t c);

    bool m_planar = false;
    PlanarRoot m_planarRoot;
    std::vector<PlanarGroup> m_planarGroups;

    uint32_t m_dimensions;
    uint32_t m_childCount;
    const float* m_data;
    uint32_t m_pointCount;
    // Per cell: centre of mass, corner (centre of the box) and half-widths, D doubles each.
    Pool m_tree;
    // The construction's working arrays, kept for the next rebuild.
    std::vector<uint32_t> m_points, m_scratch;
    std::vector<uint16_t> m_childOf;
    std::vector<Pool> m_pools;
};
