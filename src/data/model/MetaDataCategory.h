#pragma once
// One categorical or numeric meta-data variable of the loaded items (cell type, donor, cluster
// label...): a label and its colour for every item of every loaded file. The operations on
// categories live with their users (readers, conversions, labelling panels).
#include <QString>

#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

struct MetaDataValue
{
    QString label;
    QString color;           // "#" and six hexadecimal digits (red, green, blue)
    uint64_t labelIndex = 0; // index into the category's label colours
};

struct MetaDataCategory
{
    QString name;
    int32_t numeric = 0; // used as bool; 0 for categorical variables
    // Start inverted so that the first value seen sets both bounds.
    float minimum = std::numeric_limits<float>::max();
    float maximum = -std::numeric_limits<float>::max();
    // values[file][row], indexed like PointRef.
    std::vector<std::vector<MetaDataValue>> values;
    // Three bytes (red, green, blue) per label, in label-index order.
    std::vector<uint8_t> labelColors;
    // (label, colour) -> label index, ordered by label, then colour.
    std::map<std::pair<QString, QString>, uint64_t> labelIndexMap;
};
