// Times the per-dimension statistics of a point selection on synthetic single-cell counts held in
// the data manager, the way the marker list and the differential expression request them:
// statistics, medians, variance-stabilised statistics and non-zero ranges.
//
//   veltrano_statistics_bench [--cells N] [--genes G] [--selected S] [--density F] [--log]
//                             [--threads T]
//
// Defaults: 60,000 cells over 20,000 genes, of which a 50,000-cell selection; raw counts (--log
// stores log2(x + 1) instead). Peak memory is the process's maximum resident set size.
#include "BenchCommandLine.h"
#include "SingleCellModel.h"
#include "data/model/ValueTransform.h"
#include "data/manager/WQM_DataManager.h"
#include "data/derived/WQM_DerivedDataPoints.h"

#include <QCoreApplication>

#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

// Filled by parse and constant in main afterwards. A thread count of 0 leaves OpenMP's own choice
// in place, because main sets the count only for a positive value.
struct Options
{
    uint32_t cells = 60000;
    uint32_t genes = 20000;
    uint32_t selected = 50000;
    double density = 0.1;
    bool logTransform = false;
    int threads = 0;
};

[[noreturn]] void usage(const char* why)
{
    benchcli::failUsage(why, "veltrano_statistics_bench [--cells N] [--genes G] [--selected S] "
                             "[--density F] [--log] [--threads T]");
}

// The callback calls value() just for options that take an operand, so --log stands alone. An
// unknown option ends in usage, which does not return.
Options parse(int argc, char** argv)
{
    Options o;
    benchcli::forEachOption(argc, argv, usage, [&](const std::string& arg, auto& value) {
        if (arg == "--cells")
            o.cells = uint32_t(std::stoul(value()));
        else if (arg == "--genes")
            o.genes = uint32_t(std::stoul(value()));
        else if (arg == "--selected")
            o.selected = uint32_t(std::stoul(value()));
        else if (arg == "--density")
            o.density = std::stod(value());
        else if (arg == "--log")
            o.logTransform = true;
        else if (arg == "--threads")
            o.threads = std::stoi(value());
        else
            usage(("unknown option " + arg).c_str());
    });
    // Checked after the loop because the options may come in any order: --selected 70000 --cells
    // 80000 is accepted, although 70,000 exceeds the default cell count at the moment it is read.
    if (o.selected > o.cells)
        usage("the selection cannot be larger than the data");
    return o;
}

// Linux reports ru_maxrss in KiB, hence the division by 1024. The value is a high-water mark that
// never falls, so the difference between two calls shows only growth beyond the earlier peak; a
// step that fits into memory freed before it shows as +0.
double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Runs f once and returns the wall time. The steady clock is monotonic, so a change of the system
// time cannot distort the result.
template <class F> double seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    QCoreApplication app(argc, argv);
    if (o.threads > 0)
        omp_set_num_threads(o.threads);

    scgen::SingleCellOptions modelOptions;
    modelOptions.cells = o.cells;
    modelOptions.genes = o.genes;
    modelOptions.density = o.density;
    const scgen::SingleCellModel model(modelOptions);

    auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
    const double fill = seconds([&] {
        // The container gets its full size before the threads start, since rows then arrive in
        // whatever order the threads finish them. The resize is part of the reported fill time.
        container->resize(o.cells, o.genes);
        const ValueTransform transform{o.logTransform ? 1 : 0, 5.0};
#pragma omp parallel
        {
            // Declared inside the parallel region but outside the loop: each thread has its own
            // pair of buffers and reuses them from row to row.
            std::vector<uint32_t> genes;
            std::vector<float> values;
#pragma omp for schedule(dynamic, 64)
            for (int64_t cell = 0; cell < int64_t(o.cells); ++cell) {
                model.generateRow(uint32_t(cell), genes, values);
                container->addRow(uint64_t(cell), genes, values, transform);
            }
        }
    });

    auto* header = new WQM_FileHeader();
    header->setFileName("synthetic.h5");
    header->setEventCount(int32_t(o.cells), false);
    // Dimensions are appended in gene order, so dimension g carries the symbol of the gene that
    // the model numbers g. The name lists are rebuilt once, after the last one is in.
    for (uint32_t g = 0; g < o.genes; ++g) {
        WQM_DimensionInfo dimension;
        dimension.longName = QString::fromStdString(model.geneSymbols()[g]);
        dimension.shortName = dimension.longName;
        dimension.bits = 32;
        dimension.scale = 1.0;
        header->dimensions().push_back(dimension);
    }
    header->rebuildNameLists();
    WQM_DataManager* manager = WQM_DataManager::instance();
    if (manager->addLoadedFile(WQM_FileEntry("synthetic.h5", header, container)) != 0) {
        std::fprintf(stderr, "the synthetic file was refused\n");
        return 1;
    }

    // A random selection in random order, as a map selection delivers it.
    WQM_DerivedDataPoints selection;
    std::vector<PointRef> points;
    for (uint32_t r = 0; r < o.cells; ++r)
        points.push_back(PointRef{0, r});
    // The fixed seed makes repeated runs of one build select the same points. Shuffling all rows
    // and then cutting the list gives a sample without duplicates, by default 50,000 of 60,000.
    std::mt19937 rng(17);
    std::shuffle(points.begin(), points.end(), rng);
    points.resize(o.selected);
    selection.setPoints("Selection", points);

    // Baseline for the memory figures below, taken once the data and the selection exist.
    const double dataMiB = peakResidentMiB();
    std::printf("%u cells x %u genes (%s), %u selected, %d threads; data filled in %.2f s, "
                "peak %.0f MiB\n",
                o.cells, o.genes, o.logTransform ? "log2(x + 1)" : "counts", o.selected,
                omp_get_max_threads(), fill, dataMiB);

    const double statistics = seconds([&] { selection.computeStatistics(false); });
    // Read before the medians run, so that this growth belongs to computeStatistics alone. The
    // last figure is also relative to the data: peaks of 3000, 3400 and 3500 MiB would print +400
    // and then +500, the second including the first.
    const double afterStatistics = peakResidentMiB();
    const double medians = seconds([&] { selection.computeMedians(); });
    const double vst = seconds([&] { selection.computeVstStatistics(); });
    std::vector<std::pair<float, float>> ranges;
    const double minMax = seconds([&] { selection.computeMinMax(ranges); });
    const double afterAll = peakResidentMiB();

    // Counted after all timings, so the walk over the histograms adds to none of them.
    uint64_t bins = 0;
    for (const WQM_MarkerStatistics& s : selection.statistics)
        bins += s.histogram.bins.size();
    std::printf("statistics %.3f s (peak +%.0f MiB, %llu histogram bins)\n", statistics,
                afterStatistics - dataMiB, static_cast<unsigned long long>(bins));
    std::printf("medians %.3f s, VST statistics %.3f s, non-zero ranges %.3f s (peak +%.0f MiB "
                "over the data)\n",
                medians, vst, minMax, afterAll - dataMiB);
    delete manager;
    // The exit status is 1 if either out-of-date flag is still set after the computations, so a
    // script notices a run whose results were not completed.
    return selection.statisticsOutOfDate || selection.mediansOutOfDate ? 1 : 0;
}
