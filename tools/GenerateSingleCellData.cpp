// veltrano-gen-scdata: writes a synthetic single-cell HDF5 data set from command-line options.
#include "SingleCellGenerator.h"
#include "SingleCellOptions.h"

#include <H5Cpp.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

// Returns 0 after writing or showing the help, 2 for unusable arguments and 1 when generating or
// writing fails.
int main(int argc, char** argv)
{
    const std::string program = argc > 0 ? argv[0] : "veltrano-gen-scdata";
    // Skips the program name; with argc 0 the range is empty.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const scgen::ParsedArguments parsed = scgen::parseArguments(arguments);
    // Tested before the error, so a request for help wins when both are set.
    if (parsed.helpRequested) {
        std::cout << scgen::usageText(program);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::cerr << program << ": " << parsed.error << "\n\n" << scgen::usageText(program);
        return 2;
    }

    // Failures are reported once, below, instead of as HDF5's error stack.
    H5::Exception::dontPrint();
    // The measured time includes building the model, which writeSingleCellFile does from the
    // options.
    const auto start = std::chrono::steady_clock::now();
    try {
        const scgen::GenerationSummary summary = scgen::writeSingleCellFile(parsed.options);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("wrote %s: %u cells x %u genes, %llu stored values (%.2f%% density) in "
                    "%.2f s\n",
                    parsed.options.outputPath.c_str(), summary.cells, summary.genes,
                    static_cast<unsigned long long>(summary.storedValues),
                    100.0 * summary.density(), elapsed.count());
    } catch (const std::exception& e) {
        // HDF5 errors during writing arrive here too: writeSingleCellFile turns them into
        // std::runtime_error, because H5::Exception does not derive from std::exception.
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
