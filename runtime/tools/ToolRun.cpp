/*
 * Runs a tool on the calling thread and collects all of its output into the returned ToolRun,
 * rather than handing it on line by line. Every kPollMs it drains the output, checks the stop flag
 * and then the bounds. On a stop, the tool is ended at once (readsOnly) or politely, and the
 * outcome is Cancelled. A crossed bound always ends it politely, with a Bounded outcome. A natural
 * end gives Exited or Crashed with the exit code.
 */
#include "runtime/tools/ToolRun.h"

#include "runtime/tools/CProcess.h"
#include "runtime/tools/CRunCommandThread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

namespace {

// How often a running tool is looked at for a stop request: a page that
// closes waits that long at most for a tool that only reads.
constexpr int kPollMs = 25;
constexpr int kKillWaitMs = 5000;

// When not atOnce, the tool gets SIGTERM and is polled every 50 ms for up to TerminateGraceMs,
// then killed with a wait of up to kKillWaitMs.
void End(CProcess& process, bool atOnce = false)
{
    if (atOnce) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
        return;
    }
    process.terminate();
    const QDeadlineTimer grace(CRunCommandThread::TerminateGraceMs);
    while (process.state() != QProcess::NotRunning && !grace.hasExpired())
        process.waitForFinished(50);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
    }
}

} // namespace

ToolRun ToolRun::Run(const QString& program, const QStringList& arguments, const StopFlag* stop,
                     bool separateErrors)
{
    Options options;
    options.stop = stop;
    options.separateErrors = separateErrors;
    return Run(program, arguments, options);
}

ToolRun ToolRun::Run(const QString& program, const QStringList& arguments, const Options& options)
{
    ToolRun run;
    // A local CProcess, so standard input is the null device and the tool gets the parent-death
    // signal set in its constructor.
    CProcess process;
    process.setProcessChannelMode(options.separateErrors ? QProcess::SeparateChannels
                                                         : QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        run.outcome.kind = RunOutcome::FailedToStart;
        run.outcome.exitCode = -1;
        return run;
    }
    QElapsedTimer sinceOutput;
    sinceOutput.start();
    bool progresses = true;
    const auto drain = [&] {
        const QByteArray printed = process.readAllStandardOutput();
        run.output += printed;
        qint64 bytes = printed.size();
        if (options.separateErrors) {
            const QByteArray errors = process.readAllStandardError();
            run.errors += errors;
            bytes += errors.size();
        }
        if (bytes > 0)
            sinceOutput.restart();
        // The callback sees each new chunk of standard output alone. Once it returns false,
        // progresses stays false, and crossed() reports Progress before any byte or silence bound.
        if (!printed.isEmpty() && options.progresses && !options.progresses(printed))
            progresses = false;
    };
    const auto crossed = [&]() {
        const RunBounds& bounds = options.bounds;
        if (!progresses)
            return RunOutcome::Progress;
        // Both streams count together; with merged channels, errors stays empty and output holds
        // everything.
        if (bounds.maxOutputBytes > 0 &&
            run.output.size() + run.errors.size() > bounds.maxOutputBytes)
            return RunOutcome::Output;
        if (bounds.silentSeconds > 0 && sinceOutput.hasExpired(qint64(bounds.silentSeconds) * 1000))
            return RunOutcome::Silence;
        return RunOutcome::NoBound;
    };
    // waitForFinished also returns false for a tool that has already ended, so the state check
    // ends the loop too.
    while (!process.waitForFinished(kPollMs) && process.state() != QProcess::NotRunning) {
        drain();
        if (IsStopped(options.stop)) {
            End(process, options.readsOnly);
            // Collects what the tool printed while it was ending.
            drain();
            run.outcome.kind = RunOutcome::Cancelled;
            run.outcome.exitCode = -1;
            return run;
        }
        const RunOutcome::Bound bound = crossed();
        if (bound != RunOutcome::NoBound) {
            End(process);
            run.outcome.kind = RunOutcome::Bounded;
            run.outcome.exitCode = -1;
            run.outcome.bound = bound;
            run.outcome.silentSeconds = options.bounds.silentSeconds;
            return run;
        }
    }
    // Picks up the output the tool left after the last poll.
    drain();
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    run.outcome.kind = crashed ? RunOutcome::Crashed : RunOutcome::Exited;
    run.outcome.exitCode = process.exitCode();
    return run;
}
