#pragma once
// Runs the fuzz targets: a seeded mutation loop over each target's seeds for a time or an input
// budget, and the replay of a corpus. Whatever the harness cannot survive (a crash, a sanitizer
// report, an allocation beyond the limit, a hang) still leaves the input behind: the runner keeps
// the current input ready and writes it into the corpus from the sanitizer's death callback, from
// the fatal-signal handlers and from its watchdog before the process ends.
#include "FuzzTarget.h"

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FuzzStatistics
{
    uint64_t inputs = 0;
    uint64_t accepted = 0;
    uint64_t rejected = 0;
    uint64_t findings = 0;
    std::map<std::string, uint64_t> details; // counts of FuzzOutcome::detail
    double seconds = 0.0;
};

class FuzzRunner
{
public:
    // `corpus` receives the failing inputs of each target in a folder named after it.
    FuzzRunner(const QString& seeds, const QString& corpus);

    // Mutates the target's seeds until `seconds` have passed or `inputs` were tried, whichever
    // comes first (0: no limit of that kind). Every finding is written into the corpus.
    FuzzStatistics fuzz(const FuzzTarget& target, uint64_t seed, double seconds, uint64_t inputs);

    // Runs every corpus file of the target once; the names of those still found faulty go into
    // `failures`.
    FuzzStatistics replay(const FuzzTarget& target, std::vector<std::string>* failures = nullptr);

    // The seed files of a target, sorted by name.
    std::vector<QByteArray> seeds(const FuzzTarget& target) const;

    // Seconds a single input may take in the harness before it counts as a hang.
    void setHangSeconds(double seconds) { m_hangSeconds = seconds; }

    // Where a failing input is written: corpus/<target>/<kind>-v<variant>-<hash><extension>,
    // so that a replay runs it with the option set it failed with.
    QString corpusPath(const FuzzTarget& target, const QByteArray& input, const std::string& kind,
                       uint64_t variant) const;

    // Rejected inputs marked for keeping are kept up to this many per detail and run.
    static constexpr uint64_t kKeptPerDetail = 2;

private:
    FuzzOutcome runOne(const FuzzTarget& target, const QByteArray& input, uint64_t iteration,
                       const QString& workspace);

    QString m_seeds;
    QString m_corpus;
    double m_hangSeconds = 20.0;
};
