#pragma once

#include "runtime/tools/LineSplitter.h"
#include "runtime/tools/RunBounds.h"
#include "runtime/tools/RunOutcome.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <atomic>

class CProcess;

// Runs one external tool on a worker thread of its own and hands its output,
// standard output and standard error each cut into lines of its own and then
// passed on together, to the page line by line (see LineSplitter): as
// standoutputline() per line, and as standoutputlines() per batch of the lines
// one read completed, which costs one queued event for the batch instead of
// one per line. A receiver connects to one of the two. A runner is used for
// one run only.
class CRunCommandThread final : public QThread
{
    Q_OBJECT
public:
    // A tool that ignores the polite terminate request is killed after this.
    static constexpr int TerminateGraceMs = 3000;

    // The parent is accepted and not used: the runner moves itself into its own thread.
    explicit CRunCommandThread(QObject* parent = nullptr);
    // Waits for the worker; a tool still running is killed without grace.
    ~CRunCommandThread() override;

    // Program path and arguments, one element per argument (never through a shell).
    void SetCommand(const QString& program, const QStringList& arguments);
    // The tool's environment; the program's own when never set.
    void SetEnvironment(const QProcessEnvironment& environment);
    // Limits of the run; a tool that crosses one is ended and the run ends
    // with sigfinished() and a Bounded outcome.
    void SetBounds(const RunBounds& bounds) { m_bounds = bounds; }
    // An open descriptor the tool inherits under its number (see CProcess).
    void SetInheritedDescriptor(int fd) { m_inherited = fd; }

    // The most lines one standoutputlines() carries, so that a receiver's
    // work per batch stays a few milliseconds.
    static constexpr int MaxBatchLines = 512;

    // How the run ended; kind NotEnded until sigfinished() (or terminate()).
    RunOutcome Outcome() const;

    // Asks the tool to end (SIGTERM, then SIGKILL after TerminateGraceMs).
    // Emits no further line and no sigfinished(). Hides QThread::terminate().
    virtual void terminate();
    // Processes GUI events until the run is over; every line of the run has
    // been delivered to receivers on the calling thread when it returns.
    virtual void WaitForFinish();
    virtual void Start(QThread::Priority priority = QThread::InheritPriority);

signals:
    void standoutputline(QString line);
    void standoutputlines(QStringList lines);
    void sigfinished();
    void terminateprocess();

public slots:
    void onReadOutput();
    void onReadErrorOutput();
    void onFinished(int);
    void sloterrorstart(QProcess::ProcessError error);
    void OnTerminateProcess();

protected:
    void run() override;

private:
    void emitPieces(const QStringList& pieces);
    // Reads what one stream holds and passes its completed lines on.
    void readChannel(CProcess* tool, QProcess::ProcessChannel channel);
    void endProcess(CProcess* tool);
    void setOutcome(RunOutcome::Kind kind, int exitCode);
    // Counts what the tool printed, for the bounds.
    void noteOutput(qint64 bytes);
    // The bound the run has crossed, or NoBound.
    RunOutcome::Bound crossedBound() const;

    QString program;
    QStringList arguments;
    QProcessEnvironment m_environment;
    bool m_hasEnvironment = false;
    RunBounds m_bounds;
    int m_inherited = -1;
    // Only touched on the worker thread.
    QElapsedTimer m_sinceOutput;
    qint64 m_outputBytes = 0;
    // Whether the log switch was on when the run started: looked at once, not per line.
    bool m_logOn = false;
    std::atomic<bool> running{false};
    CProcess* process = nullptr;

    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_killNow{false};
    QThread* m_home = nullptr;
    // Only touched on the worker thread.
    LineSplitter m_splitter;      // standard output
    LineSplitter m_errorSplitter; // standard error
    mutable QMutex m_outcomeMutex;
    RunOutcome m_outcome;
};
