#include "FuzzTargets.h"

#include "data/formats/hdf5/Hdf5FileCheck.h"
#include "data/formats/hdf5/WQM_CombinedHDF5Loader.h"
#include "data/manager/WQM_DataManager.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The read modes of the three reading paths (whole, chunks, one cell at a time), each without a
// transform and with one, which takes the other storing path.
constexpr uint32_t kModes[] = {0, 4, 11};
constexpr uint64_t kVariants = 6;

std::string damageKind(const Hdf5FileCheck::Result& check)
{
    if (check.reason.startsWith(QStringLiteral("it did not finish")))
        return "checker: time limit";
    if (check.reason.startsWith(QStringLiteral("it ran out of its memory")))
        return "checker: memory limit";
    if (check.reason.startsWith(QStringLiteral("it crashed")))
        return "checker: crash";
    if (check.report.contains("SEGV") || check.report.contains("BUS on"))
        return "checker: sanitizer, segmentation fault in the HDF5 library";
    if (check.report.contains("heap-buffer-overflow"))
        return "checker: sanitizer, heap over-read or over-write in the HDF5 library";
    if (check.report.contains("memcpy-param-overlap"))
        return "checker: sanitizer, overlapping copy in the HDF5 library";
    return "checker: sanitizer, other report";
}

// What the checker's verdict means for the harness; Passed goes on to the in-process load.
FuzzOutcome checkerOutcome(const Hdf5FileCheck::Result& check)
{
    switch (check.verdict) {
    case Hdf5FileCheck::Verdict::Unavailable:
        std::fprintf(stderr, "hdf5: the checker is not available: %s\n", qPrintable(check.reason));
        std::exit(2);
    case Hdf5FileCheck::Verdict::Refused:
        return {FuzzOutcome::Rejected, "refused by the reader"};
    case Hdf5FileCheck::Verdict::Canceled: // the harness installs no watcher that could cancel
        return {FuzzOutcome::Rejected, "check canceled"};
    case Hdf5FileCheck::Verdict::Damaged:
        if (reportBlamesProject(check.report))
            return {FuzzOutcome::Finding, "the checker's sanitizer blames the project's code: " +
                                              check.reason.toStdString()};
        // Time-outs are not kept: replaying one costs the whole time limit.
        return {FuzzOutcome::Rejected, damageKind(check),
                !check.reason.startsWith(QStringLiteral("it did not finish"))};
    case Hdf5FileCheck::Verdict::Passed:
        break;
    }
    return {FuzzOutcome::Accepted, ""};
}

FuzzOutcome runHdf5(const QByteArray& input, const QDir& workspace, uint64_t iteration)
{
    const QString path = writeInput(workspace, QStringLiteral("input.h5"), input);
    const uint32_t mode = kModes[iteration % 3];
    ValueTransform transform;
    if (iteration % kVariants >= 3)
        transform.type = ValueTransform::Log2PlusOne;

    const Hdf5FileCheck::Result check = Hdf5FileCheck::run(path, mode, transform, false);
    if (check.verdict != Hdf5FileCheck::Verdict::Passed)
        return checkerOutcome(check);

    // What the viewer does next: the same load in its own process.
    WQM_DataManager manager;
    const int code = manager.loadHdf5File(path, mode, transform, false, Hdf5FileTrust::Trusted);
    if (code == FcsVersion1NotSupported)
        return {FuzzOutcome::Finding, "the checker passed a file that then failed to load"};
    if (code != FcsNoError)
        return {FuzzOutcome::Rejected, "refused by the data manager"};
    return {FuzzOutcome::Accepted, ""};
}

// The damaged file loaded together with a sound one, in the gene modes and entry layouts of the
// multi-file loader.
struct CombinedOptions
{
    int32_t geneMode;
    bool singleDataset;
};
constexpr CombinedOptions kCombinedOptions[] = {{0, false}, {2, true}, {3, false}, {4, true}};

FuzzOutcome runCombined(const QByteArray& input, const QDir& workspace, uint64_t iteration,
                        const QString& partner)
{
    const QStringList paths = {writeInput(workspace, QStringLiteral("input.h5"), input), partner};
    const CombinedOptions& options = kCombinedOptions[iteration % 4];
    const Hdf5FileCheck::Result check =
        Hdf5FileCheck::runCombined(paths, options.geneMode, {}, options.singleDataset, 0);
    if (check.verdict == Hdf5FileCheck::Verdict::Refused)
        return {FuzzOutcome::Rejected, "refused by the reader"};
    if (check.verdict != Hdf5FileCheck::Verdict::Passed)
        return checkerOutcome(check);
    WQM_CombinedHDF5Loader loader;
    const int code = loader.read(paths, options.geneMode, {}, options.singleDataset, 0,
                                 WQM_DataManager().metaData);
    if (code != 0)
        return {FuzzOutcome::Finding, "the checker passed files that then failed to load"};
    return {FuzzOutcome::Accepted, ""};
}

} // namespace

std::vector<FuzzTarget> hdf5FuzzTargets(const FuzzSetup& setup)
{
    Hdf5FileCheck::setCheckerPath(setup.checkerPath);
    Hdf5FileCheck::setTimeLimit(setup.checkerTimeLimit);
    Hdf5FileCheck::setMemoryLimit(setup.checkerMemoryLimit);
    // Loaded beside every damaged file of the multi-file target.
    const QString partner = QDir(setup.seeds).filePath(QStringLiteral("hdf5/fixed-data.h5"));
    FuzzTarget combined = makeFuzzTarget(
        "hdf5-combined", false, ".h5", 4,
        [partner](const QByteArray& input, const QDir& workspace, uint64_t iteration) {
            return runCombined(input, workspace, iteration, partner);
        });
    combined.seeds = "hdf5";
    return {makeFuzzTarget("hdf5", false, ".h5", kVariants, runHdf5), combined};
}
