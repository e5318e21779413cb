/*
 * Feeds inputs to a target one at a time and gets the bytes onto disk even when the process dies
 * during a run. Both fuzz and replay go through runOne, which publishes the input and its prepared
 * crash and hang paths in one process-wide PendingInput, arms a deadline, runs the target and
 * disarms again. While it is armed, a fatal signal or sanitizer death writes the crash file and a
 * watchdog thread writes the hang file. Since that record is shared, only one input may run at a
 * time in a process. Ordinary findings come back as outcomes, which fuzz stores and replay only
 * reports.
 */
#include "FuzzRunner.h"

#include "FuzzMutator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The input being run, kept where the death paths can write it without allocating.
struct PendingInput
{
    std::mutex mutex; // between the loop and the watchdog; the signal paths take no lock
    std::atomic<bool> active{false};
    // Points into the caller's QByteArray without copying it, so it may be read only while
    // `active` is set.
    const char* data = nullptr;
    size_t size = 0;
    // Both paths are built before the run, because encoding a QString allocates and a signal
    // handler must not.
    char crashPath[4096] = {};
    char hangPath[4096] = {};
    std::atomic<int64_t> deadline{0}; // steady-clock nanoseconds
};

PendingInput& pending()
{
    static PendingInput* input = new PendingInput; // outlives every static destructor
    return *input;
}

int64_t now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void writeStandardError(const char* text)
{
    // Goes straight to descriptor 2, so it needs no stdio lock and still prints while
    // SilencedStreams has redirected std::cerr.
    const ssize_t ignored = ::write(2, text, std::strlen(text));
    (void)ignored;
}

// Only async-signal-safe calls: this runs from signal handlers and the sanitizer's death path.
void writePending(const char* path)
{
    PendingInput& p = pending();
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        writeStandardError("veltrano-fuzz: could not keep the failing input\n");
        return;
    }
    size_t done = 0;
    // write may take fewer bytes than asked: if 4096 of 10000 go out first, the next call starts
    // at offset 4096 with 5904 left.
    while (done < p.size) {
        const ssize_t n = ::write(fd, p.data + done, p.size - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    writeStandardError("veltrano-fuzz: the failing input is kept in ");
    writeStandardError(path);
    writeStandardError("\n");
}

void keepCrashingInput()
{
    // The exchange lets one caller through: an abort that follows the sanitizer's callback finds
    // false and does not write again. A fault between two runs finds false too, so no stale input
    // is kept.
    if (pending().active.exchange(false))
        writePending(pending().crashPath);
}

void onFatalSignal(int signal)
{
    keepCrashingInput();
    // With the default action back in place the raised signal ends the process with its usual
    // status; otherwise it would come back to this handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watch()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PendingInput& p = pending();
        // Held through the check and the write, so that runOne cannot return meanwhile and let its
        // caller free the input.
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.active && now() > p.deadline) {
            // Cleared before the write, so that a fault on the reader's thread in the meantime
            // does not keep the same input again as a crash.
            p.active = false;
            writePending(p.hangPath);
            writeStandardError("veltrano-fuzz: an input ran past the hang limit\n");
            ::_exit(70);
        }
    }
}

void installDeathPaths()
{
    // One set of handlers and one watchdog serve every runner of the process. The thread is
    // detached because its loop has no end to join.
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer handles the memory faults itself and calls this before it ends the
        // process; only aborts are left to us.
        __sanitizer_set_death_callback(keepCrashingInput);
        for (int signal : {SIGABRT})
#else
        for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
#endif
            std::signal(signal, onFatalSignal);
        std::thread(watch).detach();
    });
}

void copyPath(char (&target)[4096], const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // A path longer than 4095 bytes is cut so that the terminator still fits.
    const size_t length = std::min<size_t>(size_t(bytes.size()), sizeof(target) - 1);
    std::memcpy(target, bytes.constData(), length);
    target[length] = '\0';
}

uint64_t fnv1a(const QByteArray& data)
{
    uint64_t hash = 1469598103934665603ull;
    for (char c : data)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return hash;
}

// The readers' progress texts would drown the harness's own lines.
class NullBuffer : public std::streambuf
{
protected:
    // Handing back c, like returning n below, reports success, so the silenced streams do not
    // enter a failed state.
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct SilencedStreams
{
    SilencedStreams()
        : out(std::cout.rdbuf(&null)), error(std::cerr.rdbuf(&null)), log(std::clog.rdbuf(&null))
    {
    }
    ~SilencedStreams()
    {
        std::cout.rdbuf(out);
        std::cerr.rdbuf(error);
        std::clog.rdbuf(log);
    }
    // Declared before the saved pointers: members are initialized in this order, so the buffer
    // exists before the constructor hands it to the streams.
    NullBuffer null;
    std::streambuf* out;
    std::streambuf* error;
    std::streambuf* log;
};

void count(FuzzStatistics& statistics, const FuzzOutcome& outcome)
{
    ++statistics.inputs;
    switch (outcome.kind) {
    case FuzzOutcome::Accepted:
        ++statistics.accepted;
        break;
    case FuzzOutcome::Rejected:
        ++statistics.rejected;
        break;
    case FuzzOutcome::Finding:
        ++statistics.findings;
        break;
    }
    // Details of findings are left out of the summary because fuzz and replay print each finding
    // as it occurs.
    if (!outcome.detail.empty() && outcome.kind != FuzzOutcome::Finding)
        ++statistics.details[outcome.detail];
}

void keep(const QString& path, const QByteArray& input)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(input);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

FuzzRunner::FuzzRunner(const QString& seeds, const QString& corpus)
    : m_seeds(seeds), m_corpus(corpus)
{
    installDeathPaths();
}

std::vector<QByteArray> FuzzRunner::seeds(const FuzzTarget& target) const
{
    std::vector<QByteArray> contents;
    const std::string& seedFolder = target.seeds.empty() ? target.name : target.seeds;
    const QDir folder(QDir(m_seeds).filePath(QString::fromStdString(seedFolder)));
    // The order by name keeps the seed index in fuzz tied to the same file from run to run, as
    // long as the folder is unchanged.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            contents.push_back(file.readAll());
    }
    return contents;
}

QString FuzzRunner::corpusPath(const FuzzTarget& target, const QByteArray& input,
                               const std::string& kind, uint64_t variant) const
{
    const QString folder = QDir(m_corpus).filePath(QString::fromStdString(target.name));
    // Kind crash, variant 2, hash ab and extension .csv give crash-v2-00000000000000ab.csv. The
    // hash comes from the content, so finding the same input again under the same kind and variant
    // overwrites its file instead of adding another.
    const QString name = QString::fromStdString(kind) + QStringLiteral("-v") +
                         QString::number(variant) + QLatin1Char('-') +
                         QString::number(fnv1a(input), 16).rightJustified(16, QLatin1Char('0')) +
                         QString::fromStdString(target.extension);
    return QDir(folder).filePath(name);
}

FuzzOutcome FuzzRunner::runOne(const FuzzTarget& target, const QByteArray& input,
                               uint64_t iteration, const QString& workspace)
{
    PendingInput& p = pending();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.data = input.constData();
        p.size = size_t(input.size());
        const uint64_t variant = iteration % std::max<uint64_t>(target.variants, 1);
        copyPath(p.crashPath, corpusPath(target, input, "crash", variant));
        copyPath(p.hangPath, corpusPath(target, input, "hang", variant));
        // The default of 20 seconds puts the deadline 20,000,000,000 ns ahead. The watchdog looks
        // about every 50 ms, so it acts slightly after the limit.
        p.deadline = now() + int64_t(m_hangSeconds * 1e9);
        // Set last: a signal handler that sees true finds the data, size and paths complete.
        p.active = true;
    }
    FuzzOutcome outcome;
    {
        SilencedStreams silence;
        outcome = target.run(input, QDir(workspace), iteration);
    }
    // Disarming must come before the return, after which the caller may free the input. If the
    // watchdog is already writing it, this waits until the process ends.
    std::lock_guard<std::mutex> lock(p.mutex);
    p.active = false;
    return outcome;
}

FuzzStatistics FuzzRunner::fuzz(const FuzzTarget& target, uint64_t seed, double seconds,
                                uint64_t inputs)
{
    FuzzStatistics statistics;
    const std::vector<QByteArray> seedFiles = seeds(target);
    if (seedFiles.empty()) {
        std::fprintf(stderr, "%s: no seeds in %s\n", target.name.c_str(),
                     qPrintable(QDir(m_seeds).filePath(QString::fromStdString(target.name))));
        // Counted as a finding so that a target with nothing to run does not look like a success.
        ++statistics.findings;
        return statistics;
    }
    // The death paths open files but create no folders, so this one must exist before the first
    // run.
    QDir().mkpath(QDir(m_corpus).filePath(QString::fromStdString(target.name)));
    QTemporaryDir workspace;
    std::map<std::string, uint64_t> kept;
    // Mixing in the name gives targets that share a seed different mutation sequences.
    FuzzMutator mutator(seed ^ std::hash<std::string>()(target.name));
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0;; ++i) {
        if (inputs > 0 && i >= inputs)
            break;
        if (seconds > 0.0 && secondsSince(start) >= seconds)
            break;
        // The seeds themselves come first: a reader that refuses them tests nothing.
        const bool original = i < seedFiles.size();
        // With 3 seed files, i = 0 to 2 run them unchanged, and i = 3 mutates the first one, as 3
        // % 3 is 0.
        const QByteArray input =
            original ? seedFiles[i] : mutator.mutate(seedFiles[i % seedFiles.size()], target.text);
        const FuzzOutcome outcome = runOne(target, input, i, workspace.path());
        count(statistics, outcome);
        if (original && outcome.kind != FuzzOutcome::Accepted)
            std::fprintf(stderr, "%s: seed %llu is not accepted (%s)\n", target.name.c_str(),
                         static_cast<unsigned long long>(i), outcome.detail.c_str());
        const uint64_t variant = i % std::max<uint64_t>(target.variants, 1);
        if (outcome.kind == FuzzOutcome::Finding) {
            const QString path = corpusPath(target, input, "finding", variant);
            keep(path, input);
            std::fprintf(stderr, "%s: finding (%s), kept in %s\n", target.name.c_str(),
                         outcome.detail.c_str(), qPrintable(path));
        } else if (outcome.keep && kept[outcome.detail]++ < kKeptPerDetail) {
            // The counter reads 0 and 1 for the first two such inputs of a detail, which are kept;
            // from 2 on they are dropped.
            keep(corpusPath(target, input, "damaged", variant), input);
        }
    }
    statistics.seconds = secondsSince(start);
    return statistics;
}

FuzzStatistics FuzzRunner::replay(const FuzzTarget& target, std::vector<std::string>* failures)
{
    FuzzStatistics statistics;
    QTemporaryDir workspace;
    const auto start = std::chrono::steady_clock::now();
    const QDir folder(QDir(m_corpus).filePath(QString::fromStdString(target.name)));
    static const QRegularExpression variantPattern(QStringLiteral("-v(\\d+)-"));
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray input = file.readAll();
        // The option set it failed with, or every one.
        uint64_t first = 0, last = std::max<uint64_t>(target.variants, 1);
        const QRegularExpressionMatch named = variantPattern.match(name);
        if (named.hasMatch()) {
            // A name with -v3- runs option set 3 alone. A number beyond the target's sets is
            // clamped to the last: -v9- with 4 sets also runs set 3.
            first = std::min<uint64_t>(named.captured(1).toULongLong(), last - 1);
            last = first + 1;
        }
        for (uint64_t variant = first; variant < last; ++variant) {
            // The variant is passed as the iteration; being below `variants` it is its own
            // remainder, so the target picks the options of the original run.
            const FuzzOutcome outcome = runOne(target, input, variant, workspace.path());
            count(statistics, outcome);
            if (outcome.kind == FuzzOutcome::Finding) {
                std::fprintf(stderr, "%s: %s still fails with option set %llu (%s)\n",
                             target.name.c_str(), qPrintable(name),
                             static_cast<unsigned long long>(variant), outcome.detail.c_str());
                // A file without a set number in its name runs under every set and is listed once
                // for each one that fails.
                if (failures)
                    failures->push_back(name.toStdString());
            }
        }
    }
    statistics.seconds = secondsSince(start);
    return statistics;
}
