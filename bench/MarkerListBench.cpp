// Times the marker list with a transcriptomics-sized panel: the first fill (with statistics of
// "All Points" and the input selection), a refill in place, a wildcard name search, choosing the
// visible markers and clearing the search.
//
//   veltrano_markerlist_bench [--genes N] [--cells N]
#include "BenchCommandLine.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "panels/markers/UI_MarkerSelectionListWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

// Serves both as forEachOption's error callback and as the direct answer to an unknown option.
// Neither path may come back, so failUsage has to end the process.
[[noreturn]] void usage(const char* why)
{
    benchcli::failUsage(why, "veltrano_markerlist_bench [--genes N] [--cells N]");
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv)
{
    uint32_t genes = 30000;
    uint64_t cells = 2000;
    benchcli::forEachOption(argc, argv, usage, [&](const std::string& arg, auto& value) {
        if (arg == "--genes")
            genes = uint32_t(std::stoul(value()));
        else if (arg == "--cells")
            cells = std::stoull(value());
        else
            usage(("unknown option " + arg).c_str());
    });
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
    // that line; the benchmark then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    WQM_DataManager* manager = WQM_DataManager::instance();
    auto header = std::make_unique<WQM_FileHeader>();
    header->setFileName("bench.h5");
    // The header takes a 32-bit count while the container is sized with the full 64-bit one, so
    // the two agree only for --cells below 2^31.
    header->setEventCount(int32_t(cells), true);
    for (uint32_t g = 0; g < genes; ++g) {
        WQM_DimensionInfo dimension;
        dimension.longName = QStringLiteral("GENE%1").arg(g);
        dimension.shortName = dimension.longName;
        dimension.annotation = g % 3 ? "protein coding" : "lncRNA";
        header->dimensions().push_back(dimension);
    }
    header->rebuildNameLists();
    auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
    container->resize(cells, genes);
    // A fixed seed repeats the same matrix from run to run, so timings of equal sizes are
    // comparable. About one value in ten is set, to 1 to 20: roughly 6 million of the default 60
    // million.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> share(0.f, 1.f);
    for (uint64_t r = 0; r < cells; ++r)
        for (uint32_t g = 0; g < genes; ++g)
            if (share(rng) < 0.1f)
                container->set(r, g, float(1 + rng() % 20));
    // The entry gets a raw pointer while the unique_ptr still owns the header, so a refused file
    // frees it on return. Only after success does release() give up ownership without deleting.
    WQM_FileEntry entry("bench.h5", header.get(), container);
    if (manager->addLoadedFile(entry) != 0)
        return 1;
    header.release();
    manager->createPointDataSets();

    WQM_DerivedDataPoints input;
    // The selection is the first half of file 0, rows 0 to 999 for 2000 cells.
    for (uint64_t r = 0; r < cells / 2; ++r)
        input.points.push_back({0, r});
    WQM_TsneAnalysis analysis(nullptr, 2);
    analysis.initialize(nullptr, "Bench");
    analysis.inputSelection = &input;

    UI_MarkerSelectionListWidget list(nullptr, 2);
    list.analysis = &analysis;
    // setChecked signals only a change of state, so the box must be off here for the later
    // setChecked(true) to start the statistics. It also keeps them out of the first fill.
    list.statisticsBox->setChecked(false);

    // No event loop is started here, so each figure covers what a call does before it returns, not
    // work it posts for later.
    auto start = std::chrono::steady_clock::now();
    list.rebuild(false);
    const double firstFill = millisecondsSince(start);
    start = std::chrono::steady_clock::now();
    list.statisticsBox->setChecked(true); // statistics of both selections, then a refill
    const double statistics = millisecondsSince(start);
    start = std::chrono::steady_clock::now();
    list.rebuild(false);
    const double refill = millisecondsSince(start);
    start = std::chrono::steady_clock::now();
    // With 30000 genes the pattern fits GENE1, GENE10-19, GENE100-199, GENE1000-1999 and
    // GENE10000-19999, 11111 names in all.
    list.nameSearchField->setText("GENE1*");
    const double search = millisecondsSince(start);
    const int shown = list.proxy.rowCount();
    start = std::chrono::steady_clock::now();
    // Has to run while the search is still set, since clearing it first would make every marker
    // visible.
    list.selectOnlyVisibleMarkers();
    const double choose = millisecondsSince(start);
    start = std::chrono::steady_clock::now();
    list.nameSearchField->clear();
    const double clear = millisecondsSince(start);

    std::printf("marker list, %u genes x %llu cells (10%% non-zero)\n", genes,
                static_cast<unsigned long long>(cells));
    std::printf("first fill          %9.1f ms\n", firstFill);
    std::printf("statistics + refill %9.1f ms\n", statistics);
    std::printf("refill in place     %9.1f ms\n", refill);
    std::printf("search GENE1*       %9.1f ms (%d shown)\n", search, shown);
    std::printf("choose visible      %9.1f ms (%zu active)\n", choose,
                analysis.activeMarkers.size());
    std::printf("clear search        %9.1f ms\n", clear);
    delete manager;
    return 0;
}
