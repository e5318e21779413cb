/*
 * Turns profiles into a weighted edge list and joins the nodes round by round into one component.
 * buildEdges must precede each run, because it resets the union-find arrays while run clears just
 * the tree and the round count. A round first scans the edges for the cheapest one leaving each
 * component, then adds those edges through unite. edges converts the finished tree and changes
 * nothing.
 */
#include "engine/graph/MinimumSpanningTree.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

void MinimumSpanningTree::buildEdges(const std::vector<std::vector<float>>& profiles)
{
    nodeCount = int32_t(profiles.size());
    // Multiplied in 64 bits, because the product before halving passes the 32-bit range from 46342
    // nodes on; 4 nodes give 4 * 3 / 2 = 6 edges.
    edgeCount = int32_t(int64_t(nodeCount) * (nodeCount - 1) / 2);
    parents.resize(size_t(nodeCount));
    for (int32_t i = 0; i < nodeCount; ++i)
        parents[size_t(i)] = i;
    sizes.assign(size_t(nodeCount), 1);
    edgeList.clear();
    treeEdges.clear();
    edgeList.reserve(size_t(edgeCount));
    for (int32_t i = 0; i < nodeCount; ++i) {
        const std::vector<float>& a = profiles[size_t(i)];
        for (int32_t j = i + 1; j < nodeCount; ++j) {
            const std::vector<float>& b = profiles[size_t(j)];
            float weight = 0.0f;
            // Profiles are compared over the first one's length; a shorter second one has
            // nothing to compare there.
            for (size_t k = 0; k < a.size(); ++k) {
                if (k >= b.size()) {
                    weight = std::numeric_limits<float>::infinity();
                    break;
                }
                weight += float(std::fabs(double(a[k]) - double(b[k])));
            }
            // A NaN stored as a cheapest edge could never be displaced, since comparisons with it
            // are false; infinity gives way to a finite weight.
            if (std::isnan(weight))
                weight = std::numeric_limits<float>::infinity();
            edgeList.push_back(Edge{i, j, weight});
        }
    }
}

int32_t MinimumSpanningTree::root(int32_t node) const
{
    // Paths are not shortened here; hanging the smaller tree under the larger in unite keeps them
    // logarithmic in length.
    while (parents[size_t(node)] != node)
        node = parents[size_t(node)];
    return node;
}

void MinimumSpanningTree::unite(int32_t a, int32_t b)
{
    const int32_t ra = root(a), rb = root(b);
    // Only the surviving root's size is updated. With sizes 1 and 3, ra goes under rb, whose size
    // becomes 4.
    if (sizes[size_t(ra)] < sizes[size_t(rb)]) {
        parents[size_t(ra)] = rb;
        sizes[size_t(rb)] += sizes[size_t(ra)];
    } else {
        parents[size_t(rb)] = ra;
        sizes[size_t(ra)] += sizes[size_t(rb)];
    }
}

void MinimumSpanningTree::run()
{
    treeEdges.clear();
    iterations = 0;
    // Index of each root's cheapest outgoing edge; -1 for none.
    std::vector<int64_t> cheapest(static_cast<size_t>(nodeCount));
    // Example with weights 1 for (0,1), 4 for (0,2) and 2 for (1,2): nodes 0 and 1 both pick the
    // first edge, node 2 picks the last, and one round completes the tree.
    do {
        std::fill(cheapest.begin(), cheapest.end(), -1);
        for (size_t e = 0; e < edgeList.size(); ++e) {
            const Edge& edge = edgeList[e];
            const int32_t ri = root(edge.first), rj = root(edge.second);
            if (ri == rj)
                continue;
            int64_t& ci = cheapest[size_t(ri)];
            if (ci < 0 || edgeList[size_t(ci)].weight > edge.weight)
                ci = int64_t(e);
            int64_t& cj = cheapest[size_t(rj)];
            if (cj < 0 || edge.weight < edgeList[size_t(cj)].weight)
                cj = int64_t(e);
        }
        const size_t before = treeEdges.size();
        for (int32_t node = 0; node < nodeCount; ++node) {
            if (cheapest[size_t(node)] < 0)
                continue;
            const Edge& edge = edgeList[size_t(cheapest[size_t(node)])];
            // Two components often pick the same edge; once the first has added it, the second
            // must skip it or the tree would get a duplicate.
            if (root(edge.first) == root(edge.second))
                continue;
            treeEdges.push_back(edge);
            unite(edge.first, edge.second);
        }
        ++iterations;
        // Weights always compare, so every round joins components; the check only guards
        // against a graph with no edge left between them.
        if (treeEdges.size() == before)
            break;
    } while (int64_t(treeEdges.size()) < int64_t(nodeCount) - 1);
    std::cout << " Found in: " << iterations << " iteration(s) \n";
}

std::vector<ClusterLink> MinimumSpanningTree::edges() const
{
    std::vector<ClusterLink> links;
    links.reserve(1000);
    for (const Edge& edge : treeEdges)
        links.push_back(ClusterLink{edge.weight, edge.second, edge.first});
    return links;
}
