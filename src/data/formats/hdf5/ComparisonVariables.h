#pragma once

#include <cstddef>

// The meta variables every file of a multi-species comparison carries besides its expression
// values, in the order the comparison's panels rely on: its class groups, clusters, donors and
// the coordinates of its four maps.
inline constexpr const char* kComparisonVariables[] = {"class",
                                                       "subclass",
                                                       "RNA_cluster",
                                                       "DNAm_cluster",
                                                       "ATAC_cluster",
                                                       "cross_species_cluster",
                                                       "donor_id",
                                                       "donor_sex",
                                                       "total_UMIs",
                                                       "genes_detected",
                                                       "_Overview_X",
                                                       "_Overview_Y",
                                                       "_Glutamatergic_X",
                                                       "_Glutamatergic_Y",
                                                       "_GABAergic_X",
                                                       "_GABAergic_Y",
                                                       "_Non-Neuronal_X",
                                                       "_Non-Neuronal_Y"};
inline constexpr size_t kComparisonVariableCount =
    sizeof(kComparisonVariables) / sizeof(kComparisonVariables[0]);
