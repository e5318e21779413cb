#pragma once
// One node of an exploration hierarchy: a map (analysis) or a cluster of a map, with its
// thumbnails and the markers that set the cluster apart from its siblings. Nodes refer to each
// other by their index in the hierarchy's node list.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct WQM_ExplorationNode
{
    // The map's name for map nodes, the cluster's name for cluster nodes.
    std::string name;
    // -1 for a root, and for a node whose parent was removed.
    int32_t parent = -1;
    // In insertion order.
    std::vector<int32_t> children;
    // Base64 text of PNG thumbnails of 768, 384 and 192 pixels square; empty when missing.
    std::array<std::string, 3> images;
    // A hash of the pixels each thumbnail was encoded from (0: none), so that pixels handed in
    // again unchanged are not encoded again.
    std::array<uint64_t, 3> imagePixelHashes{};
    // The small picture the page shows for a map node (the thumbnail with the name drawn on it,
    // or a placeholder with the name), kept with the hash of what it was drawn from.
    std::string labelledImage;
    uint64_t labelledFrom = 0;
    // Position in the cluster set the node was made from; -1 for nodes not made from a cluster.
    int32_t clusterIndex = -1;
    std::string clustersName;
    // Degrees; -1 for nodes not made from a cluster.
    float hue = -1.0f;
    // Member count of the cluster.
    int32_t size = 0;
    // True when the node has no map of its own below it.
    bool isLeaf = false;
    // "#RRGGBB".
    std::string color;
    // Per top marker, in rank order: fraction difference, mean difference and dimension index.
    std::vector<float> expression;
    std::vector<float> variation;
    std::vector<uint64_t> markerOrder;
    std::string displayName;
};
