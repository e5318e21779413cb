// Reads a presets text of one chain of nested levels (every preset one level below the one before
// it, each with a few cells and genes) onto loaded items, which builds one cluster set per level,
// and prints the seconds of the read, of building the hierarchy again over the existing sets and
// of looking every preset up by name.
//   veltrano_presets_bench [levels ...]   (default: 20000)
#include "data/derived/WQM_DerivedDataClusters.h"
#include "data/manager/WQM_DataManager.h"

#include <QString>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

namespace {

constexpr long kGenes = 50;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QString itemName(long i)
{
    return QStringLiteral("CELL_%1").arg(i);
}

void loadItems(long items)
{
    WQM_DataManager* manager = WQM_DataManager::instance();
    auto header = std::make_unique<WQM_FileHeader>();
    header->setFileName("items");
    header->setEventCount(int32_t(items), false);
    for (long i = 0; i < items; ++i)
        header->itemNames()[int(i)] = itemName(i);
    for (long g = 0; g < kGenes; ++g) {
        WQM_DimensionInfo dimension;
        dimension.longName = dimension.shortName = QStringLiteral("g%1").arg(g);
        dimension.bits = 32;
        dimension.scale = 1.0;
        header->dimensions().push_back(dimension);
    }
    header->rebuildNameLists();
    auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
    container->resize(uint64_t(items), uint32_t(kGenes));
    WQM_FileEntry entry("items", header.get(), container);
    if (manager->addLoadedFile(entry) == 0)
        header.release();
}

// "Overview" at level 0, then preset k at level k for k = 1 .. levels - 1, each holding three
// cells and three genes.
QString presetsText(long levels, long items)
{
    QString text;
    QTextStream out(&text);
    for (long k = 0; k < levels; ++k) {
        out << "#preset " << (k == 0 ? QStringLiteral("Overview") : QStringLiteral("P%1").arg(k))
            << "\r\n#level " << k << "\r\n#cells\r\n";
        for (long c = 0; c < 3; ++c)
            out << itemName((k + c) % items) << "\r\n";
        out << "#genes\r\n";
        for (long g = 0; g < 3; ++g)
            out << "g" << (k + g * 7) % kGenes << "\r\n";
    }
    out.flush();
    return text;
}

bool run(long levels)
{
    const long items = levels;
    loadItems(items);
    WQM_DataManager* manager = WQM_DataManager::instance();
    QString text = presetsText(levels, items);

    QTextStream stream(&text, QIODevice::ReadOnly);
    auto start = std::chrono::steady_clock::now();
    manager->readPresets(stream);
    const double readSeconds = secondsSince(start);

    start = std::chrono::steady_clock::now();
    manager->buildPresetHierarchy();
    const double rebuildSeconds = secondsSince(start);

    // The viewer looks every inner preset up by name as it builds the map hierarchy.
    start = std::chrono::steady_clock::now();
    long found = 0;
    for (const WQM_Preset& preset : manager->presets)
        found += manager->findPreset(preset.name) == &preset ? 1 : 0;
    const double findSeconds = secondsSince(start);

    // Every level but the deepest holds the one preset below it.
    const std::vector<WQM_DerivedDataClusters*> sets = manager->listDerivedDataClusters();
    bool built = found == levels && long(manager->presets.size()) == levels &&
                 long(sets.size()) == levels - 1;
    for (size_t j = 0; built && j < sets.size(); ++j)
        built =
            sets[j]->clusterCount() == 1 && sets[j]->clusterName(0) == "P" + std::to_string(j + 1);
    delete WQM_DataManager::instance();
    if (!built) {
        std::cerr << "the hierarchy of " << levels << " levels was not built\n";
        return false;
    }
    std::printf("%6ld levels  readPresets %8.3f s  buildPresetHierarchy again %8.3f s  "
                "findPreset of each %8.3f s\n",
                levels, readSeconds, rebuildSeconds, findSeconds);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<long> levels;
    for (int i = 1; i < argc; ++i)
        levels.push_back(std::atol(argv[i]));
    if (levels.empty())
        levels.push_back(20000);
    for (const long n : levels) {
        if (n < 2) {
            std::cerr << "usage: veltrano_presets_bench [levels ...] (each at least 2)\n";
            return 2;
        }
        if (!run(n))
            return 1;
    }
    return 0;
}
