#pragma once
// Reads an untrusted single-cell HDF5 file in a child process, the checker "veltrano-h5check",
// before the viewer reads it itself. The HDF5 library can crash, spin or grow without bound on a
// damaged file; in the child that costs the child, not the user's session. The checker runs the
// same reader with AddressSanitizer, whose allocator and memcpy interceptors stop it on the
// library's over-reads although the library itself is not instrumented, so a file that would load
// heap garbage is refused too. The caller limits its memory through the sanitizer's own options
// (an address-space limit does not work with the sanitizer) and its time by killing it.
#include "data/model/ValueTransform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// Whether a file is read by the checker before it is loaded: files the viewer ships (stand-ins)
// and downloads whose digest matched are trusted.
enum class Hdf5FileTrust { Check, Trusted };

class Hdf5FileCheck
{
public:
    // The checker's exit codes: the file reads cleanly; the reader refused it with a message.
    // Every other ending (a signal, the sanitizer's code, a time-out) means it is damaged.
    static constexpr int kPassed = 0;
    static constexpr int kRefused = 3;
    static constexpr int kUsage = 2;
    static constexpr int kSanitizerExit = 86;

    enum class Verdict {
        Passed,     // load it in-process
        Refused,    // the reader's own clean failure; its messages are in `output`
        Damaged,    // crashed, stopped by the sanitizer, out of memory or out of time
        Unavailable // the checker could not be started
    };

    struct Result
    {
        Verdict verdict = Verdict::Unavailable;
        QString reason;    // what ended the checker, for Damaged and Unavailable
        QByteArray output; // its standard output: the reader's messages
        QByteArray report; // its standard error: the sanitizer's report, if any
        double seconds = 0.0;
    };

    // Runs the checker on the file with the arguments the load will use and waits for it.
    static Result run(const QString& path, uint32_t readMode, ValueTransform transform,
                      bool countsPerMillion);
    // The same for files loaded together (WQM_CombinedHDF5Loader::read with these arguments,
    // starting from a fresh data manager's categories). The time limit is that of their sizes
    // together.
    static Result runCombined(const QStringList& paths, int32_t geneMode, ValueTransform transform,
                              bool singleDataset, int32_t datasetKind);

    // The checker's path: set explicitly (tests, tools), else "veltrano-h5check" beside the
    // application's executable.
    static void setCheckerPath(const QString& path);
    static QString checkerPath();

    // Limits; 0 restores the default. Time: 20 s plus 1 s per 10 MB of file. Memory: three
    // quarters of the machine's physical memory.
    static void setTimeLimit(int milliseconds);
    static int timeLimit(uint64_t fileBytes);
    static void setMemoryLimit(uint64_t bytes);
    static uint64_t memoryLimit();

    // The sanitizer options the checker runs with: the memory limit, no leak report, and the
    // sanitizer's exit code kept apart from the reader's.
    static QString sanitizerOptions(uint64_t memoryLimitBytes);

private:
    static Result runChecker(const QStringList& arguments, uint64_t fileBytes);
};
