#pragma once

#include "runtime/jobs/JobOutcome.h"
#include "runtime/tools/RetiredRunners.h"
#include "runtime/tools/RunBounds.h"
#include "runtime/tools/RunOutcome.h"
#include "runtime/tools/StopFlag.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <memory>

class CRunCommandThread;
class JobQuestions;
class QThread;

// One operation of the program (listing, extracting, building an image, a
// stick write, a burn...): it runs on the thread that starts it without ever
// blocking it, runs its tools and its long steps aside, reports progress and
// its current step, asks through JobQuestions, and ends exactly once with an
// outcome. It never makes a widget: a window binds one progress dialog to
// it and shows its outcome; the command line prints them.
class Job : public QObject
{
    Q_OBJECT
public:
    explicit Job(QObject* parent = nullptr);
    // A job destroyed while it runs ends its tool at once.
    ~Job() override;

    // Where questions go; without any, every question is dismissed.
    void SetQuestions(JobQuestions* questions) { m_questions = questions; }

    void Start();
    // Asks the job to stop: its tool is ended and its step aside told; the
    // job ends Stopped once they have, after it removed what it had begun.
    // A job in a step that cannot be stopped ends when that step does.
    void Stop();

    bool IsRunning() const { return m_running; }
    bool IsStopping() const { return m_stop.load(); }
    const JobOutcome& Outcome() const { return m_outcome; }

    qint64 Value() const { return m_value; }
    qint64 Maximum() const { return m_maximum; }
    QString Step() const { return m_step; }
    // Bytes a second, where the progress counts bytes; 0 otherwise.
    qint64 BytesPerSecond() const { return m_rate; }
    // Whether the current step can be stopped.
    bool CanStop() const { return m_canStop; }

signals:
    void progressChanged(qint64 value, qint64 maximum);
    void stepChanged(const QString& text);
    void canStopChanged(bool canStop);
    // Once, after the outcome is set.
    void finished();

protected:
    // Begins the work; the job goes on from the callbacks of its steps.
    virtual void Run() = 0;
    // Stop() was called: a job that runs work of its own kind (not through
    // RunTool or RunAside) ends it here. The default does nothing.
    virtual void Halt() {}
    // Called once the job stops (after Stop(), once its tool and step ended):
    // removes what the job had begun. The default does nothing.
    virtual void CleanUpStopped() {}
    // The outcome of a stopped job; the default says only that it stopped.
    virtual QString StoppedText() const;

    void SetStep(const QString& text);
    // counting bytes: the rate is derived from the values.
    void SetProgress(qint64 value, qint64 maximum, bool countingBytes = false);
    void SetCanStop(bool canStop);
    // A line for the log, kept with the outcome.
    void AddLog(const QString& line) { m_outcome.log << line; }

    void Succeed(const QString& text, const QString& folder = QString());
    void Fail(const QString& text);
    // Ends the job Stopped now (CleanUpStopped() first); for jobs that notice
    // the stop themselves.
    void EndStopped();
    // Ends it as the user's own choice at a question: Stopped, with nothing
    // to tell (CleanUpStopped() first).
    void EndCancelled();
    // Ends a job whose tool showed it cannot succeed: the tool is stopped as
    // by Stop(), then the job fails with text (CleanUpStopped() first).
    void Abort(const QString& text);

    int Choose(const QString& text, const QStringList& choices);
    bool Ask(const QString& text);
    void Tell(const QString& text);
    // Read by work aside: set once the user asked to stop.
    const StopFlag* StopRequested() const { return &m_stop; }

    // One tool run. Lines reach onLine on this thread; onEnd gets how it
    // ended unless the job was stopped meanwhile (then the job ends Stopped
    // once the tool's thread has ended, without waiting for it here).
    struct Tool
    {
        QString program;
        QStringList arguments;
        RunBounds bounds;
        QProcessEnvironment environment;
        bool hasEnvironment = false;
        int inheritedDescriptor = -1;
    };
    void RunTool(const Tool& tool, std::function<void(const QString& line)> onLine,
                 std::function<void(const RunOutcome& end)> onEnd);
    // Blocking work on a thread of its own; then continues here. A stoppable
    // step reads StopRequested(), and after a stop the job ends Stopped
    // instead of going on; a step that cannot be stopped (the page's Stop is
    // off meanwhile) always goes on to then.
    void RunAside(std::function<void()> work, std::function<void()> then, bool stoppable = true);

    // For the destructor of a derived job: ends the tool and every step aside
    // (its cleaning too) and waits for them, so that none of them still uses
    // the derived job's members once its destructor goes on. Reports nothing.
    void EndNow();

private:
    void Finish(JobOutcome::Kind kind, const QString& text, const QString& folder);
    void EndIfStoppedAndIdle();

    JobQuestions* m_questions = nullptr;
    JobOutcome m_outcome;
    bool m_running = false;
    StopFlag m_stop{false};
    bool m_canStop = true;
    QString m_step;
    qint64 m_value = 0;
    qint64 m_maximum = 0;
    qint64 m_rate = 0;
    QElapsedTimer m_rateClock;
    qint64 m_rateValue = 0;

    std::unique_ptr<CRunCommandThread> m_runner;
    RetiredRunners m_retired;
    QList<QThread*> m_asides;
    bool m_cleaning = false;
    bool m_cancelled = false; // ended at a question: nothing to tell
    QString m_abortText;      // ended for a reason of its own: fails with this
    int m_generation = 0;     // callbacks of an earlier run of a restarted job are void
};
