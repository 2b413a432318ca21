#include "runtime/edit/EditSession.h"
#include "tests/edit/HeadlessEdit.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/QemuBoot.h"
#include "tests/support/TestEnv.h"

#include <QTest>

// An image edited without a window, by image paths, and saved still boots:
// the proof the command line's edit can rely on.
class TestEditSessionBoot : public QObject
{
    Q_OBJECT

private slots:
    void editedWithoutAWindowStillBoots()
    {
        const QString missing = QemuBoot::Missing(QemuBoot::Firmware::Bios);
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        TestEnv env;
        const BootFixtures::Fixture f = BootFixtures::Isolinux(env.Scratch());
        QVERIFY2(!f.iso.isEmpty(), qPrintable(f.error));
        const QString extra = env.Scratch() + "/extra";
        QVERIFY(IsoFixture::WriteFile(extra + "/added.txt", "added"));
        QVERIFY(IsoFixture::WriteFile(extra + "/pack/inner.txt", "inner"));

        EditSession session;
        QCOMPARE(HeadlessEdit::Load(session, f.iso).kind, JobOutcome::Done);
        QCOMPARE(session.AddAt(extra + "/added.txt", "/added.txt"), QString());
        QCOMPARE(session.AddAt(extra + "/pack", "/docs/pack"), QString());
        QCOMPARE(session.MakeFolderAt("/made"), QString());
        QCOMPARE(session.DeleteAt("/data.bin"), QString());
        QCOMPARE(session.RenameAt("/docs/guide", "/docs/chapters"), QString());
        const QString out = env.Scratch() + "/saved.iso";
        const JobOutcome saved = HeadlessEdit::Save(session, out);
        QCOMPARE(saved.text, QStringLiteral("Save ISO file successfully!"));

        QString transcript;
        QVERIFY2(QemuBoot::BootsTo(out, QemuBoot::Firmware::Bios, QemuBoot::Medium::Cdrom,
                                   f.biosMarker, 60000, &transcript),
                 qPrintable(transcript));
    }
};

QTEST_GUILESS_MAIN(TestEditSessionBoot)
#include "tst_editsessionboot.moc"
