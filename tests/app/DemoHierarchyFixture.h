#pragma once
// A small built-in dataset for the shell's tests: one file of twelve cells and four genes whose
// presets form a three-level hierarchy below "Overview", as a dataset's "presets.txt" would after
// loading (point data sets of the inner presets, the level cluster sets).
//
//   Overview (genes 0-3, cells 0-11)
//     A (genes 1-2, cells 5 4 3 2 1 0: listed backwards)
//       A1 (cells 0-2, leaf), A2 (cells 3-5, leaf)
//     B (genes 2-3, cells 6-9)
//       B1 (cells 6-9, leaf)
//     C (cells 10-11, leaf)
//   and a level-2 leaf X (cells 10-11) that lies in no inner preset of level 1.
#include "data/manager/WQM_DataManager.h"

#include <QByteArray>

namespace demofixture {

// Replaces the process-wide data manager by one that holds the dataset, with `resourcePrefix`
// as its resource prefix. With `copies` above 1 every cell above stands for that many rows in a
// row (cell c is rows c * copies to c * copies + copies - 1), so maps have points enough to embed.
// Without `withPresets` the file comes alone, as a single-species file put in a dataset's place:
// no presets, no level cluster sets.
WQM_DataManager* loadDemoDataset(const QString& resourcePrefix = QString(), int copies = 1,
                                 bool withPresets = true);

// A ".map" file's text for `points` points, two values each: x = the point's position in the
// map, y = minus that; the reader ignores the second line.
QByteArray mapText(int points);

} // namespace demofixture
