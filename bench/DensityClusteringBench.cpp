// Times a map's density chain (kernel density, gradient, mean-shift walk) and its density-based
// clustering on Gaussian blobs in a real OpenGL context, and writes the points with their true
// blob and their cluster for bench/density_meanshift_reference.py, which runs scikit-learn's
// MeanShift on the same points and compares.
//
//   veltrano_density_bench [--points N] [--blobs K] [--grid G] [--repeats R] [--seed S]
//                          [--output points.csv]
// Needs a display (xvfb-run gives Mesa's llvmpipe).
#include "BenchCommandLine.h"
#include "data/manager/WQM_DataManager.h"
#include "engine/gl/GLContextGuard.h"
#include "views/renderer/WQM_PointRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds a renderer on an offscreen surface, gives it blob points by setting its fields directly,
// and times its calls. The order is fixed: a current context, the renderer's fields, initialize,
// then density, gradient and mean shift, since each stage works on the result of the one before.
// Afterwards each point gets the cluster of its nearest grid texel, and the normalised points can
// be written out for the comparison script. GL resources are released while the context is still
// current.
const char* const synopsis = "veltrano_density_bench [--points N] [--blobs K] [--grid G] "
                             "[--repeats R] [--seed S] [--output points.csv]";

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    size_t points = 10000;
    int blobs = 5, repeats = 3;
    unsigned grid = 256, seed = 1;
    std::string output;
    // The handler takes value by copy, yet calling it still moves the parser on, because the
    // copied lambda holds the loop index by reference.
    benchcli::forEachOption(
        argc, argv, [](const char* why) { benchcli::failUsage(why, synopsis); },
        [&](const std::string& option, auto value) {
            if (option == "--points")
                points = std::stoul(value());
            else if (option == "--blobs")
                blobs = std::stoi(value());
            else if (option == "--grid")
                grid = unsigned(std::stoul(value()));
            else if (option == "--repeats")
                repeats = std::stoi(value());
            else if (option == "--seed")
                seed = unsigned(std::stoul(value()));
            else if (option == "--output")
                output = value();
            else
                benchcli::failUsage(("unknown option " + option).c_str(), synopsis);
        });
    // The grid needs two texels a side because points are scaled by grid - 1 below; with 1, all of
    // them would land on texel 0.
    if (points == 0 || blobs < 1 || grid < 2 || repeats < 1)
        benchcli::failUsage("counts must be positive", synopsis);

    QSurfaceFormat format;
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    // Set before the application object exists, so that contexts created later without a format of
    // their own get 4.3 core too.
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    QOpenGLContext context;
    context.setFormat(format);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    if (!context.create()) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    // Declared after the context and the surface, the guard is destroyed before them, and the
    // renderer created later goes before the guard.
    GLContextGuard guard(&context, &surface);
    if (!guard.isCurrent()) {
        std::fprintf(stderr, "the OpenGL context cannot be made current\n");
        return 1;
    }

    // Blobs of different spreads around centres on a circle.
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> positions(2 * points);
    std::vector<int> truth(points);
    for (size_t i = 0; i < points; ++i) {
        // Points are dealt to the blobs in turn, so blob sizes differ by at most one. With 5
        // blobs, point 7 belongs to blob 2, at 144 degrees with a spread of 0.08; the spreads run
        // 0.04, 0.06, 0.08 and then repeat.
        const int b = int(i % size_t(blobs));
        const double angle = 2.0 * M_PI * b / blobs;
        const float spread = 0.04f + 0.02f * float(b % 3);
        positions[2 * i] = float(std::cos(angle)) + spread * normal(rng);
        positions[2 * i + 1] = float(std::sin(angle)) + spread * normal(rng);
        truth[i] = b;
    }

    WQM_DataManager::instance();
    WQM_PointRenderer renderer("bench");
    renderer._msGridSize = grid;
    renderer._numPoints = int64_t(points);
    renderer._positions = positions;
    // Read column by column, as OpenGL does, this maps x to 2x - 1 and y to 2y - 1, so 0 to 1
    // fills the clip range -1 to 1.
    renderer._mvpMatrix = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1}};
    renderer._activeSamples = {1};
    renderer.resize(512, 512, 0);
    renderer.initialize();
    if (!renderer._programsReady) {
        std::fprintf(stderr, "the renderer's programs did not build\n");
        return 1;
    }

    // Both are sums over the repeats and are divided by the count when printed.
    double density = 0, walk = 0;
    for (int r = 0; r < repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        renderer.computeDensity();
        density += seconds(start);
        start = std::chrono::steady_clock::now();
        renderer.computeGradient();
        renderer.computeMeanShift();
        // The mean-shift call ends with the clustering; a read-back waits for the walk.
        walk += seconds(start);
    }
    // Clustering already ran inside computeMeanShift; it is run once more on the last walk's
    // result to get its share of the time. This figure comes from a single run, not an average.
    const auto clusterStart = std::chrono::steady_clock::now();
    renderer.clusterModes();
    const double clustering = seconds(clusterStart);

    std::vector<int> labels(points, -1);
    for (size_t i = 0; i < points; ++i) {
        const float px = renderer._normalizedPositions[2 * i];
        const float py = renderer._normalizedPositions[2 * i + 1];
        // Adding 0.5 before the cast rounds to the nearest texel. On a 256 grid, 0.25 gives 63.75
        // + 0.5 and so column 64, and 1.0 gives row 255. The index is then 64 + 256 * 255 = 65344,
        // as the texels are stored row by row.
        const int64_t column = int64_t(double(float(grid - 1) * px) + 0.5);
        const int64_t row = int64_t(double(float(grid - 1) * py) + 0.5);
        labels[i] = renderer._texelModes[size_t(column + int64_t(grid) * row)];
    }
    std::printf("points %zu, blobs %d, grid %u: density %.1f ms, gradient + walk + clustering "
                "%.1f ms (clustering alone %.1f ms), %zu clusters\n",
                points, blobs, grid, 1000.0 * density / repeats, 1000.0 * walk / repeats,
                1000.0 * clustering, renderer._clusterCentres.size() / 2);
    // The normalised positions are written, not the generated ones, because the labels were looked
    // up with them.
    if (!output.empty()) {
        std::ofstream out(output);
        out << "x,y,truth,cluster\n";
        for (size_t i = 0; i < points; ++i)
            out << renderer._normalizedPositions[2 * i] << ','
                << renderer._normalizedPositions[2 * i + 1] << ',' << truth[i] << ',' << labels[i]
                << '\n';
    }
    // Must come while the guard still keeps the context current, since GL objects can only be
    // deleted in a current context.
    renderer.releaseGL();
    delete WQM_DataManager::instance();
    return 0;
}
