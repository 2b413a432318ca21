/*
 * Drives Job subclasses through their lifecycle against fake runner programs: a tool run and its
 * output lines, a step aside that may or may not honour a stop, a question put through
 * JobQuestions, and the final done, failed or stopped outcome. StepsJob chains its optional steps
 * through callbacks, so each step starts only from the end of the one before. EndingJob checks
 * from its own destructor that EndNow() returns only after its aside work and its tool have ended,
 * recording what it found in a Remains that outlives it. Tool processes are checked from outside
 * with kill(pid, 0).
 */
#include "runtime/jobs/Job.h"
#include "runtime/jobs/JobQuestions.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

QString fake(const char* name)
{
    return QStringLiteral(ORVANE_TEST_DIR "/fakes/runner/") + QLatin1String(name);
}

// Signal 0 only checks that the process exists, and ESRCH means there is no such process. A pid of
// 0 or less never counts as gone, since kill would then address a process group instead.
bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A job made of the steps a test asks for: a tool, then a step aside, then
// a question, each optional.
class StepsJob final : public Job
{
public:
    // Empty means no tool step; Run then goes straight to AfterTool.
    QString program;
    bool aside = false;
    bool asideStoppable = true;
    int asideMs = 0;
    QString question;

    // Each output line of the tool, in order; PidOf reads the first.
    QStringList lines;
    // Counts CleanUpStopped() calls; the stop tests expect exactly one, or none when the job did
    // not stop.
    int cleanedUp = 0;
    // Atomic because the step aside's function sets it while the test reads it.
    std::atomic<bool> asideSawStop{false};
    // -2 marks that Choose was never called, distinct from the -1 a dismissed question gives and
    // the 1 that Answers returns.
    int answer = -2;

protected:
    void Run() override
    {
        SetStep(QStringLiteral("running"));
        if (!program.isEmpty()) {
            Tool tool;
            tool.program = program;
            // Run returns right after starting the tool, and the rest of the job goes on from the
            // end callback. That callback fails the job when the tool did not succeed and
            // otherwise moves on to AfterTool.
            RunTool(
                tool, [this](const QString& line) { lines << line; },
                [this](const RunOutcome& end) {
                    if (!end.Succeeded()) {
                        Fail(QStringLiteral("the tool failed"));
                        return;
                    }
                    AfterTool();
                });
            return;
        }
        AfterTool();
    }
    void CleanUpStopped() override { ++cleanedUp; }
    QString StoppedText() const override { return QStringLiteral("stopped, nothing kept"); }

private:
    void AfterTool()
    {
        if (!aside) {
            Ask();
            return;
        }
        // CanStop reports false for the whole of a step aside that cannot be stopped; the
        // finishing callback sets it back to true before the question.
        SetCanStop(asideStoppable);
        RunAside(
            [this] {
                QElapsedTimer clock;
                clock.start();
                // Polls every 10 ms until asideMs has passed, leaving early only when the step is
                // stoppable and a stop was requested.
                while (clock.elapsed() < asideMs) {
                    if (asideStoppable && IsStopping()) {
                        asideSawStop = true;
                        return;
                    }
                    QThread::msleep(10);
                }
            },
            [this] {
                SetCanStop(true);
                Ask();
            },
            asideStoppable);
    }
    void Ask()
    {
        if (!question.isEmpty())
            answer = Choose(question, {QStringLiteral("Yes"), QStringLiteral("No")});
        // The "/tmp" folder comes back as Outcome().folder in the questions test.
        Succeed(QStringLiteral("done"), QStringLiteral("/tmp"));
    }
};

class Answers final : public JobQuestions
{
public:
    int Choose(const QString& text, const QStringList& choices) override
    {
        // Records "Replace?:Yes/No" for the question StepsJob asks.
        asked << text + QLatin1Char(':') + choices.join(QLatin1Char('/'));
        // Always picks index 1, so StepsJob's answer becomes 1.
        return 1;
    }
    bool Ask(const QString&) override { return true; }
    void Tell(const QString& text) override { asked << text; }
    QStringList asked;
};

qint64 PidOf(const QStringList& lines)
{
    // The number is read from the first line's fifth character on. With no lines, or no number
    // there, the result is 0, which processGone never treats as gone.
    return lines.isEmpty() ? 0 : lines.first().mid(4).toLongLong();
}

// What a derived job found as its destructor went on after EndNow().
struct Remains
{
    std::atomic<bool> asideRunning{false};
    qint64 pid = 0;
    // Both start true so that, if the destructor never records anything, the test's checks fail
    // rather than pass.
    bool asideRanAfter = true;
    bool toolLivedAfter = true;
};

// A job whose steps use its own members until they are told to stop.
class EndingJob final : public Job
{
public:
    EndingJob(Remains& remains, const QString& program) : m_remains(remains), m_program(program) {}
    // EndNow() comes first so that the two samples taken after it show what was still running once
    // it returned.
    ~EndingJob() override
    {
        EndNow();
        m_remains.asideRanAfter = m_remains.asideRunning.load();
        m_remains.toolLivedAfter = !processGone(m_remains.pid);
    }

protected:
    void Run() override
    {
        if (!m_program.isEmpty()) {
            Tool tool;
            tool.program = m_program;
            RunTool(tool,
                    [this](const QString& line) {
                        // Only the first line's pid is kept.
                        if (m_remains.pid == 0)
                            m_remains.pid = line.mid(4).toLongLong();
                    },
                    {});
            return;
        }
        RunAside(
            [this] {
                m_remains.asideRunning = true;
                while (!IsStopping())
                    QThread::msleep(10);
                // Still busy a while after the request, with the job's members.
                QThread::msleep(300);
                // m_seen is a member of the derived job, so this write after the stop request
                // would touch a destroyed object if the destructor went on before the aside ended.
                m_seen = QStringLiteral("ended");
                m_remains.asideRunning = false;
            },
            {});
    }

private:
    Remains& m_remains;
    QString m_program;
    QString m_seen;
};

} // namespace

class TestJobs final : public QObject
{
    Q_OBJECT
private slots:
    // The three endings, each once, with the job's own words.
    void endings_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("done") << fake("print-args") << int(JobOutcome::Done) << "done";
        QTest::newRow("tool fails")
            << fake("exit-code") << int(JobOutcome::Failed) << "the tool failed";
        QTest::newRow("tool missing")
            << fake("no-such-tool") << int(JobOutcome::Failed) << "the tool failed";
    }
    void endings()
    {
        QFETCH(QString, program);
        StepsJob job;
        job.program = program;
        QSignalSpy finished(&job, &Job::finished);
        job.Start();
        QVERIFY(job.IsRunning());
        QVERIFY(finished.wait(20000));
        // Gives a second finished signal time to arrive, so the count of 1 shows it came only
        // once.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!job.IsRunning());
        QTEST(int(job.Outcome().kind), "kind");
        QTEST(job.Outcome().text, "text");
    }

    // Stop ends the tool (one that ignores SIGTERM too) without the caller
    // waiting, cleans up once, and ends the job Stopped.
    void stopDuringATool_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("honours SIGTERM") << fake("ticker");
        QTest::newRow("ignores SIGTERM") << fake("stubborn");
    }
    void stopDuringATool()
    {
        QFETCH(QString, program);
        StepsJob job;
        job.program = program;
        QSignalSpy finished(&job, &Job::finished);
        job.Start();
        // Two lines mean the tool has started and its first line, the one carrying the pid, is in.
        QTRY_VERIFY_WITH_TIMEOUT(job.lines.size() >= 2, 20000);
        const qint64 pid = PidOf(job.lines);
        QElapsedTimer clock;
        clock.start();
        job.Stop();
        // Stop() has to return within 100 ms; the job is still running after it and ends later
        // through finished.
        QVERIFY2(clock.elapsed() < 100, "Stop() waited for the tool");
        QVERIFY(job.IsRunning());
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(job.Outcome().kind, JobOutcome::Stopped);
        QCOMPARE(job.Outcome().text, QStringLiteral("stopped, nothing kept"));
        QCOMPARE(job.cleanedUp, 1);
        QVERIFY(processGone(pid));
    }

    // A step aside that can be stopped reads the request and the job ends
    // Stopped; one that cannot goes on to its end and the job with it.
    void stopDuringAStepAside_data()
    {
        QTest::addColumn<bool>("stoppable");
        QTest::addColumn<int>("kind");
        QTest::newRow("stoppable") << true << int(JobOutcome::Stopped);
        QTest::newRow("not stoppable") << false << int(JobOutcome::Done);
    }
    void stopDuringAStepAside()
    {
        QFETCH(bool, stoppable);
        StepsJob job;
        job.aside = true;
        job.asideStoppable = stoppable;
        job.asideMs = 1000;
        QSignalSpy finished(&job, &Job::finished);
        QSignalSpy canStop(&job, &Job::canStopChanged);
        job.Start();
        QCOMPARE(job.CanStop(), stoppable);
        // Lets the step aside begin before the stop request.
        QTest::qWait(100);
        job.Stop();
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.count(), 1);
        QTEST(int(job.Outcome().kind), "kind");
        QCOMPARE(job.asideSawStop.load(), stoppable);
        QCOMPARE(job.cleanedUp, stoppable ? 1 : 0);
        QVERIFY(job.CanStop());
    }

    // Questions go to whoever answers them; without anyone they are dismissed.
    void questions()
    {
        StepsJob alone;
        alone.question = QStringLiteral("Replace?");
        // With neither a tool nor a step aside, answer is read straight after Start with no wait.
        // No JobQuestions was set, so the question is dismissed with -1.
        alone.Start();
        QCOMPARE(alone.answer, -1);

        Answers answers;
        StepsJob asked;
        asked.question = QStringLiteral("Replace?");
        asked.SetQuestions(&answers);
        asked.Start();
        QCOMPARE(asked.answer, 1);
        QCOMPARE(answers.asked, QStringList{"Replace?:Yes/No"});
        QCOMPARE(asked.Outcome().folder, QStringLiteral("/tmp"));
    }

    // A job that goes while its tool runs takes the tool with it.
    void destroyedWhileRunning()
    {
        auto job = std::make_unique<StepsJob>();
        job->program = fake("stubborn");
        job->Start();
        QTRY_VERIFY_WITH_TIMEOUT(job->lines.size() >= 1, 20000);
        const qint64 pid = PidOf(job->lines);
        // Destroying the job must end the tool, even the one that ignores SIGTERM, within five
        // seconds.
        job.reset();
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 5000);
    }

    // A derived job's destructor that calls EndNow() goes on only once its
    // step aside and its tool (one that ignores SIGTERM too) have ended.
    void endNowInADestructor_data()
    {
        QTest::addColumn<QString>("program"); // empty: a step aside
        QTest::newRow("step aside") << QString();
        QTest::newRow("tool") << fake("stubborn");
    }
    void endNowInADestructor()
    {
        QFETCH(QString, program);
        Remains remains;
        auto job = std::make_unique<EndingJob>(remains, program);
        job->Start();
        // The job is destroyed only once its step aside is busy or its tool's pid is known, so
        // EndNow() has something to wait for.
        if (program.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(remains.asideRunning.load(), 5000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(remains.pid > 0, 20000);
        job.reset();
        // Checked at once after reset, with no waiting, so these hold only if the destructor's
        // EndNow() waited.
        QVERIFY(!remains.asideRanAfter);
        if (!program.isEmpty())
            QVERIFY(!remains.toolLivedAfter);
    }
};

QTEST_GUILESS_MAIN(TestJobs)
#include "tst_jobs.moc"
