#pragma once
// Running one of the project's programs from a test, so that a failed check can show how the
// program ended and everything it printed.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

struct ProgramRun
{
    QString program;
    QStringList arguments;
    bool started = false;
    bool finished = false; // within the time given
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    // Ended by itself with this exit code.
    bool endedWith(int code) const { return finished && !crashed && exitCode == code; }
};

// Runs `program` to its end, or kills it after `timeoutMs`, keeping both output channels apart.
ProgramRun runProgram(const QString& program, const QStringList& arguments, int timeoutMs = 120000);

// "<program> <arguments>: exit code N" (or how else it ended), then what it wrote to each channel:
// gtest prints it beside a failed EXPECT_TRUE(run.endedWith(0)) << run.
std::ostream& operator<<(std::ostream& out, const ProgramRun& run);
