#pragma once
// Reads an untrusted single-cell HDF5 file in a child process, the checker "veltrano-h5check",
// before the viewer reads it itself. The HDF5 library can crash, spin or grow without bound on a
// damaged file; in the child that costs the child, not the user's session. The checker runs the
// same reader with AddressSanitizer, whose allocator and memcpy interceptors stop it on the
// library's over-reads although the library itself is not instrumented, so a file that would load
// heap garbage is refused too. The caller limits its memory through the sanitizer's own options
// (an address-space limit does not work with the sanitizer) and its time by killing it.
//
// The checker runs in an environment of its own: a library the user preloads into the viewer (a
// line-buffering shim, a profiler) or the viewer's own sanitizer options would stop the sanitizer
// runtime from starting, and a checker that cannot run says nothing about the file.
#include "data/model/ValueTransform.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>

// Whether a file is read by the checker before it is loaded: a file that has just passed the check,
// and a built-in dataset whose digest matches the catalogue the build wrote beside the program,
// are trusted.
enum class Hdf5FileTrust { Check, Trusted };

// What the user sees while the checker runs, installed by the widget library; without one the
// caller simply waits. begin() starts a check, keepWaiting() is called about every 50 ms while the
// checker runs (it processes events, so the window stays responsive) and returns false when the
// user cancels the check, end() follows the check however it ended.
class Hdf5CheckWatcher
{
public:
    virtual ~Hdf5CheckWatcher() = default;
    virtual void begin(const QString& fileName) = 0;
    virtual bool keepWaiting() = 0;
    virtual void end() = 0;
};

class Hdf5FileCheck
{
public:
    // The checker's exit codes: the file reads cleanly; the reader refused it with a message; bad
    // arguments; the sanitizer stopped it. A signal or a time-out also judges the file damaged.
    // Any other code is none the checker gives: something else ended it.
    static constexpr int kPassed = 0;
    static constexpr int kRefused = 3;
    static constexpr int kUsage = 2;
    static constexpr int kSanitizerExit = 86;
    // The checker's first line on standard error, once its sanitizer runtime has started: a
    // sanitizer exit before it means the runtime never started, which says nothing of the file.
    static constexpr const char* kStartedLine = "veltrano-h5check: started";

    enum class Verdict {
        Passed,      // load it in-process
        Refused,     // the reader's own clean failure; its messages are in `output`
        Damaged,     // crashed, stopped by the sanitizer, out of memory or out of time
        Unavailable, // no judgement: the checker is missing, could not start or ended oddly
        Canceled     // the user stopped the check: the file is refused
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

    // Limits; 0 restores the default. Time: 20 s plus 1 s per 10 MB of file. Memory: what fits
    // beside the viewer, half the memory the system has available at the time of the check, at
    // most a quarter of the physical memory and at least 512 MB.
    static void setTimeLimit(int milliseconds);
    static int timeLimit(uint64_t fileBytes);
    static void setMemoryLimit(uint64_t bytes);
    static uint64_t memoryLimit();
    static uint64_t memoryLimitFor(uint64_t physicalBytes, uint64_t availableBytes);

    // The watcher every check reports to (null: none) and the one it replaces.
    static Hdf5CheckWatcher* setWatcher(Hdf5CheckWatcher* watcher);

    // The sanitizer options the checker runs with: the memory limit, no leak report, and the
    // sanitizer's exit code kept apart from the reader's.
    static QString sanitizerOptions(uint64_t memoryLimitBytes);
    // The checker's environment: what a program needs to find its libraries, files and locale,
    // taken from `parent`, and the sanitizer options; nothing else of the parent's.
    static QProcessEnvironment checkerEnvironment(const QProcessEnvironment& parent,
                                                  uint64_t memoryLimitBytes);
    // What the user is told of a single file that was damaged or whose check was canceled.
    static QString problemText(const Result& result, const QString& path);
    // The reader's own reason in the checker's output: its first "Error Reading File" line, else
    // its last line with text.
    static QString readerReason(const QByteArray& output);

private:
    static Result runChecker(const QStringList& arguments, uint64_t fileBytes,
                             const QString& fileName);
};
