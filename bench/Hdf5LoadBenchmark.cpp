// Loads a generated single-cell HDF5 file with WQM_DataManager::loadHdf5File in the chosen read
// modes, each in a fresh process so that its peak memory is its own, and prints the seconds and
// the peak memory beside those of h5py reading the same data sets (the I/O floor) and of
// allocating the dense container alone, which every load pays and h5py does not. Each mode is
// loaded as a trusted file and then as an untrusted one, which the checker process reads first
// (its own peak memory is printed beside).
//   veltrano_hdf5load_bench [cells [genes [density]]] [--modes 0,11] [--file path] [--no-python]
//                           [--no-check]
#include "data/manager/WQM_DataManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <omp.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

double peakChildMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The child: one load, its seconds and the process's peak memory.
int loadOnce(const QString& path, uint32_t mode, bool checked)
{
    Hdf5FileCheck::setCheckerPath(QStringLiteral(VELTRANO_H5CHECK));
    const double baseline = peakMegabytes();
    // The loader's progress lines would drown the figures.
    std::ostringstream discard;
    std::streambuf* previous = std::cout.rdbuf(discard.rdbuf());
    const auto start = std::chrono::steady_clock::now();
    WQM_DataManager* manager = WQM_DataManager::instance();
    const int code = manager->loadHdf5File(path, mode, ValueTransform{}, false,
                                           checked ? Hdf5FileTrust::Check : Hdf5FileTrust::Trusted);
    const double seconds = secondsSince(start);
    std::cout.rdbuf(previous);
    if (code != 0) {
        std::fprintf(stderr, "loading failed with code %d:\n%s\n", code, discard.str().c_str());
        return 1;
    }
    const auto& container = *manager->files[0].container();
    double checksum = 0.0;
    for (uint64_t r = 0; r < container.rowCount(); r += 97)
        for (uint32_t c = 0; c < container.columnCount(); ++c)
            checksum += container.get(r, c);
    std::printf("%-28s %8.2f s  peak %8.0f MB  (before loading %.0f MB, %d OpenMP threads, "
                "checksum %.6e)\n",
                ((checked ? "checked, mode " : "loadHdf5File mode ") + std::to_string(mode)).c_str(),
                seconds, peakMegabytes(), baseline, omp_get_max_threads(), checksum);
    if (checked)
        std::printf("%-28s %8s    peak %8.0f MB\n", "  of which the checker", "",
                    peakChildMegabytes());
    std::fflush(stdout);
    delete manager;
    return 0;
}

// The child that measures what any load must pay besides reading: allocating the zeroed rows.
int allocateOnce(uint64_t rows, uint32_t columns)
{
    const auto start = std::chrono::steady_clock::now();
    WQM_HybridNonSparseDataContainer container;
    container.resize(rows, columns);
    const double seconds = secondsSince(start);
    std::printf("%-28s %8.2f s  peak %8.0f MB\n", "container resize alone", seconds,
                peakMegabytes());
    std::fflush(stdout);
    return 0;
}

QString pythonWithH5py()
{
    for (const QString& candidate :
         {QStandardPaths::findExecutable("python3"), QString("/usr/bin/python3")}) {
        if (candidate.isEmpty())
            continue;
        QProcess probe;
        probe.start(candidate, {"-c", "import h5py"});
        if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return candidate;
    }
    return QString();
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);

    if (arguments.size() == 4 && arguments[0] == "--load")
        return loadOnce(arguments[1], arguments[2].toUInt(), arguments[3] == "checked");
    if (arguments.size() == 3 && arguments[0] == "--allocate")
        return allocateOnce(arguments[1].toULongLong(), arguments[2].toUInt());

    QString cells = "50000", genes = "20000", density = "0.1", file;
    QStringList modes = {"0", "11"};
    bool python = true;
    bool check = true;
    int positional = 0;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == "--no-python")
            python = false;
        else if (a == "--no-check")
            check = false;
        else if (a == "--modes" && i + 1 < arguments.size())
            modes = arguments[++i].split(',', Qt::SkipEmptyParts);
        else if (a == "--file" && i + 1 < arguments.size())
            file = arguments[++i];
        else if (positional == 0 && !a.startsWith('-'))
            cells = a, ++positional;
        else if (positional == 1 && !a.startsWith('-'))
            genes = a, ++positional;
        else if (positional == 2 && !a.startsWith('-'))
            density = a, ++positional;
        else {
            std::cerr << "usage: veltrano_hdf5load_bench [cells [genes [density]]] [--modes 0,11] "
                         "[--file path] [--no-python] [--no-check]\n";
            return 2;
        }
    }

    QTemporaryDir dir;
    if (file.isEmpty()) {
        file = QDir(dir.path()).filePath("bench.h5");
        const auto start = std::chrono::steady_clock::now();
        if (!dir.isValid() ||
            !run(VELTRANO_GENERATOR, {"-o", file, "--cells", cells, "--genes", genes,
                                      "--density", density})) {
            std::cerr << "the generator did not write " << file.toStdString() << "\n";
            return 1;
        }
        std::printf("generated in %.2f s\n", secondsSince(start));
    }
    std::printf("file %s, %.0f MB\n", qPrintable(file), double(QFileInfo(file).size()) / 1e6);
    std::fflush(stdout);

    const QString interpreter = python ? pythonWithH5py() : QString();
    const QString reference = QString::fromUtf8(VELTRANO_BENCH_DIR "/hdf5_read_reference.py");
    if (python && interpreter.isEmpty())
        std::cerr << "no python3 with h5py: the I/O floor is not measured\n";
    // The floor first and last: the file is as warm in the page cache for it as for the loads.
    if (!interpreter.isEmpty() && !run(interpreter, {reference, file}))
        std::cerr << "the h5py reference did not run\n";
    for (const QString& mode : modes)
        for (const char* trust : {"trusted", "checked"}) {
            if (!check && std::strcmp(trust, "checked") == 0)
                continue;
            if (!run(app.applicationFilePath(), {"--load", file, mode, trust}))
                std::cerr << "mode " << mode.toStdString() << " did not load\n";
        }
    if (file == QDir(dir.path()).filePath("bench.h5"))
        run(app.applicationFilePath(), {"--allocate", cells, genes});
    if (!interpreter.isEmpty() && !run(interpreter, {reference, file}))
        std::cerr << "the h5py reference did not run\n";
    return 0;
}
