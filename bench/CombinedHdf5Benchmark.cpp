// Loads three generated single-cell HDF5 files together (WQM_CombinedHDF5Loader, as the
// multi-species start-up does) and exports a point data set of their first cells
// (WQM_DataManager::exportHdf5), each in a fresh process so that its peak memory is its own, and
// prints the seconds and the peak memory beside h5py reading the same files and writing the same
// export.
//   veltrano_hdf5combine_bench [cells [genes [export cells]]] [--mode N] [--no-python]
#include "data/derived/WQM_DerivedDataPoints.h"
#include "data/formats/hdf5/WQM_CombinedHDF5Loader.h"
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
#include <iostream>
#include <sstream>

namespace {

// Run without --load or --export, the program is the parent: it has an external generator write
// three files into a temporary directory, then starts its own executable once to load them and
// once to export from them. A peak memory figure never falls within a process, so each measurement
// needs a child of its own. Both child roles fill the process-wide manager through loadTogether,
// print one line and delete the manager. A measurement that fails is reported on stderr and the
// parent carries on with the next one.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// This is the high-water mark since the process began, not the memory in use now. Work done
// earlier in the same process is therefore included, which is why exportOnce takes a reading
// before it exports as well.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Loads the files into the process-wide manager; false (with the loader's output) on failure.
bool loadTogether(const QStringList& paths, int mode, double& seconds)
{
    // Whatever is written to std::cout during the load is collected here and shown only if the
    // load fails. The old buffer has to be put back before discard goes out of scope, or std::cout
    // would be left pointing at a destroyed buffer.
    std::ostringstream discard;
    std::streambuf* previous = std::cout.rdbuf(discard.rdbuf());
    const auto start = std::chrono::steady_clock::now();
    WQM_DataManager* manager = WQM_DataManager::instance();
    WQM_CombinedHDF5Loader loader;
    // Reading and registering are two steps sharing one code: registerInto runs only after read
    // returned 0, so the code reported below belongs to the first step that failed.
    int code = loader.read(paths, mode, ValueTransform{}, false, 0, manager->metaData);
    if (code == 0)
        code = loader.registerInto(*manager);
    seconds = secondsSince(start);
    std::cout.rdbuf(previous);
    if (code != 0)
        std::fprintf(stderr, "loading failed with code %d:\n%s\n", code, discard.str().c_str());
    return code == 0;
}

int loadOnce(const QStringList& paths, int mode)
{
    double seconds = 0.0;
    if (!loadTogether(paths, mode, seconds))
        return 1;
    const WQM_DataManager* manager = WQM_DataManager::instance();
    // The sum is taken after the clock has stopped, over each 97th row and all its columns. With
    // 30,000 cells that is rows 0 to 29,973, or 310 rows per file. Equal sums from two modes on
    // the same files suggest that they loaded the same values.
    double checksum = 0.0;
    for (const WQM_FileEntry& entry : manager->files)
        for (uint64_t r = 0; r < entry.container()->rowCount(); r += 97)
            for (uint32_t c = 0; c < entry.container()->columnCount(); ++c)
                checksum += entry.container()->get(r, c);
    std::printf("%-30s %8.2f s  peak %8.0f MB  (%zu files, %u columns, %d OpenMP threads, "
                "checksum %.6e)\n",
                ("combined load mode " + std::to_string(mode)).c_str(), seconds, peakMegabytes(),
                manager->files.size(), unsigned(manager->dimensionNames.size()),
                omp_get_max_threads(), checksum);
    std::fflush(stdout);
    delete WQM_DataManager::instance();
    return 0;
}

// The load mode is fixed at 4 here, so --mode changes the load measurement but not this one.
int exportOnce(const QStringList& paths, uint64_t cells, const QString& out)
{
    double loadSeconds = 0.0;
    if (!loadTogether(paths, 4, loadSeconds))
        return 1;
    WQM_DataManager* manager = WQM_DataManager::instance();
    // Cells are taken file by file in row order until the number is reached. With 30,000 cells per
    // file and 50,000 wanted, the first file gives 30,000, the second 20,000 and the third none.
    // If the files hold fewer cells than asked for, all are exported and the printed count shows
    // how many.
    std::vector<PointRef> points;
    for (size_t f = 0; f < manager->files.size() && points.size() < cells; ++f)
        for (uint64_t r = 0; r < manager->files[f].container()->rowCount() && points.size() < cells;
             ++r)
            points.push_back(PointRef{int16_t(f), r});
    // Printed beside the final peak: the difference is what exporting added above the load's own
    // peak, and it is 0 if the export stayed below that.
    const double beforeExport = peakMegabytes();
    WQM_DerivedDataPoints* dataSet = manager->getDerivedDataPoints("export", false);
    // The points are assigned directly, so setOutOfDate has to follow to mark the data set as
    // changed. The export below is given the data set by name, not by pointer.
    dataSet->points = points;
    dataSet->setOutOfDate();

    // Unlike in loadTogether, the collected text is dropped even on failure, because exportHdf5
    // gives its reason through error.
    std::ostringstream discard;
    std::streambuf* previous = std::cout.rdbuf(discard.rdbuf());
    const auto start = std::chrono::steady_clock::now();
    QString error;
    const bool written = manager->exportHdf5(out, "label", false, true, false, false,
                                             QString::fromStdString(dataSet->name()), &error);
    const double seconds = secondsSince(start);
    std::cout.rdbuf(previous);
    if (!written) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%-30s %8.2f s  peak %8.0f MB  (%zu cells, %.0f MB before exporting, %.0f MB "
                "file)\n",
                "exportHdf5", seconds, peakMegabytes(), points.size(), beforeExport,
                double(QFileInfo(out).size()) / 1e6);
    std::fflush(stdout);
    delete WQM_DataManager::instance();
    return 0;
}

// Tries the python3 on the PATH, then the system one, and returns the first that can import h5py,
// or an empty string. findExecutable returns an empty string when it finds nothing, hence the
// skip. A candidate that cannot start makes waitForFinished return false and is passed over.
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

// True only if the program started, did not crash and returned 0. The -1 lifts QProcess's default
// limit of 30 seconds, which a long measurement would exceed. Forwarded output bypasses this
// process's stdio buffer, so callers flush stdout first to keep the lines in order.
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
    const QStringList arguments = app.arguments().mid(1);
    // The child roles are recognised before the options are parsed, since the loop below would
    // reject --load and --export. Each needs at least one file path after its fixed arguments.
    if (arguments.size() >= 3 && arguments[0] == "--load")
        return loadOnce(arguments.mid(2), arguments[1].toInt());
    if (arguments.size() >= 4 && arguments[0] == "--export")
        return exportOnce(arguments.mid(3), arguments[1].toULongLong(), arguments[2]);

    // The numbers stay text because they are only handed on as arguments to the generator and the
    // child processes.
    QString cells = "30000", genes = "20000", exportCells = "50000", mode = "4";
    bool python = true;
    int positional = 0;
    for (int i = 0; i < arguments.size(); ++i) {
        // For example, "1000 500 --mode 2" sets cells, genes and mode and leaves the export at
        // 50000 cells. A --mode with nothing after it, an unknown option or a fourth number
        // matches no branch and ends in the usage line.
        const QString& a = arguments[i];
        if (a == "--no-python")
            python = false;
        else if (a == "--mode" && i + 1 < arguments.size())
            mode = arguments[++i];
        else if (positional == 0 && !a.startsWith('-'))
            cells = a, ++positional;
        else if (positional == 1 && !a.startsWith('-'))
            genes = a, ++positional;
        else if (positional == 2 && !a.startsWith('-'))
            exportCells = a, ++positional;
        else {
            std::cerr << "usage: veltrano_hdf5combine_bench [cells [genes [export cells]]] "
                         "[--mode N] [--no-python]\n";
            return 2;
        }
    }

    // The directory and everything in it, exports included, are removed when main returns, so the
    // children must have finished by then; run waits for each.
    QTemporaryDir dir;
    QStringList files;
    const auto start = std::chrono::steady_clock::now();
    for (const char* name : {"human", "marmoset", "mouse"}) {
        const QString file = QDir(dir.path()).filePath(QString(name) + ".h5");
        // The seeds are 1, 2 and 3 in file order, the same on each run of the benchmark.
        const QString seed = QString::number(files.size() + 1);
        if (!dir.isValid() || !run(VELTRANO_GENERATOR, {"-o", file, "--cells", cells, "--genes",
                                                        genes, "--seed", seed})) {
            std::cerr << "the generator did not write " << file.toStdString() << "\n";
            return 1;
        }
        files << file;
    }
    std::printf("generated 3 files of %s cells x %s genes in %.2f s, %.0f MB each\n",
                qPrintable(cells), qPrintable(genes), secondsSince(start),
                double(QFileInfo(files[0]).size()) / 1e6);
    std::fflush(stdout);

    // Empty both with --no-python and when no interpreter has h5py. The two h5py steps test just
    // this string, and the message appears only in the second case.
    const QString interpreter = python ? pythonWithH5py() : QString();
    const QString reference = QString::fromUtf8(VELTRANO_BENCH_DIR "/hdf5_combine_reference.py");
    if (python && interpreter.isEmpty())
        std::cerr << "no python3 with h5py: the peer figures are not measured\n";
    if (!interpreter.isEmpty() && !run(interpreter, QStringList{reference, "read"} + files))
        std::cerr << "the h5py read did not run\n";
    if (!run(app.applicationFilePath(), QStringList{"--load", mode} + files))
        std::cerr << "the combined load did not run\n";
    const QString out = QDir(dir.path()).filePath("export.h5");
    if (!run(app.applicationFilePath(), QStringList{"--export", exportCells, out} + files))
        std::cerr << "the export did not run\n";
    // The Python export goes to export.h5.py.h5, so it does not overwrite the file the child
    // wrote.
    if (!interpreter.isEmpty() &&
        !run(interpreter, QStringList{reference, "write", out + ".py.h5", exportCells} + files))
        std::cerr << "the h5py write did not run\n";
    return 0;
}
