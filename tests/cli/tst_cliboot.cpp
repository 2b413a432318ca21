/*
 * Checks that the command-line edit mode keeps a BIOS-bootable image bootable. The test builds an
 * isolinux fixture image in a scratch folder and runs the built orvane binary on it with four
 * edits: make a folder, add a file, delete a file and rename a folder. It then boots the saved
 * image under QEMU as a CD-ROM and waits for the fixture's BIOS marker. The test is skipped when
 * QemuBoot reports that the BIOS boot setup is missing.
 */
#include "tests/extract/IsoFixture.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/QemuBoot.h"
#include "tests/support/TestEnv.h"

#include <QProcess>
#include <QTest>

// "orvane edit" saves as the edit page saves: the image it writes from a
// bootable one starts as the original did.
class TestCliBoot : public QObject
{
    Q_OBJECT

private slots:
    void editedImageBoots()
    {
        const QString missing = QemuBoot::Missing(QemuBoot::Firmware::Bios);
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        TestEnv env;
        const BootFixtures::Fixture f = BootFixtures::Isolinux(env.Scratch());
        QVERIFY2(!f.iso.isEmpty(), qPrintable(f.error));
        const QString extra = env.Scratch() + "/added.txt";
        QVERIFY(IsoFixture::WriteFile(extra, "added"));
        const QString out = env.Scratch() + "/saved.iso";

        QProcess orvane;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child inherits the parent's environment minus its display settings, so the edit
        // command must succeed without them.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        orvane.setProcessEnvironment(environment);
        orvane.start(QStringLiteral(ORVANE_BUILD_DIR "/orvane"),
                     {QStringLiteral("edit"), f.iso, out, QStringLiteral("--mkdir"),
                      QStringLiteral("/made"), QStringLiteral("--add"),
                      extra + QStringLiteral("=/made/added.txt"), QStringLiteral("--delete"),
                      QStringLiteral("/data.bin"), QStringLiteral("--rename"),
                      QStringLiteral("/docs/guide=/docs/chapters")});
        // The edit may take up to 300000 ms, five minutes, before the test gives up.
        QVERIFY(orvane.waitForFinished(300000));
        const QString said = QString::fromUtf8(orvane.readAllStandardError());
        QCOMPARE(orvane.exitCode(), 0);
        // Success needs both exit code 0 and the save message on standard error; on failure the
        // whole stderr text is shown.
        QVERIFY2(said.contains(QStringLiteral("Save ISO file successfully!")), qPrintable(said));

        QString transcript;
        // The boot gets 60000 ms to print the marker, and the QEMU transcript is printed if it
        // does not.
        QVERIFY2(QemuBoot::BootsTo(out, QemuBoot::Firmware::Bios, QemuBoot::Medium::Cdrom,
                                   f.biosMarker, 60000, &transcript),
                 qPrintable(transcript));
    }
};

QTEST_GUILESS_MAIN(TestCliBoot)
#include "tst_cliboot.moc"
