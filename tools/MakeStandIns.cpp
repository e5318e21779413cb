// veltrano-make-standins: writes synthetic stand-ins of the viewer's built-in datasets (see
// StandInDatasets.h). The build runs it into the viewer's folder.
#include "StandInDatasets.h"

#include <H5Cpp.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <omp.h>

namespace {

// Prints to standard output even after a bad argument; only the error line itself goes to standard
// error.
void usage(const char* program)
{
    std::cout
        << "Usage: " << program
        << " --app-dir DIR --resource-dir DIR [options]\n"
           "Writes the stand-in datasets: the HDF5 files into the application folder, the\n"
           "presets and maps of the single-species datasets into the resource folder (with\n"
           "the resource list standins.qrc).\n\n"
           "  --catalogue PATH      also write the dataset catalogue there\n"
           "  --catalogue-base URL  prefix of the catalogue's locations (http://127.0.0.1:8000/)\n"
           "  --scale F             multiply every cell count by F (1)\n"
           "  --iterations N        t-SNE iterations per map (350)\n"
           "  --threads N           OpenMP threads, 0 for all (0)\n"
           "  --only KEY[,KEY...]   write only these datasets\n"
           "  -h, --help            show this text\n";
}

} // namespace

// Reads the options first and writes afterwards, with a separate try block for each, so that a bad
// command line returns 2 together with the usage text and a failed run returns 1 with the message
// alone.
int main(int argc, char** argv)
{
    const char* program = argc > 0 ? argv[0] : "veltrano-make-standins";
    standins::StandInOptions options;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Help ends the program as soon as it is reached. Options before it have been handled
            // by then, so "--scale x -h" still fails on the x.
            if (arg == "-h" || arg == "--help") {
                usage(program);
                return 0;
            }
            // Everything except help takes a value, so this comes before the name is examined. An
            // unknown option in last place is therefore reported as needing a value.
            if (i + 1 >= argc)
                throw std::invalid_argument("option " + arg + " needs a value");
            // Advances i past the value, which is taken as it is even if it starts with a dash.
            // The number conversions below throw std::invalid_argument or std::out_of_range for
            // unusable text, and the handler after the loop reports either as a usage error.
            const std::string value = argv[++i];
            if (arg == "--app-dir")
                options.applicationDirectory = value;
            else if (arg == "--resource-dir")
                options.resourceDirectory = value;
            else if (arg == "--catalogue")
                options.cataloguePath = value;
            else if (arg == "--catalogue-base")
                options.catalogueBaseUrl = value;
            else if (arg == "--scale")
                options.scale = std::stod(value);
            else if (arg == "--iterations")
                options.iterations = std::stoi(value);
            else if (arg == "--threads") {
                const int threads = std::stoi(value);
                // Zero or a negative number leaves OpenMP's own default in place.
                if (threads > 0)
                    omp_set_num_threads(threads);
            } else if (arg == "--only") {
                // Splits at commas and drops empty parts: "a,,b" adds a and b. A repeated --only
                // adds to the earlier keys.
                std::stringstream keys(value);
                std::string key;
                while (std::getline(keys, key, ','))
                    if (!key.empty())
                        options.only.push_back(key);
            } else
                throw std::invalid_argument("unknown option " + arg);
        }
        // Checked after the loop, so the options may come in any order.
        if (options.applicationDirectory.empty() || options.resourceDirectory.empty())
            throw std::invalid_argument("--app-dir and --resource-dir are needed");
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "\n\n";
        usage(program);
        return 2;
    }

    // Keeps HDF5 from printing its error stack; the handler below prints one line instead.
    H5::Exception::dontPrint();
    try {
        // The list is complete before the loop starts, so nothing is printed if writeStandIns
        // throws.
        for (const standins::WrittenFile& file : standins::writeStandIns(options))
            std::cout << file.fileName << "  " << file.md5 << "\n";
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
