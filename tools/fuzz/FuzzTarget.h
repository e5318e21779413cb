#pragma once
// One reader under fuzzing: it takes a mutated input, runs the reader on it and says how the
// reader took it. A crash, a sanitizer report or a hang inside the harness is caught by the runner
// (FuzzRunner); `run` reports what it can see itself, such as a sanitizer report of the HDF5
// checker that points into the project's code, as a finding.
#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct FuzzOutcome
{
    enum Kind {
        Accepted, // the reader took the input
        Rejected, // the reader refused it cleanly
        Finding   // a fault of the project's code, kept in the corpus
    };
    Kind kind = Accepted;
    // Finer classes for the summary ("checker crash", "time limit"...); empty for plain outcomes.
    std::string detail;
    // A rejected input worth replaying although it is no fault of ours: the checker stopped a
    // fault of the HDF5 library on it. The runner keeps a few of each detail.
    bool keep = false;
};

struct FuzzTarget
{
    std::string name;      // also the folder of its corpus, and of its seeds unless `seeds` is set
    std::string seeds;     // the folder of its seeds, when it shares another target's
    bool text = false;     // text formats also get line and token mutations
    std::string extension; // of the files it reads, for the corpus
    // Option sets the iteration chooses from (iteration % variants); a replay runs every one.
    uint64_t variants = 1;
    // Runs the reader on the input; `workspace` is an empty folder of this target's own, the
    // iteration picks options (read modes, transposition) so that each gets its share.
    std::function<FuzzOutcome(const QByteArray& input, const QDir& workspace, uint64_t iteration)>
        run;
};
