/*
 * Drives StickWriteJob against FakePlatform, which maps the stick node to a folder. For each
 * ending it checks the outcome, its text, the stick calls the platform recorded, the steps from
 * formatting on and that the platform has let the stick go. World builds a small ISO with
 * genisoimage, registers a removable drive and leaves an old file on the stick, so a refusal can
 * be seen to format nothing. Failures come from FailStep and HoldStep on the machine, from a fake
 * 7-Zip chosen by SevenZipAs and from ORVANE_FAKE_DELAY. Answers replies to the job's questions
 * and records them.
 */
#include "platform/StickWriteJob.h"
#include "runtime/jobs/JobQuestions.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The node every Choice names and every expected call quotes.
const QString kStick = QStringLiteral("/dev/sdb1");
// Added to the outcome text when the unmount after a failure or a stop also fails.
const QString kStillMounted =
    QStringLiteral("\nThe USB disk is still mounted; do not remove it yet.");

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// 7-Zip as fake7z-unpack.sh does it (see there); empty: the real one.
void SevenZipAs(const QString& mode)
{
    // Empty mode clears the override, so ToolPaths resolves the real 7-Zip again, and removes the
    // fake's mode.
    if (mode.isEmpty()) {
        ToolPaths::SetOverride(ToolPaths::SevenZip, QString());
        qunsetenv("ORVANE_FAKE_UNPACK");
        return;
    }
    // The override is cleared first so that Resolve finds the real 7-Zip, whose path the script
    // receives in ORVANE_REAL_7Z; only then is the script installed in its place.
    ToolPaths::SetOverride(ToolPaths::SevenZip, QString());
    qputenv("ORVANE_REAL_7Z", QFile::encodeName(ToolPaths::Resolve(ToolPaths::SevenZip)));
    qputenv("ORVANE_FAKE_UNPACK", mode.toUtf8());
    ToolPaths::SetOverride(ToolPaths::SevenZip,
                           QStringLiteral(ORVANE_TEST_DIR "/usb/fake7z-unpack.sh"));
}

// Answers the job's one question as told and keeps what it was asked.
class Answers final : public JobQuestions
{
public:
    explicit Answers(bool yes) : m_yes(yes) {}
    // Picks the first option on yes and -1 otherwise.
    int Choose(const QString& text, const QStringList&) override
    {
        asked << text;
        return m_yes ? 0 : -1;
    }
    bool Ask(const QString& text) override
    {
        asked << text;
        return m_yes;
    }
    // Tell is recorded as well, so asked counts every dialogue, not only questions.
    void Tell(const QString& text) override { asked << text; }
    QStringList asked;

private:
    bool m_yes;
};

// A stick that is a folder on a fake machine, and a small image.
struct World
{
    World()
    {
        const QString source = env.Scratch() + QStringLiteral("/source");
        stick = env.Scratch() + QStringLiteral("/stick");
        image = env.Scratch() + QStringLiteral("/stick.iso");
        QString error;
        // ok is true only when both files and the ISO were made; the setup below runs regardless,
        // and each test checks ok first.
        ok = WriteFile(source + QStringLiteral("/README.TXT"), "read me\n") &&
             WriteFile(source + QStringLiteral("/sources/setup.bin"), QByteArray(200000, 's')) &&
             BootFixtures::Run(QStringLiteral("genisoimage"),
                               {QStringLiteral("-quiet"), QStringLiteral("-J"),
                                QStringLiteral("-R"), QStringLiteral("-o"), image, source},
                               &error);
        if (!ok)
            qWarning("image not built: %s", qPrintable(error));
        // 8 << 30 is 8 GiB, 8,589,934,592 bytes, as the drive's size.
        machine.AddRemovableDrive(kStick, 8ull << 30);
        machine.SetStickFolder(kStick, stick);
        // old.txt remains only when nothing was formatted; rows expecting no calls check for it.
        WriteFile(stick + QStringLiteral("/old.txt"), "old");
    }
    // Undoes the process-wide tool override and environment a test may have set, which would
    // otherwise carry over into the next row.
    ~World()
    {
        SevenZipAs(QString());
        qunsetenv("ORVANE_FAKE_DELAY");
    }

    // Every choice names the same node, image and label; only the scheme and the file system vary.
    StickWriteJob::Choice Choice(bool mbr, const QString& fileSystem) const
    {
        StickWriteJob::Choice choice;
        choice.node = kStick;
        choice.image = image;
        choice.fileSystem = fileSystem;
        choice.label = QStringLiteral("ORVANE");
        choice.mbr = mbr;
        return choice;
    }

    TestEnv env;
    FakePlatform machine;
    QString stick;
    QString image;
    bool ok = false;
};

} // namespace

// The stick write as a job, without a window: each way it ends, what it
// said, what it asked the machine to do, and that the machine was let go.
class TestStickWriteJob final : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void stops_data();
    void stops();
    void destroyedWhileFormatting();
    void imagesOwnNames_data();
    void imagesOwnNames();
};

void TestStickWriteJob::outcomes_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("mbr");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("steps"); // from formatting on
    // The steps a completed write reports from formatting through finishing; the MBR row adds the
    // boot sector step after them.
    const QStringList written{"The USB disk is formating...", "Burning the USB disk...",
                              "Checking the USB disk...", "Verifying the USB disk...",
                              "Finishing the USB disk..."};
    // MBR is the only ending that calls bootsector, after the unmount.
    QTest::newRow("MBR") << "" << true << int(JobOutcome::Done) << "Burning Successfully..."
                         << QStringList{"format /dev/sdb1 FAT32 ORVANE", "unmount /dev/sdb1",
                                        "bootsector /dev/sdb1 FAT32"}
                         << written + QStringList{"The USB disk is install bootsect..."};
    QTest::newRow("GPT: no boot sector")
        << "" << false << int(JobOutcome::Done) << "Burning Successfully..."
        << QStringList{"format /dev/sdb1 FAT32 ORVANE", "unmount /dev/sdb1"} << written;
    // The rights step fails first: no calls, no steps, and the old file stays.
    QTest::newRow("refused before formatting")
        << "rights" << true << int(JobOutcome::Failed)
        << "Writing a USB disk needs administrator rights. Nothing was formatted." << QStringList{}
        << QStringList{};
    // "format+unmount" matches both startsWith("format") and endsWith("unmount"), so both steps
    // fail and the text gains kStillMounted.
    QTest::newRow("format fails, the stick stays mounted")
        << "format+unmount" << true << int(JobOutcome::Failed)
        << "The USB disk could not be formatted. mkfs.vfat: no medium" + kStillMounted
        << QStringList{"format /dev/sdb1 FAT32 ORVANE", "unmount /dev/sdb1"}
        << QStringList{"The USB disk is formating...", "Finishing the USB disk..."};
    // The fake 7-Zip in "nothing" mode leaves the stick empty; checking names both image files as
    // missing, and verification never starts.
    QTest::newRow("7-Zip writes nothing")
        << "nothing" << false << int(JobOutcome::Failed)
        << "Copying the image onto the USB disk failed: 2 files of the image are missing or "
           "incomplete on the USB disk, among them \"README.TXT\" (missing), "
           "\"sources/setup.bin\" (missing)."
        << QStringList{"format /dev/sdb1 FAT32 ORVANE", "unmount /dev/sdb1"}
        << QStringList{"The USB disk is formating...", "Burning the USB disk...",
                       "Checking the USB disk...", "Finishing the USB disk..."};
    // What a failing stick does: it takes the bytes and gives others back.
    QTest::newRow("the stick gives other bytes back")
        << "corrupted" << false << int(JobOutcome::Failed)
        << "The USB disk was read back and does not hold what the image holds: "
           "sources/setup.bin differs at bytes 69,632-77,823. The USB disk may be failing, or "
           "was changed while it was written. Write it again, or use another one."
        << QStringList{"format /dev/sdb1 FAT32 ORVANE", "unmount /dev/sdb1"} << written;
    // "unmount" matches only endsWith, so the whole write runs before the unmount fails.
    QTest::newRow("unmount fails on GPT")
        << "unmount" << false << int(JobOutcome::Failed)
        << "The image was written, but the USB disk could not be unmounted; do not remove it "
           "yet. umount: busy"
        << QStringList{"format /dev/sdb1 FAT32 ORVANE", "unmount /dev/sdb1"} << written;
    // An isolinux image with NTFS on MBR raises one question; Answers(false) declines it, so the
    // job stops with empty text and no calls.
    QTest::newRow("BIOS start declined")
        << "isolinux" << true << int(JobOutcome::Stopped) << "" << QStringList{} << QStringList{};
}

void TestStickWriteJob::outcomes()
{
    QFETCH(QString, situation);
    QFETCH(bool, mbr);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, steps);
    World world;
    QVERIFY(world.ok);
    QString fileSystem = QStringLiteral("FAT32");
    if (situation == QLatin1String("rights"))
        world.machine.FailStep(situation,
                               QStringLiteral("Writing a USB disk needs administrator rights."));
    if (situation.startsWith(QLatin1String("format")))
        world.machine.FailStep(QStringLiteral("format"), QStringLiteral("mkfs.vfat: no medium"));
    if (situation.endsWith(QLatin1String("unmount")))
        world.machine.FailStep(QStringLiteral("unmount"), QStringLiteral("umount: busy"));
    if (situation == QLatin1String("nothing"))
        SevenZipAs(situation);
    if (situation == QLatin1String("isolinux")) {
        world.image = BootFixtures::Isolinux(world.env.Scratch()).iso;
        QVERIFY(!world.image.isEmpty());
        fileSystem = QStringLiteral("NTFS");
    }
    // Every row declines questions; only the isolinux row is expected to ask one.
    Answers answers(false);
    StickWriteJob job(world.machine, world.Choice(mbr, fileSystem));
    job.SetQuestions(&answers);
    QStringList seen;
    // Steps count from formatting on. In the corrupted row, 5,000 bytes of 'x' at offset 70,000
    // (up to 74,999) overwrite the stick's copy as verification starts; the expected range
    // 69,632-77,823 is 17 × 4096 up to 19 × 4096 − 1.
    connect(&job, &Job::stepChanged, &job, [&](const QString& step) {
        if (!seen.isEmpty() || step == QLatin1String("The USB disk is formating..."))
            seen << step;
        if (situation == QLatin1String("corrupted") &&
            step == QLatin1String("Verifying the USB disk...")) {
            QFile file(world.stick + QStringLiteral("/sources/setup.bin"));
            if (file.open(QIODevice::ReadWrite) && file.seek(70000))
                file.write(QByteArray(5000, 'x'));
        }
    });
    QSignalSpy finished(&job, &Job::finished);
    job.Start();
    // Right after Start the job is checking the image and can already be stopped.
    QCOMPARE(job.Step(), QStringLiteral("Checking the image..."));
    QVERIFY(job.CanStop());
    QVERIFY(finished.wait(60000));
    QTEST(int(job.Outcome().kind), "kind");
    QTEST(job.Outcome().text, "text");
    QCOMPARE(world.machine.StickCalls(), calls);
    QCOMPARE(seen, steps);
    // Whatever the ending, the machine must have let the stick go.
    QVERIFY(!world.machine.HoldsStick());
    QCOMPARE(answers.asked.size(), situation == QLatin1String("isolinux") ? 1 : 0);
    // With no stick calls nothing was formatted, so the old file is still there.
    if (calls.isEmpty())
        QVERIFY(QFile::exists(world.stick + QStringLiteral("/old.txt")));
}

void TestStickWriteJob::stops_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("unmountFails");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("calls");
    // Only listing stops before formatting; the other rows stop after it and expect the unmount
    // call.
    QTest::newRow("listing") << "listing" << false << StickWriteJob::StoppedBeforeFormatting()
                             << QStringList{};
    QTest::newRow("format") << "format" << false << StickWriteJob::StoppedAfterFormatting()
                            << QStringList{"format /dev/sdb1 FAT32 ORVANE", "unmount /dev/sdb1"};
    QTest::newRow("format, the stick stays mounted")
        << "format" << true << StickWriteJob::StoppedAfterFormatting() + kStillMounted
        << QStringList{"format /dev/sdb1 FAT32 ORVANE", "unmount /dev/sdb1"};
    QTest::newRow("unpack") << "unpack" << false << StickWriteJob::StoppedAfterFormatting()
                            << QStringList{"format /dev/sdb1 FAT32 ORVANE", "unmount /dev/sdb1"};
    QTest::newRow("boot sector") << "bootsector" << false << StickWriteJob::StoppedAfterFormatting()
                                 << QStringList{"format /dev/sdb1 FAT32 ORVANE",
                                                "unmount /dev/sdb1", "bootsector /dev/sdb1 FAT32"};
}

// Stop, in each step that can take long: the step ends within seconds, the
// stick is unmounted where formatting began, and the text says in what state
// the stick was left. Stop is offered no more once asked for.
void TestStickWriteJob::stops()
{
    QFETCH(QString, step);
    QFETCH(bool, unmountFails);
    QFETCH(QStringList, calls);
    World world;
    QVERIFY(world.ok);
    // The fakes read ORVANE_FAKE_DELAY; World's destructor clears it again.
    qputenv("ORVANE_FAKE_DELAY", "60");
    // Listing and unpacking are made slow through fake 7-Zip modes, formatting and the boot sector
    // through HoldStep.
    if (step == QLatin1String("listing"))
        SevenZipAs(QStringLiteral("slowlist"));
    if (step == QLatin1String("unpack"))
        SevenZipAs(QStringLiteral("slow"));
    if (step == QLatin1String("format") || step == QLatin1String("bootsector"))
        world.machine.HoldStep(step);
    if (unmountFails)
        world.machine.FailStep(QStringLiteral("unmount"), QStringLiteral("umount: busy"));
    StickWriteJob job(world.machine, world.Choice(true, QStringLiteral("FAT32")));
    QSignalSpy finished(&job, &Job::finished);
    job.Start();
    // 1.5 s lets the job reach the slow step, where it must still be running.
    QTest::qWait(1500);
    QVERIFY(job.IsRunning());
    QElapsedTimer clock;
    clock.start();
    // Stop switches the step to Stopping and withdraws the offer at once; finishing must come
    // within 15,000 ms.
    job.Stop();
    QCOMPARE(job.Step(), QStringLiteral("Stopping..."));
    QVERIFY(!job.CanStop());
    QVERIFY(finished.wait(15000));
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(job.Outcome().kind, JobOutcome::Stopped);
    QTEST(job.Outcome().text, "text");
    QCOMPARE(world.machine.StickCalls(), calls);
    QVERIFY(!world.machine.HoldsStick());
}

// A write whose job goes (the program ends) stops its step and lets the
// machine go before the job is gone.
void TestStickWriteJob::destroyedWhileFormatting()
{
    World world;
    QVERIFY(world.ok);
    world.machine.HoldStep(QStringLiteral("format"));
    auto job =
        std::make_unique<StickWriteJob>(world.machine, world.Choice(true, QStringLiteral("FAT32")));
    job->Start();
    // Waits up to 30 s for formatting to begin, then 300 ms more so the held step is under way.
    QTRY_COMPARE_WITH_TIMEOUT(job->Step(), QStringLiteral("The USB disk is formating..."), 30000);
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    // Destroying the job must take under 5 s, leave only the format call with no unmount, and
    // release the stick.
    job.reset();
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(world.machine.StickCalls(), QStringList{"format /dev/sdb1 FAT32 ORVANE"});
    QVERIFY(!world.machine.HoldsStick());
}

// The stick gets the names the image gives a Linux reader (Rock Ridge, not
// 7-Zip's Joliet names cut at 64 characters); a name no stick can hold is
// refused before anything is formatted.
void TestStickWriteJob::imagesOwnNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // empty: written
    // Far longer than Joliet's 64 characters, with accented letters in the middle.
    const QString longName =
        QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_"
                       "\u00fcn\u00efc\u00f8d\u00e9_bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
                       "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.txt");
    QTest::newRow("long Unicode name") << longName << QString();
    QTest::newRow("colon") << QStringLiteral("a:b.txt")
                           << QStringLiteral("The image holds names that FAT32 cannot hold (at "
                                             "most 255 characters, none of \" * : < > ? \\ |, "
                                             "no dot or space at the end): \"docs/a:b.txt\" "
                                             "(holds \":\"). Nothing was formatted.");
    // Refusals are matched with contains, so this row checks only the reason.
    QTest::newRow("trailing dot") << QStringLiteral("notes.") << QStringLiteral("(ends in a dot)");
}

void TestStickWriteJob::imagesOwnNames()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    World world;
    QVERIFY(world.ok);
    // A second image holding the row's name under docs replaces World's image at the same path;
    // -input-charset utf-8 lets genisoimage take the accented name.
    const QString source = world.env.Scratch() + QStringLiteral("/named");
    QVERIFY(WriteFile(source + QStringLiteral("/docs/") + name, "named\n"));
    QVERIFY(WriteFile(source + QStringLiteral("/README.TXT"), "read me\n"));
    QString error;
    QVERIFY2(BootFixtures::Run(QStringLiteral("genisoimage"),
                               {QStringLiteral("-quiet"), QStringLiteral("-input-charset"),
                                QStringLiteral("utf-8"), QStringLiteral("-J"), QStringLiteral("-R"),
                                QStringLiteral("-o"), world.image, source},
                               &error),
             qPrintable(error));
    // Questions are answered yes so that none can stop the write.
    Answers answers(true);
    StickWriteJob job(world.machine, world.Choice(false, QStringLiteral("FAT32")));
    job.SetQuestions(&answers);
    QSignalSpy finished(&job, &Job::finished);
    job.Start();
    QVERIFY(finished.wait(60000));
    if (refusal.isEmpty()) {
        QCOMPARE(job.Outcome().text, QStringLiteral("Burning Successfully..."));
        QFile file(world.stick + QStringLiteral("/docs/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("named\n"));
        // docs must hold exactly this one name, with no shortened variant beside it.
        QCOMPARE(QDir(world.stick + QStringLiteral("/docs")).entryList(QDir::Files),
                 QStringList{name});
    } else {
        QCOMPARE(int(job.Outcome().kind), int(JobOutcome::Failed));
        QVERIFY2(job.Outcome().text.contains(refusal), qPrintable(job.Outcome().text));
        // A refusal comes before any stick call, so the old file is untouched.
        QVERIFY(world.machine.StickCalls().isEmpty());
        QVERIFY(QFile::exists(world.stick + QStringLiteral("/old.txt")));
    }
}
// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestStickWriteJob)
#include "tst_stickwritejob.moc"
