#pragma once
// Minimum spanning tree of the complete graph over a few profiles (the cluster medians of a
// template classification), weighted by the sum of absolute differences, found with Borůvka's
// algorithm: every component takes its cheapest outgoing edge in each round, and a union-find by
// size joins them. Ties go to the edge listed first, which keeps the rounds free of cycles.
#include "data/model/ClusterLink.h"

#include <cstdint>
#include <vector>

class MinimumSpanningTree
{
public:
    struct Edge
    {
        int32_t first = 0;
        int32_t second = 0;
        float weight = 0;
    };

    // One node per profile and every pair (i, j), i < j, in row order as an edge. A weight that
    // does not compare (a NaN in a profile) counts as infinitely heavy, so the tree still spans
    // every node.
    void buildEdges(const std::vector<std::vector<float>>& profiles);
    // Borůvka rounds until the tree has nodeCount - 1 edges; prints the number of rounds.
    void run();
    // One link per tree edge in the order found: value = weight, target = second, source = first.
    std::vector<ClusterLink> edges() const;

    std::vector<Edge> edgeList;
    // In the order they were added.
    std::vector<Edge> treeEdges;
    int32_t nodeCount = 0;
    int32_t edgeCount = 0;
    // Union-find parent of every node; sizes are valid at the roots.
    std::vector<int32_t> parents;
    std::vector<int32_t> sizes;
    // Rounds the last run took.
    int32_t iterations = 0;

private:
    int32_t root(int32_t node) const;
    void unite(int32_t a, int32_t b);
};
