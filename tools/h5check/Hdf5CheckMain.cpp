// veltrano-h5check: reads one single-cell HDF5 file with the viewer's own reader, exactly as a load
// with the same arguments would, so that a file the HDF5 library cannot read safely fails here and
// not in the viewer. Always built with AddressSanitizer (see Hdf5FileCheck.h).
//   veltrano-h5check [--read-mode N] [--transform TYPE] [--cofactor C] [--cpm] [--] FILE
// Exit codes: 0 the file reads cleanly, 3 the reader refused it (its messages are on standard
// output), 2 bad arguments; the sanitizer's code, or a signal, when the file is damaged.
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/formats/hdf5/WQM_HDF5Loader.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

// Defaults for a checker started by hand; the viewer passes its limits in ASAN_OPTIONS, which
// take precedence.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:allocator_may_return_null=1:exitcode=86:handle_abort=1";
}

namespace {

int usage(const char* problem)
{
    std::cerr << "veltrano-h5check: " << problem << "\n"
              << "usage: veltrano-h5check [--read-mode N] [--transform TYPE] [--cofactor C] "
                 "[--cpm] [--] FILE\n";
    return Hdf5FileCheck::kUsage;
}

bool parseInteger(const char* text, long long minimum, long long maximum, long long& value)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= minimum && value <= maximum;
}

} // namespace

int main(int argc, char** argv)
{
    uint32_t readMode = 0;
    ValueTransform transform;
    bool countsPerMillion = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool hasValue = i + 1 < argc;
        long long number = 0;
        if (std::strcmp(argument, "--") == 0) {
            if (i + 2 != argc)
                return usage("exactly one file must follow --");
            path = argv[i + 1];
            break;
        } else if (std::strcmp(argument, "--read-mode") == 0 && hasValue) {
            if (!parseInteger(argv[++i], 0, std::numeric_limits<uint32_t>::max(), number))
                return usage("the read mode must be an unsigned integer");
            readMode = uint32_t(number);
        } else if (std::strcmp(argument, "--transform") == 0 && hasValue) {
            if (!parseInteger(argv[++i], std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max(), number))
                return usage("the transform must be an integer");
            transform.type = int32_t(number);
        } else if (std::strcmp(argument, "--cofactor") == 0 && hasValue) {
            char* end = nullptr;
            transform.cofactor = std::strtod(argv[++i], &end);
            if (*end != '\0')
                return usage("the cofactor must be a number");
        } else if (std::strcmp(argument, "--cpm") == 0) {
            countsPerMillion = true;
        } else if (argument[0] != '-' && !path && i + 1 == argc) {
            path = argument;
        } else {
            return usage("unknown argument");
        }
    }
    if (!path)
        return usage("no file given");

    const QString file = QFile::decodeName(path);
    WQM_FileHeader header;
    header.setFileName(file);
    WQM_FileEntry entry(file, &header);
    WQM_HDF5Loader loader;
    std::vector<MetaDataCategory> metaData;
    const int code = loader.load(entry, &header, readMode, transform, countsPerMillion, metaData);
    std::cout.flush();
    return code == 0 ? Hdf5FileCheck::kPassed : Hdf5FileCheck::kRefused;
}
