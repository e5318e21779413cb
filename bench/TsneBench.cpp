// Times a whole t-SNE run of the embedding engine on a real matrix, with the settings the t-SNE
// analysis uses for N points: kNN search, perplexity calibration, CPU gradient descent
// (exaggeration min(10 + N / 5000, 40), Barnes-Hut theta clamp((N - 1000) * 5e-5, 0, 0.5)).
//
//   veltrano_tsne_bench --input points.f32 --dims 50 [--points N] [--threads T]
//                       [--knn flann|annoy] [--iterations I] [--seed S] [--output embedding.csv]
//                       [--descent cpu|gpu-compute|gpu-raster] [--schedule analysis|rtsne]
//                       [--perplexity P]
//   veltrano_tsne_bench --input points.csv [...]     (one point per line, comma-separated)
// --iterations 0 stops after the probabilities. The GPU descents run through the t-SNE backend on
// its own offscreen OpenGL context (a display is needed: xvfb-run gives Mesa's llvmpipe).
#include "BenchCommandLine.h"
#include "engine/analyses/WQM_TsneAnalysis.h"
#include "engine/backend/OffscreenBuffer.h"
#include "engine/backend/TsneBackend.h"
#include "engine/cpu/TsneCpuGradientDescent.h"
#include "engine/knn/JointProbabilityGenerator.h"
#include "engine/tsne/SparseMatrix.h"
#include "engine/tsne/TsneEmbedding.h"
#include "engine/util/Timer.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>

#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Filled by parse; main takes the thread count, engine choices and schedule from it, and
// readMatrix the input path, dimensions and point limit.
struct Options
{
    std::string input;
    uint32_t dims = 0;
    uint32_t points = 0; // 0: all
    int threads = 0;     // 0: OpenMP's default
    // 1 selects Annoy and -1 FLANN; main passes the value on unchanged and uses the same test on 1
    // for the printed name.
    int32_t knnLibrary = -1;
    int iterations = 1000;
    int32_t seed = 1;
    std::string output;
    int32_t descent = TsneBackend::Cpu;
    // "analysis": the t-SNE analysis's settings; "rtsne": Rtsne's default schedule (momentum
    // 0.5 then 0.8 and exaggeration 12, both switched at iteration 250), to compare engines
    // rather than settings.
    std::string schedule = "analysis";
    float perplexity = 30.f; // lowered to N / 4 for small sets, as the analysis does
};

[[noreturn]] void usage(const char* why)
{
    benchcli::failUsage(why, "veltrano_tsne_bench --input FILE(.f32|.csv) [--dims D (for .f32)] "
                             "[--points N] [--threads T] [--knn flann|annoy] [--iterations I] "
                             "[--seed S] [--output embedding.csv] "
                             "[--descent cpu|gpu-compute|gpu-raster] [--schedule analysis|rtsne] "
                             "[--perplexity P]");
}

// Options with a fixed set of words are checked as they are read, the required --input after the
// loop. Each failure ends in usage, which does not return, so a returned Options has an input and
// known engine names.
Options parse(int argc, char** argv)
{
    Options o;
    benchcli::forEachOption(argc, argv, usage, [&](const std::string& arg, auto& value) {
        if (arg == "--input")
            o.input = value();
        else if (arg == "--dims")
            o.dims = uint32_t(std::stoul(value()));
        else if (arg == "--points")
            o.points = uint32_t(std::stoul(value()));
        else if (arg == "--threads")
            o.threads = std::stoi(value());
        else if (arg == "--iterations")
            o.iterations = std::stoi(value());
        else if (arg == "--perplexity")
            o.perplexity = std::stof(value());
        else if (arg == "--seed")
            o.seed = std::stoi(value());
        else if (arg == "--output")
            o.output = value();
        else if (arg == "--schedule") {
            // Checked here because main compares only with "rtsne": a misspelt name would
            // otherwise run the analysis schedule without a word.
            o.schedule = value();
            if (o.schedule != "analysis" && o.schedule != "rtsne")
                usage("--schedule takes analysis or rtsne");
        } else if (arg == "--descent") {
            const std::string descent = value();
            if (descent == "cpu")
                o.descent = TsneBackend::Cpu;
            else if (descent == "gpu-compute")
                o.descent = TsneBackend::GpuCompute;
            else if (descent == "gpu-raster")
                o.descent = TsneBackend::GpuRaster;
            else
                usage("--descent takes cpu, gpu-compute or gpu-raster");
        } else if (arg == "--knn") {
            const std::string lib = value();
            if (lib != "flann" && lib != "annoy")
                usage("--knn takes flann or annoy");
            o.knnLibrary = lib == "annoy" ? 1 : -1;
        } else
            usage(("unknown option " + arg).c_str());
    });
    if (o.input.empty())
        usage("no --input");
    return o;
}

// The length test comes first because the sizes are unsigned: for a text shorter than the suffix
// the subtraction would wrap round. The comparison is case-sensitive, so a file ending in .CSV is
// read as a raw matrix.
bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Returns the points row after row, n * dims floats, and sets dims and n from what was read. A CSV
// file supplies its own dimension count and ignores --dims; a raw file has no header, so it
// depends on --dims.
std::vector<float> readMatrix(const Options& o, uint32_t& dims, uint32_t& n)
{
    std::vector<float> data;
    if (endsWith(o.input, ".csv")) {
        std::ifstream in(o.input);
        if (!in)
            usage(("cannot open " + o.input).c_str());
        std::string line;
        dims = 0;
        n = 0;
        // Empty lines are skipped without counting as points, so --points 100 means 100 rows of
        // data.
        while (std::getline(in, line) && (o.points == 0 || n < o.points)) {
            if (line.empty())
                continue;
            std::stringstream fields(line);
            std::string field;
            uint32_t count = 0;
            while (std::getline(fields, field, ',')) {
                data.push_back(std::stof(field));
                ++count;
            }
            // The first row fixes the dimension count and later rows must match it, since the flat
            // array has no row boundaries: one missing field would shift every later point.
            if (dims == 0)
                dims = count;
            else if (count != dims)
                usage(("line " + std::to_string(n + 1) + " has a different field count").c_str());
            ++n;
        }
        return data;
    }
    if (o.dims == 0)
        usage("a raw .f32 matrix needs --dims");
    dims = o.dims;
    // Opened at the end so that tellg gives the file size; the read position therefore has to go
    // back to 0 before the data is read.
    std::ifstream in(o.input, std::ios::binary | std::ios::ate);
    if (!in)
        usage(("cannot open " + o.input).c_str());
    const uint64_t bytes = uint64_t(in.tellg());
    const uint64_t rowBytes = uint64_t(dims) * sizeof(float);
    // With --dims 50 a row takes 200 bytes: a file of 14,000,000 bytes holds 70,000 points, while
    // one of 14,000,100 is refused. This catches many wrong --dims values, though not one whose
    // row size happens to divide the file size.
    if (bytes % rowBytes != 0)
        usage("the file size is not a multiple of the row size");
    n = uint32_t(bytes / rowBytes);
    // --points can only lower the count; a value above the file's own is ignored. Because the
    // buffer is sized afterwards, only the rows that are kept are read.
    if (o.points != 0 && o.points < n)
        n = o.points;
    data.resize(size_t(n) * dims);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size() * sizeof(float)));
    if (!in)
        usage("short read");
    return data;
}

// KL(P || Q) of the joint probabilities S / sum(S) against the embedding's Student-t affinities,
// with the normalisation summed exactly over all pairs.
double klDivergence(const SparseMatrix& S, const TsneEmbedding& e)
{
    const int64_t n = e.pointCount;
    const uint32_t D = e.dimensions;
    const float* y = e.coordinates.data();
    // Sum of the Student-t kernel over all ordered pairs, the denominator of every q below. The
    // cost grows with the square of n, about 4.9 billion pairs for 70,000 points, so it is
    // computed once after the run and outside the reported times.
    double z = 0;
#pragma omp parallel for schedule(dynamic, 64) reduction(+ : z)
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) {
            if (i == j)
                continue;
            double squared = 0;
            for (uint32_t d = 0; d < D; ++d) {
                // Converting one operand makes the subtraction run in double, so nearby points do
                // not lose digits to float rounding.
                const double diff = double(y[i * D + d]) - y[j * D + d];
                squared += diff * diff;
            }
            z += 1.0 / (1.0 + squared);
        }
    // Dividing by the actual sum lets the matrix come in any scale; the caller need not normalise
    // it.
    double total = 0;
    for (const SparseRow& row : S.rows)
        for (const auto& entry : row.entries)
            total += entry.second;
    double kl = 0;
    for (int64_t i = 0; i < n; ++i)
        for (const auto& [j, s] : S.rows[size_t(i)].entries) {
            // A zero entry contributes nothing in the limit, but computing it would give 0 times
            // the logarithm of 0, a NaN that would spoil the whole sum. The diagonal is left out
            // as it is in z.
            if (s <= 0 || j == uint32_t(i))
                continue;
            double squared = 0;
            for (uint32_t d = 0; d < D; ++d) {
                const double diff = double(y[i * D + d]) - y[size_t(j) * D + d];
                squared += diff * diff;
            }
            // For example, s = 2 with total = 100 gives p = 0.02; a squared distance of 1 with z =
            // 50 gives q = 0.5 / 50 = 0.01; the pair then adds 0.02 * ln 2, about 0.0139.
            const double p = double(s) / total;
            const double q = 1.0 / (1.0 + squared) / z;
            kl += p * std::log(p / q);
        }
    return kl;
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    // Set before the kNN search so that every timed stage runs with the same thread count.
    if (o.threads > 0)
        omp_set_num_threads(o.threads);
    uint32_t dims = 0, n = 0;
    const std::vector<float> data = readMatrix(o, dims, n);
    std::printf("points %u, dimensions %u, threads %d, kNN %s\n", n, dims, omp_get_max_threads(),
                o.knnLibrary == 1 ? "Annoy" : "FLANN");

    JointProbabilityParameters parameters;
    parameters.knnLibrary = o.knnLibrary;
    // The quotient is an integer division: with the default of 30, 100 points get 25 and 50 points
    // get 12, while 120 or more keep 30. The limit moves with --perplexity: at 50, a set of 150
    // points gets 37.
    parameters.perplexity = n < 4 * o.perplexity ? float(n / 4) : o.perplexity;
    std::printf("perplexity %g\n", double(parameters.perplexity));
    JointProbabilityGenerator generator;
    SparseMatrix P;
    generator.computeJointProbabilities(data.data(), dims, n, P, parameters);
    std::printf("knn seconds %.3f (index %.3f, search %.3f)\n",
                generator.treeSeconds + generator.searchSeconds, generator.treeSeconds,
                generator.searchSeconds);
    std::printf("calibration seconds %.3f\n", generator.distributionSeconds);
    std::printf("probabilities seconds %.3f\n", generator.totalSeconds);
    // Leaving here also guarantees a positive iteration count below, where the descent time is
    // divided by it.
    if (o.iterations <= 0)
        return 0;

    // The analysis's own schedule with its default INI values (100 exaggeration iterations,
    // decay over 70).
    TsneParameters tsne = WQM_TsneAnalysis::descentParametersFor(n, 100, 70);
    tsne.seed = o.seed;
    // Overrides only these fields; the rest stay as the analysis sets them for n points. The CPU
    // descent also keeps the analysis's theta, which is set separately.
    if (o.schedule == "rtsne") {
        tsne.momentum = 0.5;
        tsne.finalMomentum = 0.8;
        tsne.momentumSwitchIteration = 250;
        tsne.exaggerationFactor = 12;
        tsne.exaggerationRemovalIteration = 250;
        tsne.exaggerationDecayIterations = 0;
    }
    TsneEmbedding embedding;
    TsneCpuGradientDescent descent;
    float initSeconds = 0, descentSeconds = 0;
    SparseMatrix gpuSymmetrized; // the GPU backend's copy outlives the backend
    // Points at the CPU descent's matrix by default and is redirected in the GPU branch, so that
    // the divergence is measured against the matrix of the engine that ran.
    const SparseMatrix* symmetrized = &descent.symmetrizedMatrix;
    if (o.descent == TsneBackend::Cpu) {
        {
            // The inner braces limit what each timer covers, so that set-up and iterations are
            // reported apart.
            ScopedTimer timer(initSeconds);
            descent.initialize(P, &embedding, tsne);
        }
        descent.theta = WQM_TsneAnalysis::barnesHutThetaFor(n);
        {
            ScopedTimer timer(descentSeconds);
            for (int i = 0; i < o.iterations; ++i)
                descent.iterate(1.0);
        }
        std::printf("schedule %s, exaggeration %.4f, theta %.4f, iterations %d\n",
                    o.schedule.c_str(), tsne.exaggerationFactor, double(descent.theta),
                    o.iterations);
    } else {
        // The default format has to be in place before the application and the backend's context
        // are created. Version 4.3 is the first OpenGL core version with compute shaders.
        QSurfaceFormat format;
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);
        format.setVersion(4, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        QSurfaceFormat::setDefaultFormat(format);
        // A count of 1 shows Qt only the program name, not the benchmark's options.
        // QGuiApplication keeps a reference to the count, so it must be a variable that outlives
        // the application.
        int appArgc = 1;
        QGuiApplication app(appArgc, argv);
        TsneBackend backend;
        backend.setType(o.descent);
        // The backend may end up with another type than the one requested. It is checked here and
        // again after initialize; otherwise the timings of one engine would be printed under
        // another's name.
        if (backend.type() != o.descent)
            return 1;
        // The format the context really has, which may differ from the one requested; the version
        // printed below comes from it.
        const QSurfaceFormat actual = backend.offscreenBuffer()->context()->format();
        {
            ScopedTimer timer(initSeconds);
            backend.initialize(P, &embedding, tsne);
        }
        if (backend.type() != o.descent)
            return 1;
        {
            ScopedTimer timer(descentSeconds);
            for (int i = 0; i < o.iterations; ++i)
                backend.iterate(1.0);
        }
        std::printf("exaggeration %.4f, %s on OpenGL %d.%d, iterations %d\n",
                    tsne.exaggerationFactor,
                    o.descent == TsneBackend::GpuCompute ? "compute shaders" : "rasterisation",
                    actual.majorVersion(), actual.minorVersion(), o.iterations);
        // Taken inside the block because the backend is destroyed at its end, before the
        // divergence is computed.
        gpuSymmetrized = backend.gpuGradientDescent().symmetrizedMatrix;
        symmetrized = &gpuSymmetrized;
    }
    std::printf("initialization seconds %.3f\n", initSeconds);
    std::printf("descent seconds %.3f (%.4f per iteration)\n", descentSeconds,
                descentSeconds / o.iterations);
    // Covers probabilities, initialisation and descent; reading the input, the divergence and the
    // output file are left out.
    std::printf("total seconds %.3f\n", generator.totalSeconds + initSeconds + descentSeconds);
    std::printf("KL divergence %.4f\n", klDivergence(*symmetrized, embedding));
    if (!o.output.empty()) {
        FILE* out = std::fopen(o.output.c_str(), "w");
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", o.output.c_str());
            return 1;
        }
        // Nine significant digits are enough to restore a float exactly. Each point takes two
        // consecutive coordinates, so point 3 is at indices 6 and 7.
        for (uint32_t i = 0; i < embedding.pointCount; ++i)
            std::fprintf(out, "%.9g,%.9g\n", double(embedding.coordinates[2 * size_t(i)]),
                         double(embedding.coordinates[2 * size_t(i) + 1]));
        std::fclose(out);
    }
    return 0;
}
