#pragma once
// Import of dimension annotations (for genes: their genomic positions, which the genome-browser
// link-outs use) from a comma-separated table with a header row and exactly two columns: a
// dimension name and its annotation text.
#include <QString>

// Matches every row's name with the long and the short name of every dimension of the merged
// header, ignoring ASCII letter case, and replaces all annotations: matched dimensions get the
// row's text (the last matching row wins), all others an empty one. True when at least one
// annotation was set. A file that cannot be read or has another shape changes nothing and gives
// false, as does an empty data manager.
bool importDimensionAnnotations(const QString& path);
