/*
 * Builds a tiny dataset in memory whose coordinates and presets can be worked out by hand.
 * loadDemoDataset computes the gene values, loads them as one file and creates the point data
 * sets; with presets it then registers the inner ones and builds the hierarchy. The same copies
 * factor is applied to the value rows and to the presets' cell lists, which keeps the two in step.
 */
#include "DemoHierarchyFixture.h"

#include "DerivedDataFixture.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <algorithm>

namespace demofixture {

namespace {

// Expands each cell into its rows in file 0, keeping the order of the list: with three copies,
// cell 5 becomes rows 15, 16 and 17.
WQM_Preset preset(int copies, const char* name, int level, bool leaf, const char* colour,
                  std::vector<int32_t> genes, std::vector<uint64_t> cells)
{
    WQM_Preset p;
    p.name = QString::fromLatin1(name);
    p.level = level;
    p.leaf = leaf ? 1 : 0;
    p.colour = QString::fromLatin1(colour);
    p.dimensions = std::move(genes);
    for (uint64_t cell : cells)
        for (int copy = 0; copy < copies; ++copy)
            p.cells.push_back(PointRef{0, cell * uint64_t(copies) + uint64_t(copy)});
    return p;
}

} // namespace

WQM_DataManager* loadDemoDataset(const QString& resourcePrefix, int copies, bool withPresets)
{
    // Zero or a negative number would produce no rows at all, so it counts as one copy.
    copies = std::max(copies, 1);
    derivedfixture::Matrix values;
    for (int c = 0; c < 12; ++c)
        for (int copy = 0; copy < copies; ++copy) {
            // Rows of one cell differ a little in every gene, so no two rows coincide.
            const int row = c * copies + copy;
            // The first term repeats every 17 rows and stays at or below 0.32; the second grows
            // with the row and separates those repeats. Row 5, gene 1 gives 48 % 17 = 14, so 0.28
            // + 0.005 = 0.285.
            auto noise = [row](int gene) {
                return 0.02f * float((row * 7 + gene * 13) % 17) + 0.001f * float(row);
            };
            // Genes 0 and 1 place the cells on a grid of three by four, gene 2 rises with the cell
            // number and gene 3 falls. Cell 7 is (1, 2, 7, 4) before the noise.
            values.push_back({float(c % 3) + noise(0), float(c / 3) + noise(1), float(c) + noise(2),
                              float(11 - c) + noise(3)});
        }
    WQM_DataManager* manager = derivedfixture::loadFiles({{QStringLiteral("demo.h5"), values}});
    manager->resourcePrefix = resourcePrefix;
    manager->datasetKind = 1;
    manager->createPointDataSets();
    if (!withPresets)
        return manager;
    manager->presets = {
        preset(copies, "Overview", 0, false, "", {0, 1, 2, 3},
               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
        preset(copies, "A", 1, false, "#FF0000", {1, 2}, {5, 4, 3, 2, 1, 0}),
        preset(copies, "B", 1, false, "#00FF00", {2, 3}, {6, 7, 8, 9}),
        preset(copies, "C", 1, true, "#0000FF", {0}, {10, 11}),
        preset(copies, "A1", 2, true, "#880000", {0, 1}, {0, 1, 2}),
        preset(copies, "A2", 2, true, "#440000", {1, 2}, {3, 4, 5}),
        preset(copies, "B1", 2, true, "#008800", {2, 3}, {6, 7, 8, 9}),
        preset(copies, "X", 2, true, "#000088", {0}, {10, 11}),
    };
    // What the presets reader registers: a point data set per inner preset, then the levels.
    for (const WQM_Preset& p : manager->presets)
        if (!p.leaf)
            manager->getDerivedDataPoints(p.name, true)->setPoints(p.name.toStdString(), p.cells);
    // Comes last, after the presets are assigned and the point data sets of Overview, A and B are
    // filled.
    manager->buildPresetHierarchy();
    return manager;
}

QByteArray mapText(int points)
{
    // Three points give "0,0,1,-1,2,-2" on the first line; the last value has no comma behind it.
    QByteArray text;
    for (int i = 0; i < points; ++i)
        text += QByteArray::number(i) + "," + QByteArray::number(-i) + (i + 1 < points ? "," : "");
    return text + "\nignored second line";
}

} // namespace demofixture
