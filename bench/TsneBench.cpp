// Times the embedding engine on a real matrix: the kNN search and the perplexity calibration
// with the defaults the t-SNE analysis uses.
//
//   veltrano_tsne_bench --input points.f32 --dims 50 [--points N] [--threads T] [--knn flann|annoy]
//   veltrano_tsne_bench --input points.csv [...]     (one point per line, comma-separated)
#include "JointProbabilityGenerator.h"
#include "SparseMatrix.h"

#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options
{
    std::string input;
    uint32_t dims = 0;
    uint32_t points = 0; // 0: all
    int threads = 0;     // 0: OpenMP's default
    int32_t knnLibrary = -1;
};

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr,
                 "%s\nusage: veltrano_tsne_bench --input FILE(.f32|.csv) [--dims D (for .f32)] "
                 "[--points N] [--threads T] [--knn flann|annoy]\n",
                 why);
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(("missing value for " + arg).c_str());
            return argv[++i];
        };
        if (arg == "--input")
            o.input = value();
        else if (arg == "--dims")
            o.dims = uint32_t(std::stoul(value()));
        else if (arg == "--points")
            o.points = uint32_t(std::stoul(value()));
        else if (arg == "--threads")
            o.threads = std::stoi(value());
        else if (arg == "--knn") {
            const std::string lib = value();
            if (lib != "flann" && lib != "annoy")
                usage("--knn takes flann or annoy");
            o.knnLibrary = lib == "annoy" ? 1 : -1;
        } else
            usage(("unknown option " + arg).c_str());
    }
    if (o.input.empty())
        usage("no --input");
    return o;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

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
    std::ifstream in(o.input, std::ios::binary | std::ios::ate);
    if (!in)
        usage(("cannot open " + o.input).c_str());
    const uint64_t bytes = uint64_t(in.tellg());
    const uint64_t rowBytes = uint64_t(dims) * sizeof(float);
    if (bytes % rowBytes != 0)
        usage("the file size is not a multiple of the row size");
    n = uint32_t(bytes / rowBytes);
    if (o.points != 0 && o.points < n)
        n = o.points;
    data.resize(size_t(n) * dims);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size() * sizeof(float)));
    if (!in)
        usage("short read");
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    if (o.threads > 0)
        omp_set_num_threads(o.threads);
    uint32_t dims = 0, n = 0;
    const std::vector<float> data = readMatrix(o, dims, n);
    std::printf("points %u, dimensions %u, threads %d, kNN %s\n", n, dims, omp_get_max_threads(),
                o.knnLibrary == 1 ? "Annoy" : "FLANN");

    JointProbabilityParameters parameters;
    parameters.knnLibrary = o.knnLibrary;
    JointProbabilityGenerator generator;
    SparseMatrix P;
    generator.computeJointProbabilities(data.data(), dims, n, P, parameters);
    std::printf("knn seconds %.3f (index %.3f, search %.3f)\n",
                generator.treeSeconds + generator.searchSeconds, generator.treeSeconds,
                generator.searchSeconds);
    std::printf("calibration seconds %.3f\n", generator.distributionSeconds);
    std::printf("probabilities seconds %.3f\n", generator.totalSeconds);
    return 0;
}
