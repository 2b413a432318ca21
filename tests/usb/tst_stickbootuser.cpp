/*
 * Writes each boot fixture to a fresh loop-device stick as an unprivileged user, then starts the
 * stick in QEMU under each firmware its data row names. initTestCase skips when user switching,
 * the UDisks2 sandbox or either firmware is unavailable. It then starts the private bus, polkit
 * with the stick rules and UDisks2, and builds the three fixtures in the sandbox's shared folder.
 * boots attaches a disk, waits for UDisks2 to see its partition, runs the write as Nobody and
 * checks its log, then boots the backing file once per listed firmware.
 */
#include "tests/support/AsUser.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/QemuBoot.h"
#include "tests/usb/StickParts.h"
#include "tests/usb/UDisksSandbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTest>

#include <memory>

namespace {

// 96 × 1024 × 1024 = 100,663,296 bytes for each stick.
constexpr qint64 kDiskBytes = 96LL * 1024 * 1024;
// Time limit passed to StickParts::Write for the whole write as the user.
constexpr int kWriteMs = 300000;
// Under software emulation on a busy machine a boot may take minutes.
constexpr int kBootMs = 240000;
// How long boots waits for UDisks2 to report the new partition before attempting the write.
constexpr int kKnownMs = 10000;

} // namespace

// The boot fixtures written to a loop-device stick by the burn page running
// as an unprivileged user, through UDisks2 on a private bus (polkit allowing
// it), and started by the firmware in QEMU: SeaBIOS for MBR, OVMF for GPT
// and for MBR where the image has a UEFI start.
class TstStickBootUser final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void boots_data();
    void boots();

private:
    std::unique_ptr<UDisksSandbox> m_sandbox;
    QHash<QString, BootFixtures::Fixture> m_fixtures;
};

void TstStickBootUser::initTestCase()
{
    // Tells mtools to skip its disk geometry sanity checks; child processes inherit the
    // environment.
    qputenv("MTOOLS_SKIP_CHECK", "1");
    const QString asUser = AsUser::Unsupported();
    if (!asUser.isEmpty())
        QSKIP(qPrintable(asUser));
    const QString unsupported = UDisksSandbox::Unsupported();
    if (!unsupported.isEmpty())
        QSKIP(qPrintable(unsupported));
    // Both firmwares must be present even if a row needs only one, because the table has rows for
    // each.
    for (const auto firmware : {QemuBoot::Firmware::Bios, QemuBoot::Firmware::Uefi}) {
        const QString missing = QemuBoot::Missing(firmware);
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
    }
    m_sandbox = std::make_unique<UDisksSandbox>();
    QString why;
    // A bus that cannot start is a skip, but polkit or UDisks2 failing once the bus is up is a
    // failure.
    if (!m_sandbox->StartBus(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(m_sandbox->StartPolkit(StickParts::PolkitRules(), &why), qPrintable(why));
    QVERIFY2(m_sandbox->StartUDisks(&why), qPrintable(why));
    const QString folder = m_sandbox->SharedFolder() + QStringLiteral("/fixtures");
    // The keys must match the fixture column of boots_data; a missing key would give a default
    // Fixture with an empty iso.
    m_fixtures.insert(QStringLiteral("isolinux"), BootFixtures::Isolinux(folder));
    m_fixtures.insert(QStringLiteral("grub"), BootFixtures::GrubHybrid(folder));
    m_fixtures.insert(QStringLiteral("floppy"), BootFixtures::Floppy(folder));
    // Every fixture must have produced an ISO; the message pairs its key with the builder's error.
    for (auto it = m_fixtures.constBegin(); it != m_fixtures.constEnd(); ++it)
        QVERIFY2(!it.value().iso.isEmpty(), qPrintable(it.key() + ": " + it.value().error));
}

void TstStickBootUser::cleanupTestCase()
{
    m_sandbox.reset();
}

void TstStickBootUser::boots_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("scheme"); // 0 MBR, 1 GPT
    // bios and uefi choose the firmwares boots starts the stick under; the GPT row lists only
    // uefi.
    QTest::addColumn<bool>("bios");
    QTest::addColumn<bool>("uefi");
    QTest::newRow("isolinux, MBR: SeaBIOS") << "isolinux" << 0 << true << false;
    QTest::newRow("GRUB, MBR: SeaBIOS and OVMF") << "grub" << 0 << true << true;
    QTest::newRow("GRUB, GPT: OVMF") << "grub" << 1 << false << true;
    QTest::newRow("1.44 MB diskette emulation, MBR: SeaBIOS") << "floppy" << 0 << true << false;
}

void TstStickBootUser::boots()
{
    QFETCH(QString, fixture);
    QFETCH(int, scheme);
    QFETCH(bool, bios);
    QFETCH(bool, uefi);
    const BootFixtures::Fixture image = m_fixtures.value(fixture);
    QString why;
    // Scheme 1 asks for a GPT disk and anything else for MBR; an empty partition path means no
    // disk, and why says so.
    const UDisksSandbox::Disk stick = m_sandbox->AttachDisk(kDiskBytes, scheme == 1, &why);
    QVERIFY2(!stick.partition.isEmpty(), qPrintable(why));
    QVERIFY(QTest::qWaitFor([&] { return UDisksSandbox::Knows(stick.partition); }, kKnownMs));

    QElapsedTimer clock;
    clock.start();
    // The write as Nobody uses FAT32 and the row's scheme; its log must be exactly the image
    // question and the success message, so any other dialogue fails the row.
    const StickParts::Written written = StickParts::Write(
        AsUser::Nobody(), image.iso, scheme, QStringLiteral("FAT32"), stick.partition, kWriteMs);
    QVERIFY2(written.ended, qPrintable(written.output));
    QCOMPARE(written.log,
             (QStringList{"AskWithImage: :/nwu/format_usb", "Message: Burning Successfully..."}));
    qInfo("%s written as %s in %lld ms", qPrintable(fixture), qPrintable(AsUser::Nobody().name),
          clock.elapsed());

    QList<QemuBoot::Firmware> firmwares;
    if (bios)
        firmwares << QemuBoot::Firmware::Bios;
    if (uefi)
        firmwares << QemuBoot::Firmware::Uefi;
    // Each firmware boots the same backing file as a disk. UEFI waits for the fixture's uefiMarker
    // and BIOS for biosMarker, and the transcript becomes the failure message.
    for (const auto firmware : std::as_const(firmwares)) {
        const bool isUefi = firmware == QemuBoot::Firmware::Uefi;
        clock.restart();
        QString transcript;
        QVERIFY2(QemuBoot::BootsTo(stick.file, firmware, QemuBoot::Medium::Disk,
                                   isUefi ? image.uefiMarker : image.biosMarker, kBootMs,
                                   &transcript),
                 qPrintable(transcript));
        qInfo("%s stick started by %s in %lld ms", qPrintable(fixture), isUefi ? "OVMF" : "SeaBIOS",
              clock.elapsed());
    }
}

int main(int argc, char** argv)
{
    // A process that AsUser started as a helper runs only the requested part and never the tests.
    if (AsUser::IsPart(argc, argv))
        return StickParts::Run(argc, argv);
    QApplication app(argc, argv);
    TstStickBootUser test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stickbootuser.moc"
