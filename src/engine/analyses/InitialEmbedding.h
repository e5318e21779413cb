#pragma once
// Start positions for a t-SNE run, one record per data point, read from a table by the settings
// page and matched to the analysis's points by file and row.
#include <cstdint>
#include <vector>

struct InitialEmbeddingEntry
{
    int16_t file = 0;
    // The item's position in its file.
    int64_t row = 0;
    std::vector<float> coordinates;
};

using InitialEmbeddingVector = std::vector<InitialEmbeddingEntry>;
