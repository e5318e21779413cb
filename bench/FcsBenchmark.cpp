// Writes a list-mode FCS 3.0 file of synthetic events with writeFcsFile, reads it back with
// WQM_DataManager::loadFcsFile and prints seconds and MB/s of each beside numpy reading the same
// DATA segment with np.fromfile (the I/O floor), then checks that the values came back.
//   veltrano_fcs_bench [--events 1000000] [--parameters 40] [--no-python]
#include "BenchCommandLine.h"
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/fcs/FcsWriter.h"
#include "data/manager/WQM_DataManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <omp.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace {

// Fills the process-wide manager with synthetic events, writes them to a temporary FCS file and
// loads that file into a second manager. Keeping both managers alive lets the values be compared
// at the end. Writing and loading are timed, with std::cout diverted meanwhile, and the numpy
// reference runs once before and once after the load. The exit status is 1 if writing or loading
// fails or a checked value differs.
const char* const kSynopsis = "veltrano_fcs_bench [--events N] [--parameters P] [--no-python]";

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One loaded file of events × parameters values like a cytometer's: mostly small positive
// numbers, some zeros.
void loadSyntheticFile(WQM_DataManager& manager, uint64_t events, uint32_t parameters)
{
    // The unique_ptr owns the header until addLoadedFile returns 0. Only then is it released to
    // the manager; if the file is refused, the header is freed here.
    auto header = std::make_unique<WQM_FileHeader>();
    header->setFileName("synthetic");
    header->setEventCount(int32_t(events), true);
    for (uint32_t c = 0; c < parameters; ++c) {
        WQM_DimensionInfo dimension;
        // Column 0 is named CD1 and Ch141Di, column 1 CD2 and Ch142Di, so no two columns share a
        // name.
        dimension.longName = QStringLiteral("CD%1").arg(c + 1);
        dimension.shortName = QStringLiteral("Ch%1Di").arg(c + 141);
        dimension.range = 1024;
        dimension.bits = 32;
        header->dimensions().push_back(dimension);
    }
    header->rebuildNameLists();
    auto container = std::make_shared<WQM_HybridNonSparseDataContainer>();
    container->resize(events, parameters);
    const int64_t n = int64_t(events);
#pragma omp parallel
    {
        // Each thread has its own generator, seeded with its number plus one, because sharing one
        // would be a data race. With the static schedule the values repeat from run to run for the
        // same thread count, but change with it.
        std::mt19937 rng(unsigned(omp_get_thread_num()) + 1u);
        // A rate of 0.05 gives a mean of 20, with many small values and a few large ones.
        std::exponential_distribution<float> value(0.05f);
#pragma omp for schedule(static)
        // One value in five is zero, on a diagonal pattern: row 0 has zeros in columns 0, 5, 10
        // and so on, row 1 in columns 4, 9, 14.
        for (int64_t r = 0; r < n; ++r)
            for (uint32_t c = 0; c < parameters; ++c)
                container->set(uint64_t(r), c, (r + c) % 5 == 0 ? 0.0f : value(rng));
    }
    WQM_FileEntry entry("synthetic", header.get(), container);
    if (manager.addLoadedFile(entry) == 0)
        header.release();
}

// Returns the first python3 that can import numpy, or an empty string, which main takes as a
// reason to skip the reference. A candidate that does not start or does not finish within 60
// seconds is passed over.
QString pythonWithNumpy()
{
    for (const QString& candidate :
         {QStandardPaths::findExecutable("python3"), QString("/usr/bin/python3")}) {
        if (candidate.isEmpty())
            continue;
        QProcess probe;
        probe.start(candidate, {"-c", "import numpy"});
        if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return candidate;
    }
    return QString();
}

// Waits without a time limit and is true only for a normal exit with code 0. The child's output
// goes straight to the terminal, so printFigure flushes its line first.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// MB here means a million bytes: 160,000,000 bytes in 0.5 s print as 320 MB/s.
void printFigure(const char* what, double seconds, double bytes)
{
    std::printf("%-30s %8.3f s  %8.0f MB/s\n", what, seconds, bytes / 1e6 / seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    uint64_t events = 1000000;
    uint32_t parameters = 40;
    bool python = true;
    benchcli::forEachOption(
        argc, argv, [](const char* why) { benchcli::failUsage(why, kSynopsis); },
        [&](const std::string& option, auto value) {
            if (option == "--events")
                events = std::stoull(value());
            else if (option == "--parameters")
                parameters = uint32_t(std::stoul(value()));
            else if (option == "--no-python")
                python = false;
            else
                benchcli::failUsage(("unknown option " + option).c_str(), kSynopsis);
        });

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("bench.fcs");
    WQM_DataManager* source = WQM_DataManager::instance();
    loadSyntheticFile(*source, events, parameters);
    // Lists the events in row order, so that row r of the file read back can be compared with row
    // r of the source.
    WQM_DerivedDataPoints all;
    for (uint64_t r = 0; r < events; ++r)
        all.points.push_back(PointRef{0, r});
    std::printf("%llu events x %u parameters, %d OpenMP threads\n", (unsigned long long)events,
                parameters, omp_get_max_threads());

    // The reader's and writer's progress lines would drown the figures.
    std::ostringstream discard;
    std::streambuf* previous = std::cout.rdbuf(discard.rdbuf());
    auto start = std::chrono::steady_clock::now();
    const int written = writeFcsFile(FcsPointsWithHeader(&all, source->header()), path);
    const double writeSeconds = secondsSince(start);
    std::cout.rdbuf(previous);
    if (written != 0) {
        std::fprintf(stderr, "writing failed:\n%s\n", discard.str().c_str());
        return 1;
    }
    // The size of the whole file is the base for both the write and the load rate, so header and
    // text count as well as DATA.
    const double fileBytes = double(QFileInfo(path).size());
    printFigure("writeFcsFile", writeSeconds, fileBytes);

    // Where DATA begins: $BEGINDATA, since the HEADER field holds 0 for files this large.
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray head = file.read(4096);
    // The 11 skips the keyword and its delimiter, and the value runs up to the next backslash. If
    // the keyword starts at byte 100, the value starts at 111. Keyword and value have to lie
    // within the 4096 bytes read.
    const int key = head.indexOf("$BEGINDATA\\") + 11;
    const QByteArray dataBegin = head.mid(key, head.indexOf('\\', key) - key);
    file.close();

    const QString reference = QString::fromUtf8(VELTRANO_BENCH_DIR "/fcs_read_reference.py");
    // The script gets the offset where DATA begins and the number of values, 40,000,000 with the
    // defaults.
    const QStringList referenceArguments = {reference, path, QString::fromLatin1(dataBegin),
                                            QString::number(events * parameters)};
    const QString interpreter = python ? pythonWithNumpy() : QString();
    if (python && interpreter.isEmpty())
        std::cerr << "no python3 with numpy: the I/O floor is not measured\n";
    // The floor before and after the load: the file is as warm in the page cache for it.
    if (!interpreter.isEmpty() && !run(interpreter, referenceArguments))
        std::cerr << "the numpy reference did not run\n";

    // A separate manager rather than the process-wide one, so the loaded file does not join the
    // source's files and is files[0] here too.
    auto* loaded = new WQM_DataManager();
    std::cout.rdbuf(discard.rdbuf());
    start = std::chrono::steady_clock::now();
    const int code = loaded->loadFcsFile(path);
    const double readSeconds = secondsSince(start);
    std::cout.rdbuf(previous);
    if (code != 0) {
        std::fprintf(stderr, "reading failed with code %d:\n%s\n", code, discard.str().c_str());
        return 1;
    }
    printFigure("loadFcsFile", readSeconds, fileBytes);
    if (!interpreter.isEmpty() && !run(interpreter, referenceArguments))
        std::cerr << "the numpy reference did not run\n";

    const auto& a = *source->files[0].container();
    const auto& b = *loaded->files[0].container();
    uint64_t differences = 0;
    // Checks each 101st row in all columns: 9,901 rows with a million events. As 101 is one more
    // than a multiple of 5, the zero pattern shifts by one column from one checked row to the
    // next, so each column is seen both as zero and as non-zero. The comparison is exact, without
    // tolerance.
    for (uint64_t r = 0; r < events; r += 101)
        for (uint32_t c = 0; c < parameters; ++c)
            differences += a.get(r, c) != b.get(r, c);
    std::printf("values checked: %s\n", differences == 0 ? "equal" : "DIFFERENT");
    delete loaded;
    return differences == 0 ? 0 : 1;
}
