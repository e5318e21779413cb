// veltrano-fuzz: seeded mutation fuzzing of every reader of outside input, and the replay of the
// corpus of inputs that once failed.
//   veltrano-fuzz [--reader NAME[,NAME...]] [--seconds S] [--inputs N] [--seed N]
//                 [--seeds DIR] [--corpus DIR] [--checker PATH] [--replay] [--list]
// Without a budget every reader runs for 10 seconds. Exit code 0 when nothing was found, 1 when a
// reader failed (the inputs are in the corpus folder), 2 for bad arguments.
#include "FuzzRunner.h"
#include "FuzzTargets.h"
#include "data/util/LeakCheck.h"

#include <QApplication>
#include <QStringList>

#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// No input of a few kilobytes needs more than this at once; more is an allocation sized by a
// number read from the input.
constexpr size_t kAllocationLimit = size_t(2) << 30;

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Without the sanitizer's allocator the replaced operators below enforce the same limit.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=2048";
}
#else
namespace {
void* limitedAllocation(size_t size, bool nothrow)
{
    if (size > kAllocationLimit) {
        if (nothrow)
            return nullptr;
        std::fprintf(stderr, "veltrano-fuzz: allocation of %zu bytes\n", size);
        std::abort(); // the fatal-signal path keeps the input
    }
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory && !nothrow)
        throw std::bad_alloc();
    return memory;
}
} // namespace

void* operator new(size_t size)
{
    return limitedAllocation(size, false);
}
void* operator new[](size_t size)
{
    return limitedAllocation(size, false);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return limitedAllocation(size, true);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return limitedAllocation(size, true);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept
{
    std::free(memory);
}
#endif

namespace {

int usage(const char* problem)
{
    std::fprintf(stderr,
                 "veltrano-fuzz: %s\n"
                 "usage: veltrano-fuzz [--reader NAME[,NAME...]] [--seconds S] [--inputs N] "
                 "[--seed N]\n"
                 "                     [--seeds DIR] [--corpus DIR] [--checker PATH] [--replay] "
                 "[--list]\n",
                 problem);
    return 2;
}

void printStatistics(const FuzzTarget& target, const FuzzStatistics& s)
{
    std::printf("%-18s %7llu inputs in %6.1f s: %llu accepted, %llu rejected, %llu findings\n",
                target.name.c_str(), static_cast<unsigned long long>(s.inputs), s.seconds,
                static_cast<unsigned long long>(s.accepted),
                static_cast<unsigned long long>(s.rejected),
                static_cast<unsigned long long>(s.findings));
    for (const auto& [detail, count] : s.details)
        std::printf("%-18s %7llu %s\n", "", static_cast<unsigned long long>(count), detail.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // The CSV loader shows a wait cursor, and the settings files are read by a widget's class: an
    // application with widgets, on no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Two threads still take every parallel path, without the cost of a full team per input on
    // a busy machine; the checker processes inherit the setting.
    if (qEnvironmentVariableIsEmpty("OMP_NUM_THREADS")) {
        qputenv("OMP_NUM_THREADS", "2");
        omp_set_num_threads(2);
    }
    QApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    QStringList readers;
    double seconds = 0.0;
    unsigned long long inputs = 0;
    unsigned long long seed = 1;
    QString seeds = QStringLiteral(VELTRANO_FUZZ_SEEDS);
    QString corpus = QStringLiteral(VELTRANO_FUZZ_CORPUS);
    FuzzSetup setup;
    setup.checkerPath = QStringLiteral(VELTRANO_H5CHECK);
    bool replay = false;
    bool list = false;

    const QStringList arguments = application.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        bool ok = true;
        if (argument == QLatin1String("--reader") && hasValue)
            readers = arguments[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (argument == QLatin1String("--seconds") && hasValue)
            seconds = arguments[++i].toDouble(&ok);
        else if (argument == QLatin1String("--inputs") && hasValue)
            inputs = arguments[++i].toULongLong(&ok);
        else if (argument == QLatin1String("--seed") && hasValue)
            seed = arguments[++i].toULongLong(&ok);
        else if (argument == QLatin1String("--seeds") && hasValue)
            seeds = arguments[++i];
        else if (argument == QLatin1String("--corpus") && hasValue)
            corpus = arguments[++i];
        else if (argument == QLatin1String("--checker") && hasValue)
            setup.checkerPath = arguments[++i];
        else if (argument == QLatin1String("--replay"))
            replay = true;
        else if (argument == QLatin1String("--list"))
            list = true;
        else
            return usage(qPrintable(QStringLiteral("unknown argument ") + argument));
        if (!ok || seconds < 0.0)
            return usage(qPrintable(QStringLiteral("bad value for ") + argument));
    }
    if (seconds == 0.0 && inputs == 0)
        seconds = 10.0;

    setup.seeds = seeds;
    const std::vector<FuzzTarget> targets = fuzzTargets(setup);
    if (list) {
        for (const FuzzTarget& target : targets)
            std::printf("%s\n", target.name.c_str());
        return 0;
    }
    for (const QString& reader : readers) {
        bool known = false;
        for (const FuzzTarget& target : targets)
            known = known || reader.toStdString() == target.name;
        if (!known)
            return usage(qPrintable(QStringLiteral("unknown reader ") + reader));
    }

    FuzzRunner runner(seeds, corpus);
    uint64_t findings = 0;
    for (const FuzzTarget& target : targets) {
        if (!readers.isEmpty() && !readers.contains(QString::fromStdString(target.name)))
            continue;
        const FuzzStatistics statistics =
            replay ? runner.replay(target) : runner.fuzz(target, seed, seconds, inputs);
        printStatistics(target, statistics);
        findings += statistics.findings;
    }
    // As in the viewer: leaks are looked for while the application and its platform plug-in
    // are loaded, so the library suppressions can name every stack.
    checkForLeaksNow();
    if (findings > 0) {
        std::printf("%llu findings; their inputs are in %s\n",
                    static_cast<unsigned long long>(findings), qPrintable(corpus));
        return 1;
    }
    return 0;
}
