// veltrano-h5check: reads one single-cell HDF5 file with the viewer's own reader, exactly as a load
// with the same arguments would, so that a file the HDF5 library cannot read safely fails here and
// not in the viewer; or, with --combined, several files as the multi-file loader reads them
// together. Always built with AddressSanitizer (see Hdf5FileCheck.h).
//   veltrano-h5check [--read-mode N] [--transform TYPE] [--cofactor C] [--cpm] [--] FILE
//   veltrano-h5check --combined GENE_MODE [--kind K] [--single-dataset] [--transform TYPE]
//                    [--cofactor C] -- FILE...
// Exit codes: 0 the file reads cleanly, 3 the reader refused it (its messages are on standard
// output), 2 bad arguments; the sanitizer's code, or a signal, when the file is damaged.
#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/formats/hdf5/WQM_CombinedHDF5Loader.h"
#include "data/formats/hdf5/WQM_HDF5Loader.h"
#include "data/manager/WQM_DataManager.h"
#include "data/model/WQM_FileEntry.h"
#include "data/model/WQM_FileHeader.h"

#include <QFile>
#include <QString>
#include <QStringList>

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
                 "[--cpm] [--] FILE\n"
                 "       veltrano-h5check --combined GENE_MODE [--kind K] [--single-dataset] "
                 "[--transform TYPE] [--cofactor C] -- FILE...\n";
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
    // The viewer tells a sanitizer runtime that never started from one that stopped the reader.
    std::cerr << Hdf5FileCheck::kStartedLine << std::endl;
    uint32_t readMode = 0;
    ValueTransform transform;
    bool countsPerMillion = false;
    bool combined = false, singleDataset = false;
    int32_t geneMode = 0, datasetKind = 0;
    QStringList paths;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool hasValue = i + 1 < argc;
        long long number = 0;
        if (std::strcmp(argument, "--") == 0) {
            for (int k = i + 1; k < argc; ++k)
                paths << QFile::decodeName(argv[k]);
            break;
        } else if (std::strcmp(argument, "--combined") == 0 && hasValue) {
            if (!parseInteger(argv[++i], 0, 16, number))
                return usage("the gene mode must be a small integer");
            combined = true;
            geneMode = int32_t(number);
        } else if (std::strcmp(argument, "--kind") == 0 && hasValue) {
            if (!parseInteger(argv[++i], 0, 16, number))
                return usage("the dataset kind must be a small integer");
            datasetKind = int32_t(number);
        } else if (std::strcmp(argument, "--single-dataset") == 0) {
            singleDataset = true;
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
        } else if (argument[0] != '-' && paths.isEmpty() && i + 1 == argc) {
            paths << QFile::decodeName(argument);
        } else {
            return usage("unknown argument");
        }
    }
    if (paths.isEmpty() || (!combined && paths.size() != 1))
        return usage(combined ? "no file given" : "exactly one file must be given");

    if (combined) {
        WQM_CombinedHDF5Loader loader;
        const int code = loader.read(paths, geneMode, transform, singleDataset, datasetKind,
                                     WQM_DataManager().metaData);
        std::cout << loader.errorMessage().toStdString() << std::endl;
        return code == 0 ? Hdf5FileCheck::kPassed : Hdf5FileCheck::kRefused;
    }

    const QString file = paths.front();
    WQM_FileHeader header;
    header.setFileName(file);
    WQM_FileEntry entry(file, &header);
    WQM_HDF5Loader loader;
    std::vector<MetaDataCategory> metaData;
    const int code = loader.load(entry, &header, readMode, transform, countsPerMillion, metaData);
    std::cout.flush();
    return code == 0 ? Hdf5FileCheck::kPassed : Hdf5FileCheck::kRefused;
}
