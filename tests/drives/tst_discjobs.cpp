#include "runtime/disc/DiscBurnJob.h"
#include "runtime/disc/DiscReadJob.h"
#include "runtime/disc/DriveCommandJob.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

QString Fake(const QString& script)
{
    return QStringLiteral(ORVANE_TEST_DIR "/fakes/drives/") + script;
}

// Runs a job to its end; false when it did not end in time.
bool RunToEnd(Job& job, int timeoutMs = 30000)
{
    QSignalSpy finished(&job, &Job::finished);
    job.Start();
    return !job.IsRunning() || finished.wait(timeoutMs);
}

// The fake tools' switches, cleared after each case.
struct FakeSwitches
{
    ~FakeSwitches()
    {
        for (const char* name :
             {"ORVANE_FAKE_ARGS", "ORVANE_FAKE_SECTORS", "ORVANE_FAKE_DELAY", "ORVANE_FAKE_OUTPUT"})
            qunsetenv(name);
    }
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

// The disc jobs on their own, without a window: wodim and readom are the
// scripts under tests/fakes/drives.
class TestDiscJobs final : public QObject
{
    Q_OBJECT

private slots:
    void burn_data()
    {
        QTest::addColumn<QString>("wodim");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("percents"); // every value the progress took
        QTest::newRow("burnt") << Fake("wodim-ok") << int(JobOutcome::Done)
                               << "Burning disc successfully." << QList<qint64>{1, 50, 100};
        QTest::newRow("write error half way")
            << Fake("wodim-write-error") << int(JobOutcome::Failed)
            << "Burning the disc failed: the drive reported a write error." << QList<qint64>{18};
        QTest::newRow("no disc") << Fake("wodim-no-disc") << int(JobOutcome::Failed)
                                 << "Burning the disc failed: there is no writable disc in the "
                                    "drive."
                                 << QList<qint64>{};
        QTest::newRow("wodim missing")
            << "/nonexistent/wodim" << int(JobOutcome::Failed)
            << "Burning the disc failed: the burning program could not be started."
            << QList<qint64>{};
    }

    // A burn cannot be stopped; its percentages follow wodim's track lines,
    // and its end is wodim's exit and error lines in the user's words.
    void burn()
    {
        QFETCH(QString, wodim);
        QFETCH(QList<qint64>, percents);
        TestEnv env;
        FakeSwitches switches;
        const QString args = env.Scratch() + QStringLiteral("/args");
        qputenv("ORVANE_FAKE_ARGS", QFile::encodeName(args));
        ToolPaths::SetOverride(ToolPaths::Cdrecord, wodim);
        const QString image = env.Scratch() + QStringLiteral("/disc.iso");
        DiscBurnJob job(QStringLiteral("1,1,0"), image);
        QList<qint64> seen;
        connect(&job, &Job::progressChanged, &job, [&seen](qint64 value, qint64 maximum) {
            if (maximum == 100 && value > 0)
                seen << value;
        });
        QSignalSpy finished(&job, &Job::finished);
        job.Start();
        QCOMPARE(job.Step(), QStringLiteral("Burning the disc..."));
        QVERIFY(!job.CanStop());
        QVERIFY(finished.wait(30000));
        QTEST(int(job.Outcome().kind), "kind");
        QTEST(job.Outcome().text, "text");
        QCOMPARE(seen, percents);
        if (QFileInfo(wodim).exists())
            QCOMPARE(ReadAll(args),
                     QByteArray("-v\n-eject\ndev=1,1,0\n-sao\ndriveropts=burnfree\n") +
                         QFile::encodeName(image) + '\n');
    }

    void read_data()
    {
        QTest::addColumn<QString>("readom");    // script|ORVANE_FAKE_OUTPUT
        QTest::addColumn<QByteArray>("before"); // the file before the read; "-" for none
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("size"); // the file after it, -1 for none
        QTest::newRow("whole disc") << Fake("readom-ok") << QByteArray("-") << int(JobOutcome::Done)
                                    << "Copy CD/DVD successfully!" << qint64(800 * 2048);
        QTest::newRow("whole disc over an older file")
            << Fake("readom-ok") << QByteArray("an older image") << int(JobOutcome::Done)
            << "Copy CD/DVD successfully!" << qint64(800 * 2048);
        QTest::newRow("sectors unreadable")
            << Fake("readom-bad-sectors") << QByteArray("-") << int(JobOutcome::Failed)
            << "Copying the disc failed: some sectors of the disc could not be read. The "
               "incomplete ISO file was removed."
            << qint64(-1);
        QTest::newRow("exit 0, half the sectors")
            << Fake("readom-ok") + "|half" << QByteArray("-") << int(JobOutcome::Failed)
            << "Copying the disc failed: the ISO file holds 819200 bytes, but the disc has 1638400 "
               "(800 sectors of 2048 bytes). The incomplete ISO file was removed."
            << qint64(-1);
        QTest::newRow("readom missing, the older file stays")
            << QStringLiteral("/nonexistent/readom") << QByteArray("an older image")
            << int(JobOutcome::Failed)
            << "Copying the disc failed: the reading program could not be started." << qint64(14);
    }

    // A read is whole only when the file holds every announced sector; any
    // other end leaves no file of its own behind, and never takes one it did
    // not write. Its steps follow readom's lines.
    void read()
    {
        QFETCH(QString, readom);
        QFETCH(QByteArray, before);
        QFETCH(qint64, size);
        TestEnv env;
        FakeSwitches switches;
        ToolPaths::SetOverride(ToolPaths::Readcd, readom.section(QLatin1Char('|'), 0, 0));
        qputenv("ORVANE_FAKE_OUTPUT", readom.section(QLatin1Char('|'), 1).toUtf8());
        const QString file = env.Scratch() + QStringLiteral("/copy.iso");
        if (before != "-") {
            QFile older(file);
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write(before);
        }
        DiscReadJob job(QStringLiteral("1,0,0"), file);
        QStringList steps;
        connect(&job, &Job::stepChanged, &job, [&steps](const QString& step) { steps << step; });
        QVERIFY(RunToEnd(job));
        QTEST(int(job.Outcome().kind), "kind");
        QTEST(job.Outcome().text, "text");
        QCOMPARE(QFileInfo(file).exists() ? QFileInfo(file).size() : -1, size);
        if (job.Outcome().IsDone()) {
            QCOMPARE(job.Outcome().folder, env.Scratch());
            QCOMPARE(steps, (QStringList{"Start reading...", "Reading Disc...",
                                         "Reading is completed,please wait a few seconds..."}));
            QCOMPARE(job.Value(), 800);
            QCOMPARE(job.Maximum(), 800);
        }
    }

    void stoppedRead_data()
    {
        QTest::addColumn<bool>("destroyed"); // the job goes instead of being stopped
        QTest::newRow("stopped") << false;
        QTest::newRow("destroyed") << true;
    }

    // A read that is stopped, or whose job goes while it reads, removes what
    // it wrote and says nothing; the job that goes has done so when it is gone.
    void stoppedRead()
    {
        QFETCH(bool, destroyed);
        TestEnv env;
        FakeSwitches switches;
        ToolPaths::SetOverride(ToolPaths::Readcd, Fake("readom-ok"));
        qputenv("ORVANE_FAKE_DELAY", "5");
        const QString file = env.Scratch() + QStringLiteral("/copy.iso");
        auto job = std::make_unique<DiscReadJob>(QStringLiteral("1,0,0"), file);
        QSignalSpy finished(job.get(), &Job::finished);
        job->Start();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 20000);
        if (destroyed) {
            job.reset();
            QVERIFY(!QFile::exists(file));
            return;
        }
        job->Stop();
        QVERIFY(finished.wait(20000));
        QCOMPARE(job->Outcome().kind, JobOutcome::Stopped);
        QVERIFY(job->Outcome().text.isEmpty());
        QVERIFY(!QFile::exists(file));
    }

    void driveCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("wodim");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("drives"); // lines naming a drive
        QTest::newRow("scan") << QStringList{"-scanbus"} << Fake("wodim-ok")
                              << int(JobOutcome::Done) << 8;
        QTest::newRow("eject") << QStringList{"-dev=1,0,0", "-eject"} << Fake("wodim-ok")
                               << int(JobOutcome::Done) << 0;
        QTest::newRow("wodim missing")
            << QStringList{"-scanbus"} << "/nonexistent/wodim" << int(JobOutcome::Failed) << 0;
    }

    // A scan or an eject hands its lines on and never has anything to tell.
    void driveCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, wodim);
        QFETCH(int, drives);
        TestEnv env;
        ToolPaths::SetOverride(ToolPaths::Cdrecord, wodim);
        DriveCommandJob job(arguments);
        QStringList lines;
        connect(&job, &DriveCommandJob::line, &job, [&lines](const QString& text) {
            if (text.contains(QLatin1Char(')')))
                lines << text;
        });
        QVERIFY(RunToEnd(job));
        QTEST(int(job.Outcome().kind), "kind");
        QVERIFY(job.Outcome().text.isEmpty());
        QCOMPARE(lines.size(), drives);
    }
};

QTEST_GUILESS_MAIN(TestDiscJobs)
#include "tst_discjobs.moc"
