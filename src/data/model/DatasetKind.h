#pragma once
#include <cstdint>

// What the start-up chose, kept as the data manager's datasetKind: none yet, one single-species
// file, a multi-species comparison of three files, or three files of spatial-transcriptomics
// modalities compared. The built-in list's entries use 1 and 2 alike (their 3 is test data).
enum DatasetKind : int32_t {
    NoDataset = 0,
    SingleSpecies = 1,
    MultiSpecies = 2,
    CrossModality = 3
};
