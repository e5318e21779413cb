#pragma once
// One dimension (marker or gene) of a loaded file, named and scaled in the manner of FCS keywords.
#include <QString>

#include <cstdint>

struct WQM_DimensionInfo
{
    QString longName;   // display name: FCS $PnS, or the gene name of HDF5 and CSV files
    QString shortName;  // FCS $PnN, or the reader's second name
    int32_t range = 0;  // FCS $PnR; 0 when the format has none
    int32_t bits = 0;   // FCS $PnB; 32 for dimensions the system adds
    double scale = 0.0; // first number of FCS $PnE, shown as "Exponent"
    QString annotation; // gene annotation or imported annotation text
};
