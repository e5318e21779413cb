/*
 * Has a separate checker program read HDF5 files before they are loaded, under a time and a memory
 * limit, so that a crash or endless allocation strikes that process and not the caller. run and
 * runCombined turn their parameters into arguments for runChecker, which starts the process, waits
 * for it and turns its exit code and standard error into a verdict and a reason. The checker path,
 * the limits and the watcher sit in one process-wide object without a lock, read when a check
 * runs. The child's environment carries the memory limit and the exit code that marks a sanitizer
 * stop.
 */
#include "data/formats/hdf5/Hdf5FileCheck.h"

#include "data/util/SystemMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

#ifdef Q_OS_WIN
const char kCheckerName[] = "veltrano-h5check.exe";
#else
const char kCheckerName[] = "veltrano-h5check";
#endif

// An empty path or a limit of 0 means that nothing was set, and the getters work out a default.
// The watcher is borrowed: nothing here deletes it, so it must outlive the checks that use it.
struct Settings
{
    QString checkerPath;
    int timeLimit = 0;
    uint64_t memoryLimit = 0;
    Hdf5CheckWatcher* watcher = nullptr;
};

// Length of one wait when a watcher is set. Between waits the time limit and the watcher are
// asked, so a smaller value reacts sooner and wakes more often.
constexpr int kPollMilliseconds = 50;

Settings& settings()
{
    static Settings s;
    return s;
}

// Qt knows the program's directory only once an application object exists. Without one, the Linux
// link to the running executable is resolved and its last part dropped: /opt/app/viewer gives
// /opt/app.
QString executableDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

// The allocator's refusals and the resident-memory watchdog: each means the file asked for more
// memory than the checker may have.
const char* const kOutOfMemoryMarkers[] = {"hard rss limit exhausted", "out of memory",
                                           "allocation-size-too-big", "requested allocation size"};

// The match is case-sensitive and covers the whole of standard error, so one marker anywhere is
// enough.
bool ranOutOfMemory(const QByteArray& report)
{
    return std::any_of(std::begin(kOutOfMemoryMarkers), std::end(kOutOfMemoryMarkers),
                       [&report](const char* marker) { return report.contains(marker); });
}

// The sanitizer's one-line summary of its report, or its first error line.
QString reportSummary(const QByteArray& report)
{
    // All lines are searched for the summary before an error line is accepted, because the summary
    // comes after the errors in a report. mid(9) drops the 9 characters of "SUMMARY: ".
    const QList<QByteArray> lines = report.split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith("SUMMARY: "))
            return QString::fromUtf8(line.mid(9)).trimmed();
    for (const QByteArray& line : lines)
        if (line.contains("ERROR: ") || line.contains("runtime error: "))
            return QString::fromUtf8(line).trimmed();
    return QString();
}

// Memory is tested first: a report on a refused allocation can have a summary line too, and would
// then be worded as an ordinary sanitizer stop.
QString damageReason(const QByteArray& report, int exitCode)
{
    if (ranOutOfMemory(report))
        return QStringLiteral("it ran out of its memory limit of %1 MB")
            .arg(Hdf5FileCheck::memoryLimit() >> 20);
    const QString summary = reportSummary(report);
    if (!summary.isEmpty())
        return QStringLiteral("the sanitizer stopped it (%1)").arg(summary);
    return QStringLiteral("it ended with exit code %1").arg(exitCode);
}

} // namespace

void Hdf5FileCheck::setCheckerPath(const QString& path)
{
    settings().checkerPath = path;
}

QString Hdf5FileCheck::checkerPath()
{
    if (!settings().checkerPath.isEmpty())
        return settings().checkerPath;
    return QDir(executableDirectory()).filePath(QString::fromLatin1(kCheckerName));
}

void Hdf5FileCheck::setTimeLimit(int milliseconds)
{
    // A negative value becomes 0, which timeLimit takes as no fixed limit.
    settings().timeLimit = std::max(milliseconds, 0);
}

// A fixed limit wins whatever the file size. Otherwise there are 20 s plus 1 ms for each 10,000
// bytes: 1,000,000,000 bytes give 20000 + 100000 ms, two minutes.
int Hdf5FileCheck::timeLimit(uint64_t fileBytes)
{
    if (settings().timeLimit > 0)
        return settings().timeLimit;
    // A damaged file spins for minutes; a sound one is read at well over 10 MB a second, the
    // sanitizer's allocator included.
    const uint64_t milliseconds = 20000 + fileBytes / 10000;
    // The sum is 64 bits wide while QProcess takes its timeouts as int, so a huge size is capped
    // instead of wrapping to a negative wait.
    return int(std::min<uint64_t>(milliseconds, std::numeric_limits<int>::max()));
}

void Hdf5FileCheck::setMemoryLimit(uint64_t bytes)
{
    settings().memoryLimit = bytes;
}

// A limit set by hand is returned as it is, without the 512 MB floor that memoryLimitFor applies.
uint64_t Hdf5FileCheck::memoryLimit()
{
    if (settings().memoryLimit > 0)
        return settings().memoryLimit;
    return memoryLimitFor(physicalMemoryBytes(), availableMemoryBytes());
}

// Zero means unknown for both arguments: 4 GB stand in for a quarter of the physical memory, and
// the cap by available memory is skipped. With 16 GB physical and 6 GB available the limit is
// min(4, 3) = 3 GB; with 600 MB available, 300 MB are raised to the floor of 512 MB.
uint64_t Hdf5FileCheck::memoryLimitFor(uint64_t physicalBytes, uint64_t availableBytes)
{
    // A damaged file makes the library allocate without end: the checker stops long before the
    // viewer and the rest of the session would have to give way to it.
    const uint64_t floor = uint64_t(512) << 20;
    uint64_t limit = physicalBytes > 0 ? physicalBytes / 4 : uint64_t(4) << 30;
    if (availableBytes > 0)
        limit = std::min(limit, availableBytes / 2);
    return std::max(limit, floor);
}

// Returns the watcher it replaces, so that a caller can put it back afterwards.
Hdf5CheckWatcher* Hdf5FileCheck::setWatcher(Hdf5CheckWatcher* watcher)
{
    Hdf5CheckWatcher* previous = settings().watcher;
    settings().watcher = watcher;
    return previous;
}

// abort_on_error=0 and handle_abort=1 make errors and abort() end in the given exit code instead
// of a signal, which runChecker would report as a plain crash. allocator_may_return_null=1 lets an
// oversized request fail like an ordinary malloc. The size is at least 1 MB because the sanitizer
// reads 0 as no limit. One arg() call fills both places marked %2.
QString Hdf5FileCheck::sanitizerOptions(uint64_t memoryLimitBytes)
{
    const qulonglong megabytes = std::max<qulonglong>(memoryLimitBytes >> 20, 1);
    return QStringLiteral("detect_leaks=0:abort_on_error=0:exitcode=%1:allocator_may_return_null=1:"
                          "max_allocation_size_mb=%2:hard_rss_limit_mb=%2:handle_abort=1")
        .arg(kSanitizerExit)
        .arg(megabytes);
}

namespace {

// 17 significant digits let a double survive the way through text unchanged.
QStringList transformArguments(const ValueTransform& transform)
{
    return {QStringLiteral("--transform"), QString::number(transform.type),
            QStringLiteral("--cofactor"), QString::number(transform.cofactor, 'g', 17)};
}

// A file that does not exist has size 0, so it adds nothing to the time limit. The clamp comes
// before the cast, where a negative size would turn into a huge one.
uint64_t fileBytes(const QString& path)
{
    return uint64_t(std::max<qint64>(QFileInfo(path).size(), 0));
}

} // namespace

// The arguments go to the process as a list and not through a shell, so blanks in a path need no
// quoting. By convention "--" ends the options, which keeps a path that starts with a dash from
// being taken for one.
Hdf5FileCheck::Result Hdf5FileCheck::run(const QString& path, uint32_t readMode,
                                         ValueTransform transform, bool countsPerMillion)
{
    QStringList arguments = {QStringLiteral("--read-mode"), QString::number(readMode)};
    arguments << transformArguments(transform);
    if (countsPerMillion)
        arguments << QStringLiteral("--cpm");
    arguments << QStringLiteral("--") << path;
    return runChecker(arguments, fileBytes(path), QFileInfo(path).fileName());
}

// One process checks the whole set, so there is one verdict for all files. The sizes are summed
// for the time limit: two files of 100,000,000 bytes get 20000 + 20000 ms, 40 s.
Hdf5FileCheck::Result Hdf5FileCheck::runCombined(const QStringList& paths, int32_t geneMode,
                                                 ValueTransform transform, bool singleDataset,
                                                 int32_t datasetKind)
{
    QStringList arguments = {QStringLiteral("--combined"), QString::number(geneMode),
                             QStringLiteral("--kind"), QString::number(datasetKind)};
    arguments << transformArguments(transform);
    if (singleDataset)
        arguments << QStringLiteral("--single-dataset");
    arguments << QStringLiteral("--") << paths;
    uint64_t bytes = 0;
    QStringList names;
    for (const QString& path : paths) {
        bytes += fileBytes(path);
        names << QFileInfo(path).fileName();
    }
    return runChecker(arguments, bytes, names.join(QStringLiteral(", ")));
}

QProcessEnvironment Hdf5FileCheck::checkerEnvironment(const QProcessEnvironment& parent,
                                                      uint64_t memoryLimitBytes)
{
    // Libraries, files, locale and time zone; HDF5_* for the library's own switches (file
    // locking on network file systems, plug-in paths). Preloads, audit libraries and sanitizer
    // options of the parent are never passed on.
    static const char* const kNames[] = {
        "PATH",     "HOME", "TMPDIR",          "TMP",        "TEMP",  "LANG",
        "LANGUAGE", "TZ",   "LD_LIBRARY_PATH", "SystemRoot", "WINDIR"};
    // Starts empty, not as a copy of the parent's, so a variable reaches the checker only if it is
    // named or matched by prefix below.
    QProcessEnvironment environment;
    for (const char* name : kNames) {
        const QString key = QString::fromLatin1(name);
        if (parent.contains(key))
            environment.insert(key, parent.value(key));
    }
    // OMP_* and GOMP_* keep the thread count the user chose for the program.
    for (const QString& key : parent.keys())
        if (key.startsWith(QLatin1String("LC_")) || key.startsWith(QLatin1String("HDF5_")) ||
            key.startsWith(QLatin1String("OMP_")) || key.startsWith(QLatin1String("GOMP_")))
            environment.insert(key, parent.value(key));
    // The checker runs beside the viewer: on a busy machine, threads that spin while they wait
    // for each other would slow it past its time limit.
    if (!environment.contains(QStringLiteral("OMP_WAIT_POLICY")))
        environment.insert(QStringLiteral("OMP_WAIT_POLICY"), QStringLiteral("PASSIVE"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizerOptions(memoryLimitBytes));
    // Without halt_on_error=1 the undefined-behavior sanitizer would print its finding and let the
    // run go on. Both sanitizers share one exit code, so runChecker needs a single test for them.
    environment.insert(
        QStringLiteral("UBSAN_OPTIONS"),
        QStringLiteral("print_stacktrace=1:halt_on_error=1:exitcode=%1").arg(kSanitizerExit));
    return environment;
}

// Every verdict except Canceled gets the wording for a damaged file, so callers must sort out the
// other verdicts first.
QString Hdf5FileCheck::problemText(const Result& result, const QString& path)
{
    const QString file = QDir::toNativeSeparators(path);
    if (result.verdict == Verdict::Canceled)
        return QStringLiteral("The check of %1 was canceled; the file was not loaded.").arg(file);
    // Both values go into one arg() call, so a "%2" inside a file name is not taken for a
    // placeholder.
    return QStringLiteral("The file %1 is damaged and cannot be loaded: %2.")
        .arg(file, result.reason);
}

// The first line that starts with the reader's error prefix wins; failing that, the last line that
// is not blank. Blank output gives a null string.
QString Hdf5FileCheck::readerReason(const QByteArray& output)
{
    QString last;
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("Error Reading File")))
            return line;
        if (!line.isEmpty())
            last = line;
    }
    return last;
}

namespace {

// A sanitizer exit is a judgement of the file only once the runtime was running the reader, or
// when the sanitizer reported what it found.
bool sanitizerJudged(const QByteArray& report)
{
    return report.contains(Hdf5FileCheck::kStartedLine) || report.contains("SUMMARY: ") ||
           ranOutOfMemory(report);
}

QString firstReportLine(const QByteArray& report)
{
    for (const QByteArray& line : report.split('\n'))
        if (!line.trimmed().isEmpty())
            return QString::fromUtf8(line).trimmed();
    return QStringLiteral("no message");
}

} // namespace

// Blocks until the checker has ended, was killed or failed to start. Where the checker and not the
// file is at fault, only `reason` is set and the verdict stays as a new Result has it.
Hdf5FileCheck::Result Hdf5FileCheck::runChecker(const QStringList& arguments, uint64_t fileBytes,
                                                const QString& fileName)
{
    Result result;
    const QString checker = checkerPath();
    // Also false when there is no such file, so a missing checker ends here, before a process is
    // started.
    if (!QFileInfo(checker).isExecutable()) {
        result.reason = QStringLiteral("%1 is missing").arg(checker);
        return result;
    }

    QProcess process;
    process.setProcessEnvironment(
        checkerEnvironment(QProcessEnvironment::systemEnvironment(), memoryLimit()));

    QElapsedTimer clock;
    // Started before the process, so with a watcher the time to start up counts toward the limit.
    clock.start();
    process.start(checker, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        result.reason =
            QStringLiteral("%1 could not be started: %2").arg(checker, process.errorString());
        return result;
    }
    const int limit = timeLimit(fileBytes);
    bool finished = false, canceled = false;
    if (Hdf5CheckWatcher* watcher = settings().watcher) {
        watcher->begin(fileName);
        // Calls end() on every way out of the block, so each begin() is matched, and before the
        // verdict is worked out.
        const auto ended = qScopeGuard([watcher] { watcher->end(); });
        // waitForFinished also returns false for a process that is no longer running; without the
        // state test such a run would go on to the time limit and count as damaged. The end is
        // tested before the limit and the watcher, so a checker that finished in the last slice is
        // still judged by its exit code.
        for (;;) {
            // The watcher's event processing may already have seen the checker end.
            if (process.waitForFinished(kPollMilliseconds) ||
                process.state() == QProcess::NotRunning) {
                finished = true;
                break;
            }
            if (clock.elapsed() >= limit)
                break;
            if (!watcher->keepWaiting()) {
                canceled = true;
                break;
            }
        }
    } else {
        finished = process.waitForFinished(limit);
    }
    // Waiting after the kill makes sure that the process is gone and that what it wrote until then
    // can be read below.
    if (!finished) {
        process.kill();
        process.waitForFinished(-1);
    }
    result.seconds = double(clock.nsecsElapsed()) * 1e-9;
    result.output = process.readAllStandardOutput();
    result.report = process.readAllStandardError();

    // Cancellation and timeout come before the exit status: both end in a kill, which on Unix
    // shows up as a crash exit and would be reported as one.
    if (canceled) {
        result.verdict = Verdict::Canceled;
        result.reason = QStringLiteral("its check was canceled");
    } else if (!finished) {
        result.verdict = Verdict::Damaged;
        result.reason =
            QStringLiteral("it did not finish within %1 s").arg(double(limit) / 1000.0, 0, 'f', 1);
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.verdict = Verdict::Damaged;
        result.reason = QStringLiteral("it crashed");
    } else if (process.exitCode() == kPassed) {
        result.verdict = Verdict::Passed;
    } else if (process.exitCode() == kRefused) {
        // No reason is set here; readerReason can take one from the output of the checker.
        result.verdict = Verdict::Refused;
    } else if (process.exitCode() == kUsage) {
        result.reason = QStringLiteral("%1 did not understand its arguments").arg(checker);
    } else if (process.exitCode() == kSanitizerExit && sanitizerJudged(result.report)) {
        result.verdict = Verdict::Damaged;
        result.reason = damageReason(result.report, process.exitCode());
    } else if (process.exitCode() == kSanitizerExit) {
        // The same exit code without a sign that the reader ran or that anything was found says
        // nothing about the file, so the verdict is left alone.
        result.reason = QStringLiteral("its sanitizer runtime could not start (%1)")
                            .arg(firstReportLine(result.report));
    } else {
        result.reason = QStringLiteral("%1 ended with exit code %2, which it never gives (%3)")
                            .arg(checker)
                            .arg(process.exitCode())
                            .arg(firstReportLine(result.report));
    }
    return result;
}
