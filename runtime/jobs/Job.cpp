/*
 * Base of long-running work. Start resets the state and calls Run; subclasses run tools through
 * RunTool and work on threads through RunAside, then end with Succeed, Fail or a stop. A
 * generation counter, raised on each Start, lets callbacks left over from an earlier run be
 * dropped. Stop sets m_stop, terminates the tool and calls Halt. Once no tool or aside thread
 * remains, EndIfStoppedAndIdle runs CleanUpStopped on a thread and finishes as Stopped, or as
 * Failed after Abort. Finish emits finished at most once per run.
 */
#include "runtime/jobs/Job.h"

#include "runtime/jobs/JobQuestions.h"
#include "runtime/tools/CRunCommandThread.h"

#include <QThread>
#include <QTimer>

namespace {

// How often the rate is worked out, and how much a new reading weighs.
constexpr qint64 kRateEveryMs = 500;
// Each reading counts for 0.3 of the new rate: an old rate of 10 MB/s and a reading of 20 MB/s
// give 13 MB/s.
constexpr double kRateWeight = 0.3;

} // namespace

Job::Job(QObject* parent) : QObject(parent) {}

Job::~Job()
{
    // Threads that capture this must be joined before the members they use are destroyed.
    EndNow();
}

void Job::EndNow()
{
    m_stop = true;
    // A step aside may still use the job: it reads the stop and ends soon.
    for (QThread* thread : std::as_const(m_asides)) {
        // Disconnected so the queued finished handler, which would delete the thread a second
        // time, never runs.
        thread->disconnect(this);
        thread->wait();
        delete thread;
    }
    m_asides.clear();
    // The runners' destructors end their tools without grace.
    m_runner.reset();
    m_retired.Clear();
}

void Job::Start()
{
    // A Start during a run is ignored.
    if (m_running)
        return;
    // Callbacks that captured an older generation now return without acting.
    ++m_generation;
    m_outcome = JobOutcome();
    m_step.clear();
    m_stop = false;
    m_cancelled = false;
    m_abortText.clear();
    m_running = true;
    m_value = 0;
    m_maximum = 0;
    m_rate = 0;
    m_rateClock.invalidate();
    SetCanStop(true);
    Run();
}

void Job::Stop()
{
    // Repeated stops, and stops after the end, do nothing.
    if (!m_running || m_stop)
        return;
    m_stop = true;
    if (m_runner)
        m_runner->terminate();
    Halt();
    // Nothing under way: the job ends from the event loop, not inside the
    // caller's stack (which may be the job's own question).
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        // A restart before the timer fires changes the generation, so the new run is not ended.
        if (generation == m_generation)
            EndIfStoppedAndIdle();
    });
}

QString Job::StoppedText() const
{
    return QStringLiteral("The work was stopped.");
}

void Job::SetStep(const QString& text)
{
    if (text == m_step)
        return;
    m_step = text;
    emit stepChanged(text);
}

void Job::SetProgress(qint64 value, qint64 maximum, bool countingBytes)
{
    if (countingBytes) {
        // A value that drops, such as a new count starting at zero, restarts the measurement
        // instead of giving a negative rate.
        if (!m_rateClock.isValid() || value < m_rateValue) {
            m_rateClock.start();
            m_rateValue = value;
        } else if (m_rateClock.elapsed() >= kRateEveryMs) {
            // Example: 6,000,000 bytes over 600 ms gives 10,000,000 bytes per second.
            const double now = double(value - m_rateValue) * 1000.0 / double(m_rateClock.elapsed());
            m_rate = m_rate == 0 ? qint64(now)
                                 : qint64(kRateWeight * now + (1.0 - kRateWeight) * double(m_rate));
            m_rateClock.restart();
            m_rateValue = value;
        }
    }
    // The rate is updated even when this returns without a signal.
    if (value == m_value && maximum == m_maximum)
        return;
    m_value = value;
    m_maximum = maximum;
    emit progressChanged(value, maximum);
}

void Job::SetCanStop(bool canStop)
{
    if (canStop == m_canStop)
        return;
    m_canStop = canStop;
    emit canStopChanged(canStop);
}

void Job::Succeed(const QString& text, const QString& folder)
{
    Finish(JobOutcome::Done, text, folder);
}

void Job::Fail(const QString& text)
{
    Finish(JobOutcome::Failed, text, QString());
}

void Job::EndStopped()
{
    m_stop = true;
    EndIfStoppedAndIdle();
}

void Job::Abort(const QString& text)
{
    if (!m_running || m_stop)
        return;
    m_abortText = text;
    Stop();
}

void Job::EndCancelled()
{
    m_cancelled = true;
    EndStopped();
}

int Job::Choose(const QString& text, const QStringList& choices)
{
    // With no question handler, Choose gives -1 and Ask gives false.
    return m_questions ? m_questions->Choose(text, choices) : -1;
}

bool Job::Ask(const QString& text)
{
    return m_questions && m_questions->Ask(text);
}

void Job::Tell(const QString& text)
{
    if (m_questions)
        m_questions->Tell(text);
}

void Job::RunTool(const Tool& tool, std::function<void(const QString&)> onLine,
                  std::function<void(const RunOutcome&)> onEnd)
{
    if (m_stop) {
        EndIfStoppedAndIdle();
        return;
    }
    // The previous runner goes to m_retired instead of being destroyed here; EndNow clears that
    // store.
    m_retired.Add(std::move(m_runner));
    m_runner = std::make_unique<CRunCommandThread>();
    CRunCommandThread* runner = m_runner.get();
    runner->SetCommand(tool.program, tool.arguments);
    if (tool.hasEnvironment)
        runner->SetEnvironment(tool.environment);
    runner->SetBounds(tool.bounds);
    runner->SetInheritedDescriptor(tool.inheritedDescriptor);
    const int generation = m_generation;
    connect(runner, &CRunCommandThread::standoutputline, this,
            [this, runner, generation, onLine](const QString& line) {
                // Drops lines from an older runner or run, and every line after a stop.
                if (generation == m_generation && runner == m_runner.get() && !m_stop && onLine)
                    onLine(line);
            });
    connect(runner, &CRunCommandThread::sigfinished, this, [this, runner, generation, onEnd] {
        if (generation != m_generation || runner != m_runner.get())
            return;
        const RunOutcome end = runner->Outcome();
        // m_runner is emptied before onEnd, so onEnd may start the next tool through RunTool.
        m_retired.Add(std::move(m_runner));
        if (m_stop)
            EndIfStoppedAndIdle();
        else if (onEnd)
            onEnd(end);
    });
    // A stopped tool reports no end: its thread's end is what counts then.
    connect(runner, &QThread::finished, this, [this, runner, generation] {
        // Acts only after a stop, when sigfinished may never come.
        if (generation != m_generation || runner != m_runner.get() || !m_stop)
            return;
        m_retired.Add(std::move(m_runner));
        EndIfStoppedAndIdle();
    });
    runner->Start(QThread::InheritPriority);
}

void Job::RunAside(std::function<void()> work, std::function<void()> then, bool stoppable)
{
    // Work that is not stoppable still runs after a stop, and its then runs too.
    if (m_stop && stoppable) {
        EndIfStoppedAndIdle();
        return;
    }
    QThread* thread = QThread::create(std::move(work));
    m_asides << thread;
    const int generation = m_generation;
    connect(thread, &QThread::finished, this, [this, thread, generation, then, stoppable] {
        // Removed before then runs, so EndIfStoppedAndIdle can see the job as idle.
        m_asides.removeOne(thread);
        delete thread;
        if (generation != m_generation)
            return;
        if (m_stop && stoppable)
            EndIfStoppedAndIdle();
        else if (then)
            then();
    });
    thread->start();
}

void Job::EndIfStoppedAndIdle()
{
    // Goes on only for a running, stopped job with no tool, no aside thread and no cleanup already
    // under way.
    if (!m_running || !m_stop || m_runner || !m_asides.isEmpty() || m_cleaning)
        return;
    // Removing what was begun may take a while (many files): aside too.
    m_cleaning = true;
    QThread* thread = QThread::create([this] { CleanUpStopped(); });
    m_asides << thread;
    connect(thread, &QThread::finished, this, [this, thread] {
        m_asides.removeOne(thread);
        delete thread;
        m_cleaning = false;
        // Abort's text turns the stop into a failure; EndCancelled gives a stop with no text.
        if (!m_abortText.isEmpty())
            Finish(JobOutcome::Failed, m_abortText, QString());
        else
            Finish(JobOutcome::Stopped, m_cancelled ? QString() : StoppedText(), QString());
    });
    thread->start();
}

void Job::Finish(JobOutcome::Kind kind, const QString& text, const QString& folder)
{
    // A second Finish in the same run does nothing.
    if (!m_running)
        return;
    m_running = false;
    m_outcome.kind = kind;
    m_outcome.text = text;
    m_outcome.folder = folder;
    // A finished job shows its progress as full.
    if (kind == JobOutcome::Done && m_maximum > 0)
        SetProgress(m_maximum, m_maximum);
    emit finished();
}
