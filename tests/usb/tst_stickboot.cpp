/*
 * Writes the GRUB BIOS+UEFI fixture onto a loop-backed disk image and boots it in QEMU, once per
 * partition layout. initTestCase builds the fixture once into m_dir. Each row then formats the
 * partition as FAT32, unpacks the image with 7-Zip and lets StickBootFiles::Complete add the boot
 * files. It copies the result onto the partition and, for MBR only, installs syslinux and the MBR
 * code. After fsck.vfat passes, QemuBoot must see the fixture's marker for each firmware the
 * layout supports.
 */
#include "platform/BootSector.h"
#include "platform/StickBootFiles.h"
#include "platform/UsbFormatter.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/QemuBoot.h"
#include "tests/usb/LoopDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

const qint64 kDiskBytes = 320LL * 1024 * 1024; // FAT32 with 4096-byte clusters needs > 256 MiB
// 180000 ms is three minutes, the wait for the marker on each firmware boot.
const int kBootMs = 180000;

} // namespace

// A stick written from the GRUB BIOS+UEFI fixture through the real Format,
// boot-sector and boot-file code on a disk-image file, started by the
// firmware in QEMU. This kernel may not mount FAT, so the unpacked folder is
// copied onto the partition with mtools, as the write would put it there.
class TstStickBoot final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void grubImageBoots_data();
    void grubImageBoots();

private:
    // Holds the fixture and every disk image and stick folder for the whole run.
    QTemporaryDir m_dir;
    // An empty iso means building the fixture failed, and error then says why.
    BootFixtures::Fixture m_grub;
};

void TstStickBoot::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_grub = BootFixtures::GrubHybrid(m_dir.filePath("fixture"));
    QVERIFY2(!m_grub.iso.isEmpty(), qPrintable(m_grub.error));
}

void TstStickBoot::grubImageBoots_data()
{
    QTest::addColumn<bool>("mbr");
    // The MBR row boots under UEFI and BIOS; the GPT row boots only under UEFI, because BIOS is
    // added to the firmware list only when mbr is true.
    QTest::newRow("MBR: UEFI and BIOS") << true;
    QTest::newRow("GPT: UEFI") << false;
}

void TstStickBoot::grubImageBoots()
{
    QFETCH(bool, mbr);
    // Without root the test is skipped, not failed, as loop devices cannot be attached.
    if (geteuid() != 0)
        QSKIP("loop devices need root");
    // Both firmwares must be available even for the GPT row, which boots only UEFI.
    for (const auto firmware : {QemuBoot::Firmware::Uefi, QemuBoot::Firmware::Bios}) {
        const QString missing = QemuBoot::Missing(firmware);
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
    }
    const QString name = mbr ? "mbr" : "gpt";
    const QString file = m_dir.filePath(name + ".img");
    LoopDisk disk;
    QString error;
    // The MBR disk gets one partition of type "c", the GPT disk one basic-data partition; if no
    // loop device can be had, the row is skipped.
    const bool made = mbr ? disk.Create(file, kDiskBytes, "c", &error)
                          : disk.CreateGpt(file, kDiskBytes, LoopDisk::kBasicData, &error);
    if (!made)
        QSKIP(qPrintable("no loop device: " + error));

    QVERIFY2(UsbFormatter::MakeFileSystem(disk.Partition(), "FAT32", "ORVANE", &error),
             qPrintable(error));
    const QString stick = m_dir.filePath(name + "-stick");
    // -x![BOOT] leaves out 7-Zip's [BOOT] folder of El Torito boot images, so the stick gets only
    // the disc's tree.
    QVERIFY2(BootFixtures::Run(ToolPaths::Resolve(ToolPaths::SevenZip),
                               {"x", "-y", "-x![BOOT]", "-o" + stick + "/", m_grub.iso}, &error),
             qPrintable(error));
    // mbr tells Complete whether to add the BIOS boot files as well as the UEFI ones.
    QVERIFY2(StickBootFiles::Complete(stick, m_grub.iso, mbr, &error), qPrintable(error));

    // mcopy -s copies folders recursively into the partition image given by -i. Every top-level
    // entry, hidden ones included, is named so nothing is missed at the root of ::/.
    QStringList copy{"-s", "-i", disk.Partition()};
    const QStringList top =
        QDir(stick).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : top)
        copy << QDir(stick).filePath(entry);
    copy << "::/";
    QVERIFY2(BootFixtures::Run("mcopy", copy, &error), qPrintable(error));
    if (mbr) {
        // After the files, as the write does it, through descriptors.
        const int volume = ::open(QFile::encodeName(disk.Partition()).constData(), O_RDWR);
        const int whole = ::open(QFile::encodeName(disk.Disk()).constData(), O_RDWR);
        QVERIFY(volume >= 0 && whole >= 0);
        // The && stops WriteMbr from running if syslinux fails. Both descriptors are closed before
        // QVERIFY2, which returns on failure and would otherwise leave them open.
        const bool done = BootSector::InstallSyslinux(volume, &error) &&
                          BootSector::WriteMbr(whole, BootSector::DefaultMbrCode(), 1, &error);
        ::close(volume);
        ::close(whole);
        QVERIFY2(done, qPrintable(error));
    }
    // -n checks the FAT without repairing it, after the boot sectors are written, so it checks
    // what QEMU will boot.
    QVERIFY2(BootFixtures::Run("fsck.vfat", {"-n", disk.Partition()}, &error), qPrintable(error));

    QList<QemuBoot::Firmware> firmwares{QemuBoot::Firmware::Uefi};
    if (mbr)
        firmwares << QemuBoot::Firmware::Bios;
    for (const auto firmware : std::as_const(firmwares)) {
        const bool uefi = firmware == QemuBoot::Firmware::Uefi;
        QElapsedTimer clock;
        clock.start();
        QString transcript;
        // On failure the console transcript of the boot is the message.
        QVERIFY2(QemuBoot::BootsTo(file, firmware, QemuBoot::Medium::Disk,
                                   uefi ? m_grub.uefiMarker : m_grub.biosMarker, kBootMs,
                                   &transcript),
                 qPrintable(transcript));
        // Logs how long each firmware took to reach its marker.
        qInfo("%s stick started by %s in %lld ms", qPrintable(name.toUpper()),
              uefi ? "UEFI" : "BIOS", clock.elapsed());
    }
}

QTEST_GUILESS_MAIN(TstStickBoot)
#include "tst_stickboot.moc"
