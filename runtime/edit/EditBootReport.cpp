/*
 * Runs xorriso's El Torito report on a worker thread and turns its output into an EditBootSetup or
 * an error text. Each start makes a fresh shared Answer that holds the run and its stop flag, and
 * the thread writes only into that Answer. The finished handler runs on this object's thread and
 * accepts the result only while that Answer is still m_answer, so a stopped or superseded run
 * leaves no trace. Threads are kept as guarded pointers so the destructor can wait for each one
 * still alive.
 */
#include "runtime/edit/EditBootReport.h"

#include "runtime/edit/XorrisoOutput.h"
#include "runtime/files/Log.h"
#include "runtime/tools/StopFlag.h"
#include "runtime/tools/ToolPaths.h"
#include "runtime/tools/ToolRun.h"

#include <QPointer>
#include <QThread>

struct EditBootReport::Answer
{
    QString image;
    ToolRun run;
    StopFlag stop{false};
};

EditBootReport::EditBootReport(QObject* parent) : QObject(parent) {}

EditBootReport::~EditBootReport()
{
    Stop();
    // Told to stop, the runs end at once; none may outlive the program.
    for (const QPointer<QThread>& thread : std::as_const(m_threads))
        if (thread)
            thread->wait();
}

void EditBootReport::Stop()
{
    if (m_answer)
        m_answer->stop = true;
    // Dropping the reference makes any pending finished handler see a different Answer and return
    // without touching the setup or the error.
    m_answer.reset();
    m_running = false;
}

QStringList EditBootReport::Arguments(const QString& imagePath)
{
    // "stdio:" keeps xorriso from taking a path under /dev for a drive.
    return {QStringLiteral("-no_rc"), QStringLiteral("-indev"),
            QStringLiteral("stdio:") + imagePath, QStringLiteral("-report_el_torito"),
            QStringLiteral("as_mkisofs")};
}

void EditBootReport::Start(const QString& imagePath, const NodeBound& nodes)
{
    Stop();
    auto answer = std::make_shared<Answer>();
    answer->image = imagePath;
    m_answer = answer;
    m_setup = EditBootSetup();
    m_error.clear();
    m_running = true;
    const QString program = ToolPaths::Resolve(ToolPaths::Xorriso);
    ToolRun::Options options;
    options.stop = &answer->stop;
    options.bounds = RunBounds::Image();
    options.progresses = nodes.Check();
    options.readsOnly = true;
    // options.stop points into answer, and the lambda's copy of the shared pointer keeps that
    // Answer alive for the whole run, even after Stop or a new Start drops m_answer.
    QThread* thread = QThread::create([answer, program, options]() {
        answer->run = ToolRun::Run(program, Arguments(answer->image), options);
    });
    // Threads already removed by deleteLater leave null guarded pointers; pruning them keeps the
    // list from growing with every load.
    m_threads.removeAll(nullptr);
    m_threads << thread;
    connect(thread, &QThread::finished, this, [this, answer]() {
        if (answer != m_answer)
            return; // a later load made it void
        m_running = false;
        const QString output = QString::fromLocal8Bit(answer->run.output);
        if (!answer->run.outcome.Succeeded()) {
            const QString reason = XorrisoOutput::ToolReason(output.split(QLatin1Char('\n')));
            // A failure to start is reported first, then a bound that ended the run, then
            // xorriso's own reason; the exit code is given only when no reason was found.
            m_error =
                answer->run.outcome.kind == RunOutcome::FailedToStart
                    ? QStringLiteral("xorriso could not be started; install the xorriso "
                                     "package")
                : answer->run.outcome.kind == RunOutcome::Bounded
                    ? answer->run.outcome.BoundText(QStringLiteral("xorriso"))
                : reason.isEmpty()
                    ? QStringLiteral("xorriso ended with code %1").arg(answer->run.outcome.exitCode)
                    : reason;
        } else {
            m_setup = EditBootSetup::Parse(output, answer->image);
            if (!m_setup.dropped.isEmpty())
                Util::WriteLog(QStringLiteral("CPage4: boot options not kept: ") +
                               m_setup.dropped.join(QStringLiteral(" | ")));
        }
        emit sigfinished();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
