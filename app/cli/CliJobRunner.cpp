/*
 * Runs a Job inside a local event loop for the command line and reports progress on standard
 * error. On a terminal it draws a redrawn bar with rate and time left; otherwise it writes sparse
 * plain lines. Run wires the job's progress and step signals to ShowProgress and its finished
 * signal to the loop, and lets termination signals stop the job. It then maps the outcome to an
 * exit status. EndLine closes an open bar line before the outcome text is printed.
 */
#include "app/cli/CliJobRunner.h"

#include "app/TerminationSignals.h"
#include "runtime/files/TextFormat.h"
#include "runtime/jobs/Job.h"

#include <QEventLoop>

#include <cstdio>
#include <unistd.h>

namespace {

// A terminal's bar is drawn at most this often.
constexpr qint64 kDrawEveryMs = 100;
constexpr int kBarWidth = 24;

// 3725 seconds gives 1:02:05 and 65 gives 1:05; below an hour the minutes are not zero-padded.
QString TimeText(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// Descriptor 2 is standard error, where all progress goes.
CliJobRunner::CliJobRunner(QObject* parent) : QObject(parent), m_terminal(::isatty(2) == 1) {}

int CliJobRunner::Run(Job& job, bool quiet)
{
    m_quiet = quiet;
    QEventLoop loop;
    // With quit false, a signal only stops the job; the loop ends when the job reports finished.
    TerminationSignals termination(nullptr, false);
    connect(&termination, &TerminationSignals::sigterminate, &job, [&job](int) { job.Stop(); });
    connect(&job, &Job::progressChanged, this, [this, &job] { ShowProgress(job); });
    connect(&job, &Job::stepChanged, this, [this, &job] { ShowProgress(job); });
    connect(&job, &Job::finished, &loop, &QEventLoop::quit);
    // An invalid timer lets the first progress update draw at once.
    m_sinceDrawn.invalidate();
    job.Start();
    // The loop runs only while the job is still running, so a job that ended within Start does not
    // leave the loop waiting.
    if (job.IsRunning())
        loop.exec();
    EndLine();
    const JobOutcome& outcome = job.Outcome();
    if (!outcome.text.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(outcome.text));
    // NotEnded and Failed both fall through to the failure status.
    switch (outcome.kind) {
    case JobOutcome::Done:
        return kDone;
    case JobOutcome::Stopped:
        return kStopped;
    case JobOutcome::NotEnded:
    case JobOutcome::Failed:
        break;
    }
    return kFailed;
}

void CliJobRunner::ShowProgress(Job& job)
{
    if (m_quiet)
        return;
    // -1 means the job has no known maximum; then no percent and no bar are shown.
    const int percent = job.Maximum() > 0 ? int(job.Value() * 100 / job.Maximum()) : -1;
    const QString step = job.Step();
    if (!m_terminal) {
        // Plain lines for a log: one per step and per whole percent.
        if (percent == m_lastPercent && step == m_lastStep)
            return;
        // A line is written when the step changes or the percent enters a new tens band. Going
        // from 19 to 20 prints; going from 21 to 29 does not.
        if (step != m_lastStep || percent / 10 != m_lastPercent / 10)
            std::fprintf(stderr, "%s%s\n",
                         percent >= 0 ? qPrintable(QStringLiteral("%1% ").arg(percent)) : "",
                         qPrintable(step));
        m_lastPercent = percent;
        m_lastStep = step;
        return;
    }
    // At most one redraw every 100 ms, except that 100 percent is always drawn so the bar ends
    // full.
    if (m_sinceDrawn.isValid() && m_sinceDrawn.elapsed() < kDrawEveryMs && percent < 100)
        return;
    m_sinceDrawn.start();
    QString line;
    if (percent >= 0) {
        // At 50 percent, 50 * 24 / 100 = 12 of the 24 cells are filled.
        const int filled = qBound(0, percent * kBarWidth / 100, kBarWidth);
        line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
               QString(kBarWidth - filled, QLatin1Char('.')) +
               QStringLiteral("] %1%").arg(percent, 3);
        const qint64 rate = job.BytesPerSecond();
        if (rate > 0) {
            line += QStringLiteral("  %1/s").arg(Util::SizeText(rate));
            // Seconds left are the remaining bytes divided by the current rate, which is known to
            // be positive here.
            const qint64 left = (job.Maximum() - job.Value()) / rate;
            line += QStringLiteral("  %1 left").arg(TimeText(left));
        }
        line += QLatin1String("  ");
    }
    line += step;
    // One line: what does not fit the terminal is cut.
    constexpr int kColumns = 100;
    if (line.size() > kColumns)
        line = line.left(kColumns - 3) + QStringLiteral("...");
    // \r returns to the start of the line and ESC[K clears the rest, so a shorter line leaves no
    // old characters behind.
    std::fprintf(stderr, "\r\033[K%s", qPrintable(line));
    std::fflush(stderr);
    m_lineOpen = true;
}

void CliJobRunner::EndLine()
{
    if (m_lineOpen)
        std::fputc('\n', stderr);
    m_lineOpen = false;
}
