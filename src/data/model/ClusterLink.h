#pragma once
// A weighted link between two clusters of a cluster set: an edge of the template classification's
// minimum spanning tree, written into the heat-map JSON.
#include <cstdint>

struct ClusterLink
{
    float value = 0;    // the edge weight
    int32_t target = 0; // cluster index
    int32_t source = 0; // cluster index
};
