// Times the selection-versus-selection differential expression as the selected-items panel runs
// it: the statistics of both selections, the per-gene comparison with its rank-sum tests, the
// Bonferroni correction and the commit of the rows to the table model. diffexp_reference.py times
// scipy's vectorised Mann-Whitney test on data of the same shape.
//
//   veltrano_diffexp_bench [--cells N] [--genes G] [--density F] [--threads T]
//
// Defaults: 20,000 cells (two selections of 10,000) over 20,000 genes, 10% non-zero counts.
#include "BenchCommandLine.h"
#include "SingleCellModel.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/manager/WQM_DataManager.h"
#include "data/model/ValueTransform.h"
#include "panels/diffexp/SelectionDifferentialExpression.h"
#include "panels/models/QTableItemModel.h"

#include <QCoreApplication>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

// Fills a container with model-generated counts, registers it with the manager as one loaded file
// and splits its cells into two random selections. Four steps are then timed in the order they
// depend on each other: statistics of both selections, comparison, correction, and storing the
// rows in the table. Building the data and counting the significant genes lie outside the timings.
struct Options
{
    uint32_t cells = 20000;
    uint32_t genes = 20000;
    double density = 0.1;
    int threads = 8;
};

// Also passed to forEachOption as its usage callback. It never returns, so the option handler
// needs no way to go on after an unknown option.
[[noreturn]] void usage(const char* why)
{
    benchcli::failUsage(why, "veltrano_diffexp_bench [--cells N] [--genes G] [--density F] "
                             "[--threads T]");
}

// Runs f once and returns the wall-clock time. Results leave f through captured references, as
// with result in main.
template <class F> double seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    benchcli::forEachOption(argc, argv, usage, [&](const std::string& arg, auto& value) {
        if (arg == "--cells")
            o.cells = uint32_t(std::stoul(value()));
        else if (arg == "--genes")
            o.genes = uint32_t(std::stoul(value()));
        else if (arg == "--density")
            o.density = std::stod(value());
        else if (arg == "--threads")
            o.threads = std::stoi(value());
        else
            usage(("unknown option " + arg).c_str());
    });
    QCoreApplication app(argc, argv);
    // Set before the first parallel region, so the thread count holds for generating the data as
    // well as for the timed steps.
    omp_set_num_threads(o.threads);

    scgen::SingleCellOptions modelOptions;
    modelOptions.cells = o.cells;
    modelOptions.genes = o.genes;
    modelOptions.density = o.density;
    const scgen::SingleCellModel model(modelOptions);
    auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
    // The container gets its full size before the threads start, and each thread then fills rows
    // of its own.
    container->resize(o.cells, o.genes);
#pragma omp parallel
    {
        // These buffers belong to one thread each and are declared outside the loop, so they are
        // reused from row to row.
        std::vector<uint32_t> genes;
        std::vector<float> values;
#pragma omp for schedule(dynamic, 64)
        // Chunks of 64 rows are handed out on demand, which evens out the load when rows take
        // different times.
        for (int64_t cell = 0; cell < int64_t(o.cells); ++cell) {
            model.generateRow(uint32_t(cell), genes, values);
            container->addRow(uint64_t(cell), genes, values, ValueTransform{0, 5.0});
        }
    }
    auto* header = new WQM_FileHeader();
    header->setFileName("synthetic.h5");
    header->setEventCount(int32_t(o.cells), false);
    // One dimension per gene, in column order, so that column g of the container carries the name
    // of gene g. The name lists are rebuilt after the last dimension is added, because longNames
    // is read from the merged header later.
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

    // Two random halves, in random order, as map selections deliver them.
    std::vector<PointRef> points;
    // Row r of file 0, the only file loaded.
    for (uint32_t r = 0; r < o.cells; ++r)
        points.push_back(PointRef{0, r});
    // The fixed seed gives the same shuffle each time, so runs with the same options compare the
    // same halves.
    std::mt19937 rng(23);
    std::shuffle(points.begin(), points.end(), rng);
    WQM_DerivedDataPoints* first = manager->getSelection(0);
    WQM_DerivedDataPoints* second = manager->getSelection(1);
    // The two selections share no cell and together cover all of them. With an odd number the
    // second gets the extra one: 20,001 cells split into 10,000 and 10,001.
    first->setPoints("Selection", {points.begin(), points.begin() + o.cells / 2});
    second->setPoints("Selection 2", {points.begin() + o.cells / 2, points.end()});

    const QStringList genes = manager->mergedHeader->longNames();
    QTableItemModel table(nullptr, false, DifferentialExpressionResult::ColumnCount);
    DifferentialExpressionResult result;
    // Must come first, as the comparison reads the statistics of both selections.
    const double statistics = seconds([&] {
        first->computeStatistics(true);
        second->computeStatistics(true);
    });
    const double compare = seconds([&] {
        result = compareSelections(genes, first->statistics, second->statistics,
                                   DifferentialExpressionThresholds(), nullptr);
    });
    // The correction works on result in place and has to run before storeRows, or the table would
    // receive uncorrected rows.
    const double correct = seconds([&] { applyBonferroniCorrection(result); });
    const double commit = seconds([&] { storeRows(table, result.rows); });

    // Counts the genes still significant after correction. With a Bonferroni factor of 20,000, a
    // raw p-value of 0.000001 becomes 0.02 and counts, while 0.00001 becomes 0.2 and does not.
    uint64_t significant = 0;
    for (const auto& row : result.rows)
        if (row[DifferentialExpressionResult::CorrectedPValue].toDouble() < 0.05)
            ++significant;
    std::printf("%u genes, selections of %zu and %zu cells, density %.2f, %d threads\n", o.genes,
                first->points.size(), second->points.size(), o.density, omp_get_max_threads());
    std::printf("statistics of both selections %.3f s\n", statistics);
    std::printf("per-gene comparison           %.3f s (%llu rank-sum tests, %llu below 0.05 "
                "after correction)\n",
                compare, static_cast<unsigned long long>(result.testCount),
                static_cast<unsigned long long>(significant));
    std::printf("correction %.3f s, table commit %.3f s\n", correct, commit);
    std::printf("whole comparison              %.3f s\n", statistics + compare + correct + commit);
    // Deleted last, since the lines above still read the points of selections that came from the
    // manager.
    delete manager;
    return 0;
}
