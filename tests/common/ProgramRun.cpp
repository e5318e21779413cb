/*
 * Runs a child process while the caller blocks, then gathers how it ended and what it printed into
 * one value that can be streamed into a failure message.
 */
#include "ProgramRun.h"

#include <QProcess>

ProgramRun runProgram(const QString& program, const QStringList& arguments, int timeoutMs)
{
    ProgramRun run;
    run.program = program;
    run.arguments = arguments;
    QProcess process;
    process.start(program, arguments);
    // The limit applies to starting and to finishing separately, so a run may wait for up to twice
    // timeoutMs.
    run.started = process.waitForStarted(timeoutMs);
    if (run.started) {
        run.finished = process.waitForFinished(timeoutMs);
        if (!run.finished) {
            process.kill();
            // Waits without a limit for the killed process to be gone, so that the status and
            // output read below are final.
            process.waitForFinished(-1);
        }
        run.crashed = process.exitStatus() == QProcess::CrashExit;
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // A program that did not start printed nothing, so Qt's reason takes the place of its error
    // output.
    if (!run.started)
        run.err += process.errorString().toUtf8();
    return run;
}

std::ostream& operator<<(std::ostream& out, const ProgramRun& run)
{
    out << "\n" << run.program.toStdString();
    for (const QString& argument : run.arguments)
        out << ' ' << argument.toStdString();
    // The order matters: a killed process can count as crashed too, and the timeout is the cause
    // to show.
    if (!run.started)
        out << ": did not start";
    else if (!run.finished)
        out << ": did not finish in time and was killed";
    else if (run.crashed)
        out << ": crashed";
    else
        out << ": exit code " << run.exitCode;
    out << "\n--- standard output ---\n"
        << run.out.toStdString() << "\n--- standard error ---\n"
        << run.err.toStdString() << "\n---";
    return out;
}
