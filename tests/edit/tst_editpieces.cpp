#include "pages/edit/CPage4.h"
#include "pages/edit/EditSave.h"
#include "pages/edit/EditWait.h"
#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/StagingArea.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/CopierGate.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CProgressDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = 60000;

// Runs check on the event loop once the wait is running and condition holds.
void WhileWaiting(QObject* context, std::function<bool()> condition, std::function<void()> check)
{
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
    std::unique_ptr<CProgressDialog> m_progress;
    std::unique_ptr<EditWait> m_wait;
    bool m_unpacking = false;
    bool m_unpackFailed = false;
    int m_released = 0;

    QProgressBar* Bar() const { return m_progress->findChild<QProgressBar*>(); }
    QString Said() const { return m_progress->findChild<QLabel*>("label")->text(); }
    // Nothing of the waits' marker files is left beside the staging folder.
    QStringList Leftovers() const
    {
        const QFileInfo area(m_staging->Path());
        return QDir(area.path()).entryList({area.fileName() + ".barrier-*"}, QDir::Files);
    }

private slots:
    // 7-Zip's pseudo entries for boot images, told from entries by their first part.
    void bootPseudoEntries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("boot");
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

    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_staging = std::make_unique<StagingArea>();
        QVERIFY(m_staging->IsReady());
        m_copier = std::make_unique<CFileCopy>();
        m_progress = std::make_unique<CProgressDialog>();
        m_unpacking = false;
        m_unpackFailed = false;
        m_released = 0;
        m_wait = std::make_unique<EditWait>(
            *m_progress, *m_copier, *m_staging,
            EditWait::Unpacking{[this]() { return m_unpacking; }, []() { return 42; },
                                [this]() { return m_unpackFailed; }, [this]() { ++m_released; }});
        m_progress->show();
    }

    void cleanup()
    {
        m_wait.reset();
        m_progress.reset();
        m_copier.reset();
        m_staging.reset();
        m_env.reset();
    }

    // While the image unpacks the dialog shows its percentage; the held
    // changes are handed on once, when it has ended.
    void waitsForTheUnpackingFirst()
    {
        m_unpacking = true;
        bool seen = false;
        WhileWaiting(
            this, [this]() { return m_wait->IsWaiting(); },
            [this, &seen]() {
                seen = Said() == QStringLiteral("Extracting iso...") && Bar()->value() == 42 &&
                       m_released == 0;
                m_unpacking = false;
            });
        QCOMPARE(m_wait->ForStaging("test"), EditWait::Staged);
        QVERIFY(seen);
        QCOMPARE(m_released, 1);
        QCOMPARE(Leftovers(), QStringList());
    }

    // The copy wait counts kilobytes of what the copier still has to copy.
    void copyWaitCountsKilobytes()
    {
        const QString big = m_env->Scratch() + "/big.bin";
        QVERIFY(IsoFixture::WriteFile(big, QByteArray(4 << 20, 'b')));
        CopierGate gate(m_env->Scratch());
        QVERIFY(gate.Hold(*m_copier));
        m_copier->AddTask(big, m_staging->Path() + "/big.bin", CopyTask::Copy);
        int maximum = 0;
        QString said;
        WhileWaiting(
            this, [this]() { return m_wait->IsWaiting(); },
            [&]() {
                maximum = Bar()->maximum();
                said = Said();
                gate.Release();
            });
        QCOMPARE(m_wait->ForStaging("test"), EditWait::Staged);
        QCOMPARE(said, QStringLiteral("Copy files and directories..."));
        QCOMPARE(maximum, 4096);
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
        if (taskFails)
            m_copier->AddTask(m_env->Scratch() + "/missing.txt", m_staging->Path() + "/x.txt",
                              CopyTask::Copy);
        QCOMPARE(m_wait->ForStaging("test"), EditWait::Incomplete);
        // A failed change stays missing: every later wait tells it, until a
        // load resets the copier's failures.
        QCOMPARE(m_wait->ForStaging("test"), EditWait::Incomplete);
        m_unpackFailed = false;
        m_copier->ResetFailures();
        QCOMPARE(m_wait->ForStaging("test"), EditWait::Staged);
    }

    // Stop ends the wait and every later one until a new export or save begins.
    void stopEndsTheWait()
    {
        CopierGate gate(m_env->Scratch());
        QVERIFY(gate.Hold(*m_copier));
        WhileWaiting(
            this, [this]() { return m_wait->IsWaiting(); }, [this]() { m_wait->Stop(); });
        QCOMPARE(m_wait->ForStaging("test"), EditWait::Stopped);
        QVERIFY(!m_wait->IsWaiting());
        QCOMPARE(Leftovers(), QStringList());
        QCOMPARE(m_wait->ForStaging("test"), EditWait::Stopped);
        gate.Release();
        m_wait->Begin();
        QCOMPARE(m_wait->ForStaging("test"), EditWait::Staged);
    }

    // The page (and with it the wait) may go while it waits.
    void goneWhenDestroyed()
    {
        CopierGate gate(m_env->Scratch());
        QVERIFY(gate.Hold(*m_copier));
        EditWait* wait = m_wait.get();
        WhileWaiting(
            this, [wait]() { return wait->IsWaiting(); }, [this]() { m_wait.reset(); });
        QCOMPARE(wait->ForStaging("test"), EditWait::Gone);
        QVERIFY(!m_wait);
    }

    // genisoimage writes the part file; the chosen name gets it on success.
    void saveBuildsTheImage()
    {
        ScriptedPrompter user;
        QVERIFY(IsoFixture::WriteFile(m_staging->Path() + "/readme.txt", "read me"));
        const QString out = m_env->Scratch() + "/out.iso";
        EditSave save(*m_progress);
        QSignalSpy ended(&save, &EditSave::sigended);
        save.Start({"-V", "PIECES"}, true, m_staging->Path(), out);
        QVERIFY(save.IsRunning());
        QVERIFY(ended.wait(kWaitMs));
        QCOMPARE(ended.constFirst().constFirst().toBool(), true);
        QCOMPARE(user.Texts(), QStringList{QStringLiteral("Save ISO file successfully!")});
        QVERIFY(!m_progress->isVisible());
        QVERIFY(QFileInfo(out).size() > 0);
        QVERIFY(!QFileInfo::exists(save.PartPath()));
    }

    // Stop during the build: the tool ends, its part file goes, nothing is said.
    void stopDuringTheBuild()
    {
        ScriptedPrompter user;
        ToolPaths::SetOverride(ToolPaths::Xorriso,
                               QStringLiteral(ORVANE_TEST_DIR "/edit/slowxorriso.sh"));
        const QString out = m_env->Scratch() + "/out.iso";
        EditSave save(*m_progress);
        QSignalSpy ended(&save, &EditSave::sigended);
        save.Start({}, false, m_staging->Path(), out);
        QTRY_COMPARE_WITH_TIMEOUT(Bar()->value(), 1000, kWaitMs);
        QVERIFY(QFileInfo::exists(save.PartPath()));
        save.Stop();
        QVERIFY(!save.IsRunning());
        QVERIFY(!QFileInfo::exists(save.PartPath()));
        QVERIFY(!ended.wait(200));
        QVERIFY(user.Texts().isEmpty());
        QVERIFY(!QFileInfo::exists(out));
    }
};

QTEST_MAIN(TestEditPieces)
#include "tst_editpieces.moc"
