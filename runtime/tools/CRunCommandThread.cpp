/*
 * Runs one tool on the runner's own worker thread and relays its output and end to the thread that
 * set it up. SetCommand moves the runner into its own thread, so run() and the runner's slots
 * execute on the worker, and Start sets running before the thread begins. run() creates a CProcess
 * and starts it, then loops: it processes events, waits up to 300 ms for the tool to end, reads
 * both streams through their own LineSplitter and checks the bounds. It records the outcome,
 * clears running and, except after a cancel, emits sigfinished. terminate() from another thread
 * sets m_cancelled and emits terminateprocess, which reaches the tool's OnTerminate on the worker.
 */
#include "runtime/tools/CRunCommandThread.h"

#include "runtime/files/Log.h"
#include "runtime/tools/CProcess.h"
#include "runtime/tools/DebugCategories.h"
#include "runtime/tools/LineSplitter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>

namespace {
// How long the worker waits for a killed tool before it gives up on it.
constexpr int KillWaitMs = 5000;
} // namespace

// The parent is not passed on because Qt cannot move an object that has a parent, and SetCommand
// moves the runner into its own thread.
CRunCommandThread::CRunCommandThread(QObject* /*parent*/) : QThread(nullptr) {}

CRunCommandThread::~CRunCommandThread()
{
    // m_cancelled makes run() leave its loop without emitting anything, and m_killNow makes
    // endProcess skip the terminate grace, so wait() returns quickly.
    if (isRunning()) {
        m_cancelled = true;
        m_killNow = true;
        wait();
    }
}

// m_home is the caller's thread; run() moves the runner back there when it ends. From here on, the
// runner's slots and its own queued signals are handled on the worker.
void CRunCommandThread::SetCommand(const QString& program, const QStringList& arguments)
{
    this->program = program;
    this->arguments = arguments;
    m_home = QThread::currentThread();
    moveToThread(this);
}

void CRunCommandThread::SetEnvironment(const QProcessEnvironment& environment)
{
    m_environment = environment;
    m_hasEnvironment = true;
}

// Taken under the mutex because the worker writes the outcome while other threads may read it.
RunOutcome CRunCommandThread::Outcome() const
{
    QMutexLocker lock(&m_outcomeMutex);
    return m_outcome;
}

// m_cancelled is set before the emit, so emitPieces already drops any later output when the tool's
// OnTerminate runs on the worker.
void CRunCommandThread::terminate()
{
    qDebug() << "CRunCommandThread::terminate";
    m_cancelled = true;
    emit terminateprocess();
}

void CRunCommandThread::WaitForFinish()
{
    // running is atomic and is cleared by the worker; the processEvents calls deliver the lines
    // and sigfinished queued to receivers on this thread. The last call picks up events posted
    // just before running was cleared.
    while (running) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    QCoreApplication::processEvents();
}

void CRunCommandThread::Start(QThread::Priority priority)
{
    // Set before start() so that a WaitForFinish called right after Start does not return before
    // the worker has begun.
    running = true;
    start(priority);
}

void CRunCommandThread::onReadOutput()
{
    if (process)
        readChannel(process, QProcess::StandardOutput);
}

void CRunCommandThread::onReadErrorOutput()
{
    if (process)
        readChannel(process, QProcess::StandardError);
}

void CRunCommandThread::readChannel(CProcess* tool, QProcess::ProcessChannel channel)
{
    tool->setReadChannel(channel);
    // bytesAvailable is taken for the selected channel before ReadPieces consumes it, so the byte
    // count feeds the output bound and restarts the silence timer.
    noteOutput(tool->bytesAvailable());
    LineSplitter& splitter = channel == QProcess::StandardError ? m_errorSplitter : m_splitter;
    emitPieces(splitter.ReadPieces(*tool));
    // Left on standard output, the channel that run() selects at the start.
    tool->setReadChannel(QProcess::StandardOutput);
}

void CRunCommandThread::onFinished(int)
{
    process = nullptr;
}

void CRunCommandThread::sloterrorstart(QProcess::ProcessError error)
{
    qDebug() << "CRunCommandThread::sloterrorstart" << error << program;
    Util::WriteLog(QStringLiteral("CRunCommandThread::sloterrorstart"));
}

void CRunCommandThread::OnTerminateProcess()
{
    // run() calls this first, when process is still null, so nothing is terminated then.
    qDebug() << "CRunCommandThread::OnTerminateProcess is called" << process;
    if (process)
        process->terminate();
    process = nullptr;
}

void CRunCommandThread::emitPieces(const QStringList& pieces)
{
    // Output that arrives after terminate() is read and dropped.
    if (m_cancelled || pieces.isEmpty())
        return;
    if (m_logOn)
        Util::AppendLog(pieces);
    // Batches of at most MaxBatchLines: for example, 1200 pieces go out as 512, 512 and 176 lines.
    // After that, every piece is emitted once more on its own.
    for (qsizetype first = 0; first < pieces.size(); first += MaxBatchLines)
        emit standoutputlines(pieces.mid(first, MaxBatchLines));
    for (const QString& piece : pieces)
        emit standoutputline(piece);
}

void CRunCommandThread::setOutcome(RunOutcome::Kind kind, int exitCode)
{
    QMutexLocker lock(&m_outcomeMutex);
    m_outcome.kind = kind;
    m_outcome.exitCode = exitCode;
}

void CRunCommandThread::noteOutput(qint64 bytes)
{
    // Zero-byte reads neither add to the count nor restart the silence timer.
    if (bytes <= 0)
        return;
    m_outputBytes += bytes;
    m_sinceOutput.restart();
}

RunOutcome::Bound CRunCommandThread::crossedBound() const
{
    // The output bound is checked first. silentSeconds is widened to qint64 before it becomes
    // milliseconds; for example, 600 becomes 600000 ms.
    if (m_bounds.maxOutputBytes > 0 && m_outputBytes > m_bounds.maxOutputBytes)
        return RunOutcome::Output;
    if (m_bounds.silentSeconds > 0 &&
        m_sinceOutput.hasExpired(qint64(m_bounds.silentSeconds) * 1000))
        return RunOutcome::Silence;
    return RunOutcome::NoBound;
}

void CRunCommandThread::run()
{
    OnTerminateProcess();
    process = nullptr;
    m_logOn = Util::LogIsOn();

    // The runner is the tool's parent, and the tool is deleted explicitly at the end of run().
    auto* tool = new CProcess(this);
    tool->SetInheritedDescriptor(m_inherited);
    process = tool;
    m_outputBytes = 0;
    m_sinceOutput.start();
    connect(this, &CRunCommandThread::terminateprocess, tool, &CProcess::OnTerminate);
    tool->setReadChannel(QProcess::StandardOutput);
    // Each stream read apart and cut into lines of its own: merged in one pipe,
    // a progress text on standard error lands inside a line of standard
    // output (7-Zip's "- name" lines) and both come out garbled.
    tool->setProcessChannelMode(QProcess::SeparateChannels);
    if (m_hasEnvironment)
        tool->setProcessEnvironment(m_environment);
    connect(tool, &QProcess::readyReadStandardOutput, this, &CRunCommandThread::onReadOutput);
    connect(tool, &QProcess::readyReadStandardError, this, &CRunCommandThread::onReadErrorOutput);
    connect(tool, &QProcess::errorOccurred, this, &CRunCommandThread::sloterrorstart);

    // When cancelled before this point, the tool never starts: the else branch skips its loop,
    // endProcess returns at once because the tool is NotRunning, and the outcome is Cancelled.
    if (!m_cancelled) {
        tool->start(program, arguments, QIODevice::ReadOnly);
        qDebug() << "CRunCommandThread run " << program << arguments;
        QString commandLine = program + QLatin1Char(' ');
        for (const QString& argument : std::as_const(arguments))
            commandLine += argument + QLatin1Char(' ');
        if (m_logOn)
            Util::AppendLog({commandLine});
    }

    // A tool that never started never reports an end: the run ends here.
    if (!m_cancelled && !tool->waitForStarted(-1)) {
        setOutcome(RunOutcome::FailedToStart, -1);
        running = false;
        // Unlike a cancel, a start failure still emits sigfinished, so a waiting page learns the
        // outcome.
        emit sigfinished();
    } else {
        bool finished = false;
        RunOutcome::Bound crossed = RunOutcome::NoBound;
        while (!m_cancelled) {
            // The tool lives on this thread, so its readyRead signals reach onReadOutput directly;
            // processEvents delivers the queued terminateprocess.
            QCoreApplication::processEvents();
            if (m_cancelled)
                break;
            // The process may have ended inside processEvents(); then the wait reports false.
            if (tool->waitForFinished(300) || tool->state() == QProcess::NotRunning) {
                finished = true;
                break;
            }
            // Output that no notification handed over is not left waiting for the next one.
            readChannel(tool, QProcess::StandardOutput);
            readChannel(tool, QProcess::StandardError);
            crossed = crossedBound();
            if (crossed != RunOutcome::NoBound)
                break;
        }
        // Final reads, then both splitters hand on their held partial lines, standard output
        // before standard error.
        if (finished && !m_cancelled) {
            readChannel(tool, QProcess::StandardOutput);
            readChannel(tool, QProcess::StandardError);
            emitPieces(m_splitter.Finish());
            emitPieces(m_errorSplitter.Finish());
            const bool crashed = tool->exitStatus() == QProcess::CrashExit;
            setOutcome(crashed ? RunOutcome::Crashed : RunOutcome::Exited, tool->exitCode());
            qDebug() << "CRunCommandThread finished" << program << (crashed ? "crashed" : "exited")
                     << tool->exitCode();
            running = false;
            process = nullptr;
            emit sigfinished();
        } else if (crossed != RunOutcome::NoBound && !m_cancelled) {
            qDebug() << "CRunCommandThread: ending" << program << "at bound" << crossed;
            endProcess(tool);
            {
                // The whole bounded outcome is written under one lock, so a reader never sees the
                // Bounded kind without its bound and seconds.
                QMutexLocker lock(&m_outcomeMutex);
                m_outcome.kind = RunOutcome::Bounded;
                m_outcome.exitCode = -1;
                m_outcome.bound = crossed;
                m_outcome.silentSeconds = m_bounds.silentSeconds;
            }
            running = false;
            process = nullptr;
            emit sigfinished();
        } else {
            // A cancel sets the outcome and clears running, but it emits no sigfinished.
            endProcess(tool);
            setOutcome(RunOutcome::Cancelled, -1);
            running = false;
        }
    }

    process = nullptr;
    delete tool;
    // Back to the thread that set the command, so that deleteLater() works there.
    if (m_home)
        moveToThread(m_home);
}

void CRunCommandThread::endProcess(CProcess* tool)
{
    // The tool gets SIGTERM and is polled every 50 ms for up to TerminateGraceMs. The destructor's
    // m_killNow cuts the wait short; a tool still running after it is killed, and the worker waits
    // up to KillWaitMs for it.
    if (tool->state() == QProcess::NotRunning)
        return;
    // The queued terminateprocess() may not have reached the tool yet.
    QCoreApplication::processEvents();
    tool->terminate();
    const QDeadlineTimer grace(TerminateGraceMs);
    while (tool->state() != QProcess::NotRunning && !grace.hasExpired() && !m_killNow)
        tool->waitForFinished(50);
    if (tool->state() != QProcess::NotRunning) {
        qDebug() << "CRunCommandThread: killing" << program;
        tool->kill();
        tool->waitForFinished(KillWaitMs);
    }
}
