#pragma once
// The readers the harness fuzzes, one target each, grouped by concern: the HDF5 reader through
// its checker process, the CSV readers, the data manager's text readers and the engine's binary
// probability matrix.
#include "FuzzTarget.h"

#include <QString>

#include <cstdint>
#include <vector>

struct FuzzSetup
{
    QString seeds;                            // the seed folders' parent
    QString checkerPath;                      // veltrano-h5check
    int checkerTimeLimit = 5000;              // milliseconds; the seeds read in a fraction of that
    uint64_t checkerMemoryLimit = 1ull << 30; // bytes
};

// Every target, in a fixed order.
std::vector<FuzzTarget> fuzzTargets(const FuzzSetup& setup);

std::vector<FuzzTarget> hdf5FuzzTargets(const FuzzSetup& setup);
std::vector<FuzzTarget> csvFuzzTargets();
std::vector<FuzzTarget> managerFuzzTargets();
std::vector<FuzzTarget> engineFuzzTargets();
std::vector<FuzzTarget> panelFuzzTargets();

FuzzTarget makeFuzzTarget(const char* name, bool text, const char* extension, uint64_t variants,
                          decltype(FuzzTarget::run) run);

// Writes the input to a file of the workspace and returns its path.
QString writeInput(const QDir& workspace, const QString& name, const QByteArray& input);

// True when a sanitizer report points at the project's own code: the faulting frame, past the
// sanitizer's interceptors and the standard and Qt libraries, lies in the project; or the fault
// writes past a buffer the project allocated (a buffer too small for what it asked the library
// to fill).
bool reportBlamesProject(const QByteArray& report);
