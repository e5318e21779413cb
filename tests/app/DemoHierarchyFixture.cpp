#include "DemoHierarchyFixture.h"

#include "DerivedDataFixture.h"
#include "data/derived/WQM_DerivedDataPoints.h"

namespace demofixture {

namespace {

WQM_Preset preset(const char* name, int level, bool leaf, const char* colour,
                  std::vector<int32_t> genes, std::vector<uint64_t> rows)
{
    WQM_Preset p;
    p.name = QString::fromLatin1(name);
    p.level = level;
    p.leaf = leaf ? 1 : 0;
    p.colour = QString::fromLatin1(colour);
    p.dimensions = std::move(genes);
    for (uint64_t row : rows)
        p.cells.push_back(PointRef{0, row});
    return p;
}

} // namespace

WQM_DataManager* loadDemoDataset(const QString& resourcePrefix)
{
    derivedfixture::Matrix values;
    for (int r = 0; r < 12; ++r)
        values.push_back({float(r % 3), float(r / 3), float(r), float(11 - r)});
    WQM_DataManager* manager = derivedfixture::loadFiles({{QStringLiteral("demo.h5"), values}});
    manager->resourcePrefix = resourcePrefix;
    manager->datasetKind = 1;
    manager->createPointDataSets();
    manager->presets = {
        preset("Overview", 0, false, "", {0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
        preset("A", 1, false, "#FF0000", {1, 2}, {5, 4, 3, 2, 1, 0}),
        preset("B", 1, false, "#00FF00", {3}, {6, 7, 8, 9}),
        preset("C", 1, true, "#0000FF", {0}, {10, 11}),
        preset("A1", 2, true, "#880000", {1}, {0, 1, 2}),
        preset("A2", 2, true, "#440000", {2}, {3, 4, 5}),
        preset("B1", 2, true, "#008800", {3}, {6, 7, 8, 9}),
        preset("X", 2, true, "#000088", {0}, {10, 11}),
    };
    // What the presets reader registers: a point data set per inner preset, then the levels.
    for (const WQM_Preset& p : manager->presets)
        if (!p.leaf)
            manager->getDerivedDataPoints(p.name, true)->setPoints(p.name.toStdString(), p.cells);
    manager->buildPresetHierarchy();
    return manager;
}

} // namespace demofixture
