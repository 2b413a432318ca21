/*
 * Checks that each boot fixture builds and that QEMU boots it to the marker it claims, under BIOS
 * and under UEFI. Each data row builds one fixture in a temporary folder, and a firmware is tried
 * only when the fixture gives a marker for it.
 */
#include "tests/support/BootFixtures.h"
#include "tests/support/QemuBoot.h"

#include <QTemporaryDir>
#include <QTest>

using BootFixtures::Fixture;

class TestBootFixtures : public QObject
{
    Q_OBJECT

private slots:
    void fixturesBootWhereTheyClaim_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("isolinux") << "isolinux";
        QTest::newRow("floppy emulation") << "floppy";
        QTest::newRow("grub bios+uefi") << "grub";
    }

    void fixturesBootWhereTheyClaim()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // The last branch covers every other kind, which here is grub.
        const Fixture f = kind == QLatin1String("isolinux") ? BootFixtures::Isolinux(dir.path())
                          : kind == QLatin1String("floppy") ? BootFixtures::Floppy(dir.path())
                                                            : BootFixtures::GrubHybrid(dir.path());
        // An empty iso path means the build failed, and f.error says why.
        QVERIFY2(!f.iso.isEmpty(), qPrintable(f.error));
        if (!f.biosMarker.isEmpty()) {
            // A non-empty text from Missing skips the whole row, the UEFI check included.
            const QString missing = QemuBoot::Missing(QemuBoot::Firmware::Bios);
            if (!missing.isEmpty())
                QSKIP(qPrintable(missing));
            QString transcript;
            QVERIFY2(QemuBoot::BootsTo(f.iso, QemuBoot::Firmware::Bios, QemuBoot::Medium::Cdrom,
                                       f.biosMarker, 60000, &transcript),
                     qPrintable(transcript));
        }
        if (!f.uefiMarker.isEmpty()) {
            const QString missing = QemuBoot::Missing(QemuBoot::Firmware::Uefi);
            if (!missing.isEmpty())
                QSKIP(qPrintable(missing));
            QString transcript;
            // UEFI boots get 180000 ms, three times the 60000 ms given to BIOS.
            QVERIFY2(QemuBoot::BootsTo(f.iso, QemuBoot::Firmware::Uefi, QemuBoot::Medium::Cdrom,
                                       f.uefiMarker, 180000, &transcript),
                     qPrintable(transcript));
        }
    }
};

QTEST_GUILESS_MAIN(TestBootFixtures)
#include "tst_bootfixtures.moc"
