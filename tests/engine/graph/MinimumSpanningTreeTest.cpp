/*
 * Checks that MinimumSpanningTree joins profiles with the least total Manhattan distance, and
 * which edge it takes on a tie. The tests call runTree, which builds the edges and then runs the
 * search, and afterwards read the tree's lists, its iteration count or the links from edges().
 * Expected totals come from two independent references: trying every tree for up to seven nodes,
 * and Prim's algorithm above that. The shape is checked separately by spans(), because a matching
 * total does not prove that the edges join every node.
 */
#include "engine/graph/MinimumSpanningTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// buildEdges must come before run(). It stays outside the capture, so the returned text is just
// what run() prints.
std::string runTree(MinimumSpanningTree& tree, const std::vector<std::vector<float>>& profiles)
{
    tree.buildEdges(profiles);
    ::testing::internal::CaptureStdout();
    tree.run();
    return ::testing::internal::GetCapturedStdout();
}

float weightOf(const std::vector<float>& a, const std::vector<float>& b)
{
    float w = 0;
    for (size_t k = 0; k < a.size(); ++k)
        w += std::fabs(a[k] - b[k]);
    return w;
}

// The lightest spanning tree by trying every tree (Prüfer sequences), for a handful of nodes.
double bruteForceMinimum(const std::vector<std::vector<float>>& p)
{
    const int n = int(p.size());
    if (n < 2)
        return 0;
    if (n == 2)
        return weightOf(p[0], p[1]);
    double best = std::numeric_limits<double>::infinity();
    std::vector<int> code(size_t(n - 2), 0);
    for (;;) {
        // A node's degree is one more than its occurrences in the code. With n = 4 and code {0, 0}
        // the degrees are {3, 1, 1, 1}: leaf 1 joins 0, leaf 2 joins 0, and nodes 0 and 3 are left
        // for the last edge.
        std::vector<int> degree(size_t(n), 1);
        for (int c : code)
            ++degree[size_t(c)];
        double total = 0;
        for (int c : code) {
            int leaf = 0;
            while (degree[size_t(leaf)] != 1)
                ++leaf;
            total += weightOf(p[size_t(leaf)], p[size_t(c)]);
            --degree[size_t(leaf)];
            --degree[size_t(c)];
        }
        int u = -1, v = -1;
        for (int i = 0; i < n; ++i)
            if (degree[size_t(i)] == 1)
                (u < 0 ? u : v) = i;
        total += weightOf(p[size_t(u)], p[size_t(v)]);
        best = std::min(best, total);
        size_t i = 0;
        // Counts the code up like an odometer in base n: a digit that reaches n goes back to 0 and
        // carries. A carry past the last digit means all n^(n-2) codes were tried.
        while (i < code.size() && ++code[i] == n)
            code[i++] = 0;
        if (i == code.size())
            break;
    }
    return best;
}

// Prim's algorithm on the dense weights, for larger graphs.
double primMinimum(const std::vector<std::vector<float>>& p)
{
    const size_t n = p.size();
    if (n < 2)
        return 0;
    std::vector<bool> in(n, false);
    std::vector<double> dist(n, std::numeric_limits<double>::infinity());
    dist[0] = 0;
    double total = 0;
    for (size_t step = 0; step < n; ++step) {
        size_t u = n;
        // The sentinel u == n accepts the first node outside the tree whatever its distance;
        // dist[0] = 0 makes node 0 the start at no cost.
        for (size_t i = 0; i < n; ++i)
            if (!in[i] && (u == n || dist[i] < dist[u]))
                u = i;
        in[u] = true;
        total += dist[u];
        for (size_t i = 0; i < n; ++i)
            if (!in[i])
                dist[i] = std::min<double>(dist[i], weightOf(p[u], p[i]));
    }
    return total;
}

// n - 1 edges that join every node.
bool spans(const MinimumSpanningTree& tree, int n)
{
    // With exactly n - 1 edges, finding no cycle below is enough to prove that all nodes are
    // joined. The max covers n = 0.
    if (int(tree.treeEdges.size()) != std::max(n - 1, 0))
        return false;
    std::vector<int> parent(static_cast<size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    std::function<int(int)> find = [&](int x) {
        return parent[size_t(x)] == x ? x : parent[size_t(x)] = find(parent[size_t(x)]);
    };
    for (const auto& e : tree.treeEdges) {
        const int a = find(e.first), b = find(e.second);
        if (a == b)
            return false;
        parent[size_t(a)] = b;
    }
    return true;
}

TEST(MinimumSpanningTreeTest, JoinsNearestProfilesInOneRound)
{
    MinimumSpanningTree tree;
    const std::string printed = runTree(tree, {{0, 0}, {1, 0}, {5, 0}});
    EXPECT_EQ(printed, " Found in: 1 iteration(s) \n");
    EXPECT_EQ(tree.nodeCount, 3);
    EXPECT_EQ(tree.edgeCount, 3);
    ASSERT_EQ(tree.edgeList.size(), 3u);
    EXPECT_EQ(tree.edgeList[1].weight, 5.0f); // (0, 2)
    const std::vector<ClusterLink> links = tree.edges();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].value, 1.0f);
    EXPECT_EQ(links[0].target, 1);
    EXPECT_EQ(links[0].source, 0);
    EXPECT_EQ(links[1].value, 4.0f);
    EXPECT_EQ(links[1].target, 2);
    EXPECT_EQ(links[1].source, 1);
}

TEST(MinimumSpanningTreeTest, EqualWeightsGoToTheEdgeListedFirst)
{
    MinimumSpanningTree tree;
    // All three pairs weigh 2. Without one fixed order among ties, nodes 0, 1 and 2 could pick (0,
    // 1), (1, 2) and (0, 2) and close a cycle.
    EXPECT_THAT(runTree(tree, {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}}), HasSubstr("1 iteration"));
    ASSERT_EQ(tree.treeEdges.size(), 2u);
    EXPECT_EQ(tree.treeEdges[0].first, 0);
    EXPECT_EQ(tree.treeEdges[0].second, 1);
    EXPECT_EQ(tree.treeEdges[1].first, 0);
    EXPECT_EQ(tree.treeEdges[1].second, 2);
}

TEST(MinimumSpanningTreeTest, MatchesTheLightestTreeOnRandomCompleteGraphs)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        // The first 200 rounds have 1 to 7 nodes, few enough for brute force; the rest have 8 to
        // 40. Whole-number coordinates keep the float sums exact, so weights can be compared for
        // equality.
        const int n = round < 200 ? 1 + round % 7 : 8 + round % 33;
        // Few distinct small integers, so many pairs weigh the same.
        std::uniform_int_distribution<int> value(0, round % 2 ? 2 : 20);
        const int dimensions = 1 + round % 4;
        const std::vector<std::vector<float>> zeros(static_cast<size_t>(n),
                                                    std::vector<float>(dimensions, 0.0f));
        std::vector<std::vector<float>> profiles = zeros;
        for (auto& p : profiles)
            for (float& v : p)
                v = float(value(rng));
        MinimumSpanningTree tree;
        runTree(tree, profiles);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " nodes");
        ASSERT_TRUE(spans(tree, n));
        double total = 0;
        for (const ClusterLink& link : tree.edges()) {
            EXPECT_EQ(link.value,
                      weightOf(profiles[size_t(link.source)], profiles[size_t(link.target)]));
            total += link.value;
        }
        EXPECT_DOUBLE_EQ(total, n <= 7 ? bruteForceMinimum(profiles) : primMinimum(profiles));
        // The bound holds if each round at least halves the number of separate parts: 40 nodes may
        // take 6 rounds. The max allows a single node its one round.
        EXPECT_LE(tree.iterations, int(std::ceil(std::log2(std::max(n, 2)))));
    }
}

TEST(MinimumSpanningTreeTest, ProfilesThatDoNotCompareStillGiveATree)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MinimumSpanningTree tree;
    runTree(tree, {{0, nan}, {nan, nan}, {1, 2}, {3, 4}});
    EXPECT_TRUE(spans(tree, 4));
    // Edge (0, 1) sums to NaN, which compares false with everything; stored as infinity it can
    // still be ordered. Here only (2, 3) has a finite weight, so the tree must also accept
    // infinite edges.
    EXPECT_EQ(tree.edgeList[0].weight, std::numeric_limits<float>::infinity());

    for (const int n : {0, 1}) {
        MinimumSpanningTree small;
        EXPECT_EQ(runTree(small, std::vector<std::vector<float>>(size_t(n), {1.0f})),
                  " Found in: 1 iteration(s) \n");
        EXPECT_TRUE(small.edges().empty());
    }
}

} // namespace
