/*
 * Drives the edit page's parts without the page: StagingWait, which waits for unpacking and queued
 * copies and ends as Staged or Incomplete, and EditSaveJob, which builds an image with xorriso.
 * init gives each test a fresh TestEnv, StagingArea, CFileCopy and StagingWait, whose unpacking
 * hooks read and change this object's fields, and cleanup destroys them in reverse order. Once
 * runs checks while a wait is in progress, CopierGate holds the copier so a wait stays open, and
 * Leftovers confirms that the wait's .barrier-* marker files are gone. A data-driven case checks
 * how CPage4 tells boot pseudo entries from real paths.
 */
#include "pages/edit/CPage4.h"
#include "runtime/edit/EditSaveJob.h"
#include "runtime/edit/StagingWait.h"
#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/StagingArea.h"
#include "runtime/image/Iso9660Reader.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/CopierGate.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace {

// One minute per wait.
constexpr int kWaitMs = 60000;

// Runs check on the event loop once condition holds.
void Once(QObject* context, std::function<bool()> condition, std::function<void()> check)
{
    // Parented to context, so the timer goes with it if condition never holds; it polls every 5 ms
    // and stops itself before running check, so check runs only once.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, condition, check]() {
        if (!condition())
            return;
        timer->stop();
        timer->deleteLater();
        check();
    });
    timer->start(5);
}

} // namespace

// The edit page's waits and save build, driven directly.
class TestEditPieces : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<StagingArea> m_staging;
    std::unique_ptr<CFileCopy> m_copier;
    std::unique_ptr<StagingWait> m_wait;
    // Returned by the wait's first hook; while true the wait stays in its unpacking step.
    bool m_unpacking = false;
    // Returned by the third hook; true makes the wait end Incomplete.
    bool m_unpackFailed = false;
    // Times the fourth hook ran; waitsForTheUnpackingFirst expects 0 during unpacking and 1 after.
    int m_released = 0;
    // What the wait said last.
    QString m_step;
    // Both stay -1 until the wait reports progress.
    qint64 m_value = -1;
    qint64 m_maximum = -1;

    // Nothing of the waits' marker files is left beside the staging folder.
    QStringList Leftovers() const
    {
        // Markers sit in the staging folder's parent, named after its last part plus .barrier-*,
        // so the pattern is built from those two pieces.
        const QFileInfo area(m_staging->Path());
        return QDir(area.path()).entryList({area.fileName() + ".barrier-*"}, QDir::Files);
    }

    // Starts a wait and returns how it ended; nothing when it did not.
    std::optional<StagingWait::Result> Wait(int timeoutMs = kWaitMs)
    {
        // The spy exists before Start, so an end signalled during Start is caught and isEmpty
        // skips the wait; the Result is the first argument of the first emission.
        QSignalSpy ended(m_wait.get(), &StagingWait::ended);
        m_wait->Start(QStringLiteral("test"));
        if (ended.isEmpty() && !ended.wait(timeoutMs))
            return std::nullopt;
        return ended.constFirst().constFirst().value<StagingWait::Result>();
    }

private slots:
    // 7-Zip's pseudo entries for boot images, told from entries by their first part.
    void bootPseudoEntries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("boot");
        // Only a first part exactly equal to [BOOT], split on / or \, counts; a longer name, a
        // deeper position or a leading separator does not.
        QTest::newRow("listed") << "[BOOT]/1-Boot-NoEmul.img" << true;
        QTest::newRow("item path") << "[BOOT]\\2-Boot-FD.img" << true;
        QTest::newRow("the folder") << "[BOOT]" << true;
        QTest::newRow("longer first part") << "[BOOT]x/1.img" << false;
        QTest::newRow("deeper") << "a/[BOOT]/1.img" << false;
        QTest::newRow("leading separator") << "\\[BOOT]/1.img" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("plain file") << "boot.img" << false;
    }
    void bootPseudoEntries()
    {
        QFETCH(QString, path);
        QFETCH(bool, boot);
        QCOMPARE(CPage4::IsBootPseudoEntry(path), boot);
    }

    // Lets QSignalSpy store ended's argument so Wait can read it back with value<>().
    void initTestCase() { qRegisterMetaType<StagingWait::Result>(); }

    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_staging = std::make_unique<StagingArea>();
        QVERIFY(m_staging->IsReady());
        m_copier = std::make_unique<CFileCopy>();
        m_unpacking = false;
        m_unpackFailed = false;
        m_released = 0;
        m_step.clear();
        m_value = m_maximum = -1;
        // Hooks in order: still unpacking, progress (fixed at 42), unpacking failed, and one
        // counted in m_released; all but the second read or change this object's fields.
        m_wait = std::make_unique<StagingWait>(
            *m_copier, *m_staging,
            StagingWait::Unpacking{[this]() { return m_unpacking; }, []() { return 42; },
                                   [this]() { return m_unpackFailed; },
                                   [this]() { ++m_released; }});
        connect(m_wait.get(), &StagingWait::stepChanged, this,
                [this](const QString& text) { m_step = text; });
        connect(m_wait.get(), &StagingWait::progressChanged, this,
                [this](qint64 value, qint64 maximum) {
                    m_value = value;
                    m_maximum = maximum;
                });
    }

    void cleanup()
    {
        // Reset in reverse order of creation, since the wait holds the copier and staging area it
        // was built with.
        m_wait.reset();
        m_copier.reset();
        m_staging.reset();
        m_env.reset();
    }

    // While the image unpacks the wait tells its percentage; the held
    // changes are handed on once, when it has ended.
    void waitsForTheUnpackingFirst()
    {
        m_unpacking = true;
        bool seen = false;
        // While the wait waits, records whether it said the extract step at 42 of 100 with no
        // release yet, then clears m_unpacking so the wait can finish.
        Once(
            this, [this]() { return m_wait->IsWaiting(); },
            [this, &seen]() {
                seen = m_step == QStringLiteral("Extracting iso...") && m_value == 42 &&
                       m_maximum == 100 && m_released == 0;
                m_unpacking = false;
            });
        QCOMPARE(Wait(), std::optional(StagingWait::Staged));
        QVERIFY(seen);
        QCOMPARE(m_released, 1);
        QCOMPARE(Leftovers(), QStringList());
    }

    // The copy wait counts kilobytes of what the copier still has to copy.
    void copyWaitCountsKilobytes()
    {
        const QString big = m_env->Scratch() + "/big.bin";
        // 4 << 20 is 4,194,304 bytes, so the wait's maximum in kilobytes is 4,194,304 / 1024 =
        // 4096.
        QVERIFY(IsoFixture::WriteFile(big, QByteArray(4 << 20, 'b')));
        CopierGate gate(m_env->Scratch());
        // The gate keeps the task pending while Once reads the wait's maximum and step, then lets
        // it go.
        QVERIFY(gate.Hold(*m_copier));
        m_copier->AddTask(big, m_staging->Path() + "/big.bin", CopyTask::Copy);
        qint64 maximum = 0;
        QString said;
        Once(
            this, [this]() { return m_wait->IsWaiting(); },
            [&]() {
                maximum = m_maximum;
                said = m_step;
                gate.Release();
            });
        QCOMPARE(Wait(), std::optional(StagingWait::Staged));
        QCOMPARE(said, QStringLiteral("Copy files and directories..."));
        QCOMPARE(maximum, qint64(4096));
        QCOMPARE(QFileInfo(m_staging->Path() + "/big.bin").size(), qint64(4 << 20));
    }

    void failuresMakeItIncomplete_data()
    {
        QTest::addColumn<bool>("unpackFailed");
        QTest::addColumn<bool>("taskFails");
        QTest::newRow("unpacking failed") << true << false;
        QTest::newRow("a task failed") << false << true;
    }

    void failuresMakeItIncomplete()
    {
        QFETCH(bool, unpackFailed);
        QFETCH(bool, taskFails);
        m_unpackFailed = unpackFailed;
        // The source does not exist, so this copy task fails.
        if (taskFails)
            m_copier->AddTask(m_env->Scratch() + "/missing.txt", m_staging->Path() + "/x.txt",
                              CopyTask::Copy);
        QCOMPARE(Wait(), std::optional(StagingWait::Incomplete));
        // A failed change stays missing: every later wait tells it, until a
        // load resets the copier's failures.
        QCOMPARE(Wait(), std::optional(StagingWait::Incomplete));
        // Log lines come only from a failed task, not from a failed unpack.
        QCOMPARE(m_wait->TakeLogLines().isEmpty(), !taskFails);
        m_unpackFailed = false;
        // With both causes cleared, the same wait now ends Staged.
        m_copier->ResetFailures();
        QCOMPARE(Wait(), std::optional(StagingWait::Staged));
    }

    // Stop ends the wait at once, without an end to tell; a new one works.
    void stopEndsTheWait()
    {
        CopierGate gate(m_env->Scratch());
        QVERIFY(gate.Hold(*m_copier));
        Once(
            this, [this]() { return m_wait->IsWaiting() && !Leftovers().isEmpty(); },
            [this]() { m_wait->Stop(); });
        // A second with no ended signal shows that Stop ended the wait silently.
        QCOMPARE(Wait(1000), std::nullopt);
        QVERIFY(!m_wait->IsWaiting());
        QCOMPARE(Leftovers(), QStringList());
        gate.Release();
        QCOMPARE(Wait(), std::optional(StagingWait::Staged));
    }

    // The owner (and with it the wait) may go while it waits: nothing comes
    // after, and no marker stays.
    void goneWhenDestroyed()
    {
        CopierGate gate(m_env->Scratch());
        QVERIFY(gate.Hold(*m_copier));
        QSignalSpy ended(m_wait.get(), &StagingWait::ended);
        m_wait->Start(QStringLiteral("test"));
        QTRY_VERIFY(!Leftovers().isEmpty());
        // Destroying the wait mid-wait must remove its marker at once; after the gate opens, 100
        // ms of events must still bring no ended signal.
        m_wait.reset();
        QCOMPARE(Leftovers(), QStringList());
        gate.Release();
        QTest::qWait(100);
        QCOMPARE(ended.size(), 0);
    }

    // xorriso writes the part file; the chosen name gets it on success.
    void saveBuildsTheImage()
    {
        const QString source = m_env->Scratch() + "/source";
        QVERIFY(IsoFixture::WriteFile(source + "/readme.txt", "read me"));
        const QString image = m_env->Scratch() + "/in.iso";
        QString error;
        QVERIFY2(IsoFixture::MakeImage(source, image, {"-R", "-J"}, &error), qPrintable(error));
        const QString out = m_env->Scratch() + "/out.iso";
        EditSaveJob::Image parts;
        parts.readPath = image;
        // Only a volume id is passed, so the saved image's primary volume must read PIECES.
        parts.bootArguments = {"-V", "PIECES"};
        EditSaveJob save(parts, out);
        QSignalSpy ended(&save, &Job::finished);
        save.Start();
        // Running straight after Start, so the build goes on while the spy waits.
        QVERIFY(save.IsRunning());
        QVERIFY(ended.wait(kWaitMs));
        QCOMPARE(save.Outcome().kind, JobOutcome::Done);
        QCOMPARE(save.Outcome().text, QStringLiteral("Save ISO file successfully!"));
        QCOMPARE(save.Outcome().folder, m_env->Scratch());
        QVERIFY(save.Outcome().log.contains("Save ISO file successfully :" + out));
        QFile saved(out);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const std::optional<Iso9660Reader::Volume> volume = Iso9660Reader::Read(saved);
        QVERIFY(volume);
        QCOMPARE(volume->volumeId, QStringLiteral("PIECES"));
        // Only the input, the output and the source remain, hidden entries included: the part file
        // became out.iso and nothing else is left.
        QCOMPARE(QDir(m_env->Scratch())
                     .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"in.iso", "out.iso", "source"}));
    }

    // Stop during the build: the tool ends, its part file goes, nothing is said.
    void stopDuringTheBuild()
    {
        // xorriso is overridden by a test script; the override is cleared once the job has ended.
        ToolPaths::SetOverride(ToolPaths::Xorriso,
                               QStringLiteral(ORVANE_TEST_DIR "/edit/slowxorriso.sh"));
        const QString out = m_env->Scratch() + "/out.iso";
        EditSaveJob::Image parts;
        parts.readPath = m_env->Scratch() + "/none.iso";
        EditSaveJob save(parts, out);
        QSignalSpy ended(&save, &Job::finished);
        save.Start();
        // By the time Value reaches 1000 exactly one entry, the part file, is in the folder.
        QTRY_COMPARE_WITH_TIMEOUT(save.Value(), qint64(1000), kWaitMs);
        const QStringList parted =
            QDir(m_env->Scratch())
                .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(parted.size(), 1);
        save.Stop();
        QVERIFY(ended.wait(kWaitMs));
        ToolPaths::SetOverride(ToolPaths::Xorriso, QString());
        // Stopped with empty text: nothing is shown, and both the part file and out.iso are gone.
        QCOMPARE(save.Outcome().kind, JobOutcome::Stopped);
        QCOMPARE(save.Outcome().text, QString());
        QCOMPARE(QDir(m_env->Scratch())
                     .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(!QFileInfo::exists(out));
    }
};

QTEST_MAIN(TestEditPieces)
#include "tst_editpieces.moc"
