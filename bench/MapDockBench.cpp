// The map dock's two bulk jobs at a large map: reading a ".map" embedding (one line of x, y per
// point, four decimals as the stand-in builder writes them) and turning a global selection into
// the map's per-point flags. Prints the seconds of each, then the seconds of numpy doing the same
// on the same file and on arrays of the same shape (map_dock_reference.py).
//   veltrano_mapdock_bench [points] [--no-python]
#include "views/map/MapEmbeddingFile.h"
#include "views/map/SelectionConversion.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool writeMap(const std::string& path, long points)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(-60.0, 60.0);
    char number[32];
    for (long i = 0; i < 2 * points; ++i) {
        const int length =
            std::snprintf(number, sizeof number, i ? ",%.4f" : "%.4f", coordinate(random));
        std::fwrite(number, 1, size_t(length), file);
    }
    std::fputc('\n', file);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    long points = 1000000;
    bool python = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-python") == 0)
            python = false;
        else if (std::atol(argv[i]) > 0)
            points = std::atol(argv[i]);
        else {
            std::cerr << "usage: veltrano_mapdock_bench [points] [--no-python]\n";
            return 2;
        }
    }
    std::printf("%ld map points, %d OpenMP threads\n", points, omp_get_max_threads());

    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("bench.map")).toStdString();
    if (!writeMap(path, points)) {
        std::cerr << "cannot write " << path << "\n";
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    const MapEmbeddingFile map = readMapEmbeddingFile(QString::fromStdString(path));
    std::printf("%-28s %8.3f s  values %zu\n", "read .map", secondsSince(start), map.values.size());

    // Two files; the map shows every row in random order, the selection every other row of each
    // file in another random order.
    const uint64_t rows[2] = {uint64_t(points) * 3 / 5,
                              uint64_t(points) - uint64_t(points) * 3 / 5};
    std::vector<PointRef> mapPoints;
    for (int16_t f = 0; f < 2; ++f)
        for (uint64_t r = 0; r < rows[f]; ++r)
            mapPoints.push_back({f, r});
    std::mt19937 random(5);
    std::shuffle(mapPoints.begin(), mapPoints.end(), random);
    std::vector<PointRef> selection;
    for (const PointRef& point : mapPoints)
        if (point.row % 2 == 0)
            selection.push_back(point);
    std::shuffle(selection.begin(), selection.end(), random);

    std::vector<FileRowBits> bits;
    std::vector<int16_t> flags;
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        start = std::chrono::steady_clock::now();
        clearFileRowBits(bits, {rows[0], rows[1]});
        setFileRowBits(bits, selection);
        selectionFlagsFromBits(bits, mapPoints, flags);
        best = std::min(best, secondsSince(start));
    }
    const long selected = long(std::count(flags.begin(), flags.end(), kSelectedPointFlag));
    std::printf("%-28s %8.3f s  selected %ld of %zu (best of 5)\n", "selection to map flags", best,
                selected, flags.size());
    std::fflush(stdout);

    if (python) {
        QProcess reference;
        reference.setProcessChannelMode(QProcess::ForwardedChannels);
        reference.start("/usr/bin/python3",
                        {QString::fromUtf8(VELTRANO_BENCH_DIR "/map_dock_reference.py"),
                         QString::fromStdString(path), QString::number(points)});
        if (!reference.waitForFinished(-1) || reference.exitCode() != 0)
            std::cerr << "the Python reference did not run\n";
    }
    return 0;
}
