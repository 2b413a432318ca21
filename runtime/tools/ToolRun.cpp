#include "runtime/tools/ToolRun.h"

#include "runtime/tools/CProcess.h"
#include "runtime/tools/CRunCommandThread.h"

#include <QDeadlineTimer>

namespace {

// How often a running tool is looked at for a stop request.
constexpr int kPollMs = 100;
constexpr int kKillWaitMs = 5000;

} // namespace

ToolRun ToolRun::Run(const QString& program, const QStringList& arguments, const StopFlag* stop,
                     bool separateErrors)
{
    ToolRun run;
    CProcess process;
    process.setProcessChannelMode(separateErrors ? QProcess::SeparateChannels
                                                 : QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        run.outcome.kind = RunOutcome::FailedToStart;
        run.outcome.exitCode = -1;
        return run;
    }
    const auto drain = [&] {
        run.output += process.readAllStandardOutput();
        if (separateErrors)
            run.errors += process.readAllStandardError();
    };
    while (!process.waitForFinished(kPollMs) && process.state() != QProcess::NotRunning) {
        drain();
        if (!IsStopped(stop))
            continue;
        process.terminate();
        const QDeadlineTimer grace(CRunCommandThread::TerminateGraceMs);
        while (process.state() != QProcess::NotRunning && !grace.hasExpired())
            process.waitForFinished(50);
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kKillWaitMs);
        }
        drain();
        run.outcome.kind = RunOutcome::Cancelled;
        run.outcome.exitCode = -1;
        return run;
    }
    drain();
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    run.outcome.kind = crashed ? RunOutcome::Crashed : RunOutcome::Exited;
    run.outcome.exitCode = process.exitCode();
    return run;
}
