/*
 * Tests BootSector with unit cases on in-memory 512-byte sectors: placing MBR boot code, setting
 * the active flag, refusing unsuitable partition tables and building the syslinux chain config.
 * One end-to-end case needs root. It formats a loop-device partition as FAT32 and fills it from
 * the isolinux fixture with 7-Zip, StickBootFiles and mcopy. It then installs syslinux and the MBR
 * through raw descriptors, checks the bytes and the file system, and boots the image under QEMU
 * with BIOS firmware when that is available.
 */
#include "platform/BootSector.h"
#include "platform/StickBootFiles.h"
#include "platform/UsbFormatter.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/QemuBoot.h"
#include "tests/usb/LoopDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// 320 * 1024 * 1024 = 335,544,320 bytes.
const qint64 kDiskBytes = 320LL * 1024 * 1024;

QByteArray Mbr(bool signature)
{
    // The filler 0x11 marks every byte, so a test can see which bytes PutCode replaced and which
    // it kept.
    QByteArray sector(512, '\x11');
    for (int i = 0; i < 4; ++i)
        sector[BootSector::kTableOffset + i * BootSector::kEntryBytes] = char(i == 2 ? 0x80 : 0);
    // Without 0x55 0xAA at bytes 510 and 511, the sector counts as having no MBR in putCode and
    // tableRefusal.
    if (signature) {
        sector[510] = char(0x55);
        sector[511] = char(0xAA);
    }
    return sector;
}

QByteArray ReadHead(const QString& path, int bytes)
{
    QFile file(path);
    // An unreadable file gives an empty array, which then fails the comparisons instead of
    // stopping the test here.
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

bool Tool(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    // Merged channels put stderr into output too, so failure messages show the tool's complaints.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // -1 waits without a time limit; a program that does not start makes this false.
    const bool ran = process.waitForFinished(-1);
    *output = QString::fromLocal8Bit(process.readAll());
    // Only a normal exit with code 0 counts as success.
    return ran && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TstBootSector final : public QObject
{
    Q_OBJECT

private slots:
    void putCode_data();
    void putCode();
    void markActive_data();
    void markActive();
    void tableRefusal_data();
    void tableRefusal();
    void chainConfig_data();
    void chainConfig();
    void onLoopDevice();
};

void TstBootSector::putCode_data()
{
    QTest::addColumn<bool>("signature");
    QTest::addColumn<int>("codeBytes");
    QTest::addColumn<bool>("ok");
    QTest::newRow("full code") << true << 440 << true;
    QTest::newRow("short code") << true << 100 << true;
    // 440 bytes is the longest code these rows accept: 441 must be refused, as must a sector
    // without the signature.
    QTest::newRow("code too long") << true << 441 << false;
    QTest::newRow("no MBR") << false << 440 << false;
}

void TstBootSector::putCode()
{
    QFETCH(bool, signature);
    QFETCH(int, codeBytes);
    QFETCH(bool, ok);
    const QByteArray before = Mbr(signature);
    QByteArray sector = before;
    QCOMPARE(BootSector::PutCode(&sector, QByteArray(codeBytes, '\xC3')), ok);
    if (!ok) {
        // A refused call must leave the sector byte for byte as it was.
        QCOMPARE(sector, before);
        return;
    }
    QCOMPARE(sector.left(codeBytes), QByteArray(codeBytes, '\xC3'));
    QCOMPARE(sector.mid(codeBytes), before.mid(codeBytes)); // table and signature kept
}

void TstBootSector::markActive_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("ok");
    QTest::newRow("first") << 1 << true;
    QTest::newRow("fourth") << 4 << true;
    // Numbers are 1-based, so 0 and 5 fall outside the four primary entries.
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("fifth") << 5 << false;
}

void TstBootSector::markActive()
{
    QFETCH(int, number);
    QFETCH(bool, ok);
    QByteArray sector = Mbr(true);
    QCOMPARE(BootSector::MarkActive(&sector, number), ok);
    // Checked only when accepted: just the chosen entry may hold 0x80, so the flag Mbr put on
    // entry 3 must be gone for numbers 1 and 4.
    for (int i = 1; ok && i <= 4; ++i) {
        const unsigned char flag =
            static_cast<unsigned char>(sector[BootSector::kTableOffset + (i - 1) * 16]);
        QCOMPARE(flag, static_cast<unsigned char>(i == number ? 0x80 : 0));
    }
}

// A first sector with one partition entry: number (1..4), type, start sector.
static QByteArray Table(int number, unsigned char type, quint32 start)
{
    QByteArray sector = Mbr(true);
    // All four entries are zeroed first, so the filler and Mbr's flag leave no stray partitions.
    sector.replace(BootSector::kTableOffset, 4 * BootSector::kEntryBytes,
                   QByteArray(4 * BootSector::kEntryBytes, '\0'));
    const int entry = BootSector::kTableOffset + (number - 1) * BootSector::kEntryBytes;
    // Byte 4 of an entry is the type, bytes 8 to 11 the start sector, little-endian: 2048 = 0x800
    // is stored as 00 08 00 00.
    sector[entry + 4] = char(type);
    for (int i = 0; i < 4; ++i)
        sector[entry + 8 + i] = char((start >> (8 * i)) & 0xFF);
    return sector;
}

void TstBootSector::tableRefusal_data()
{
    QTest::addColumn<QByteArray>("sector");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("refusal");
    // An empty refusal means the table is accepted.
    QTest::newRow("FAT32 partition at 1 MiB") << Table(1, 0x0C, 2048) << 1 << "";
    QTest::newRow("second partition") << Table(2, 0x07, 4096) << 2 << "";
    QTest::newRow("file system on the first sector")
        << Table(1, 0x0C, 0) << 1
        << "the partition starts at the disk's first sector, where the boot code would "
           "overwrite its file system.";
    // Type 0xEE is the GPT protective entry, which gets its own message pointing to the GPT
    // scheme.
    QTest::newRow("GPT protective entry")
        << Table(1, 0xEE, 1) << 1 << "the disk has a GPT partition table; choose the GPT scheme.";
    QTest::newRow("no such partition")
        << Table(1, 0x0C, 2048) << 2 << "the partition table has no partition 2.";
    // Type 0x05 is an extended partition; number 5 asks for a logical one, beyond the four primary
    // entries.
    QTest::newRow("logical partition")
        << Table(1, 0x05, 2048) << 5
        << "partition 5 is no primary partition, which a BIOS could start.";
    QTest::newRow("no MBR") << Mbr(false) << 1 << "the disk has no MBR partition table.";
}

void TstBootSector::tableRefusal()
{
    QFETCH(QByteArray, sector);
    QFETCH(int, number);
    QTEST(BootSector::TableRefusal(sector, number), "refusal");
}

void TstBootSector::chainConfig_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QByteArray>("text");
    // IsolinuxConfig returns the listed isolinux.cfg with a leading slash and its case kept, and
    // ChainConfig wraps it in a config whose CONFIG names the file and whose APPEND names its
    // folder.
    QTest::newRow("isolinux") << QStringList{"README", "isolinux/isolinux.bin",
                                             "isolinux/isolinux.cfg"}
                              << "/isolinux/isolinux.cfg"
                              << QByteArray(
                                     "DEFAULT image\nLABEL image\n  CONFIG /isolinux/isolinux.cfg\n"
                                     "  APPEND /isolinux/\n");
    QTest::newRow("below boot, upper case")
        << QStringList{"/BOOT/ISOLINUX/ISOLINUX.CFG"} << "/BOOT/ISOLINUX/ISOLINUX.CFG"
        << QByteArray("DEFAULT image\nLABEL image\n  CONFIG /BOOT/ISOLINUX/ISOLINUX.CFG\n"
                      "  APPEND /BOOT/ISOLINUX/\n");
    // Without an isolinux config the path is empty, and ChainConfig then gives an empty config.
    QTest::newRow("none") << QStringList{"EFI/BOOT/BOOTX64.EFI", "boot/grub/grub.cfg"} << ""
                          << QByteArray();
}

void TstBootSector::chainConfig()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, config);
    QFETCH(QByteArray, text);
    QCOMPARE(BootSector::IsolinuxConfig(paths), config);
    QCOMPARE(BootSector::ChainConfig(config), text);
}

// The real boot code on a loop device, the stick filled from the isolinux
// fixture with mtools (this kernel may not mount FAT), syslinux and the boot
// code put on through descriptors, booted by SeaBIOS.
void TstBootSector::onLoopDevice()
{
    if (geteuid() != 0)
        QSKIP("loop devices need root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopDisk disk;
    QString error;
    // Having no loop device skips the test, with the reason, instead of failing it.
    if (!disk.Create(dir.filePath("stick.img"), kDiskBytes, QStringLiteral("c"), &error))
        QSKIP(qPrintable(QStringLiteral("no loop device: ") + error));
    QVERIFY2(UsbFormatter::MakeFileSystem(disk.Partition(), QStringLiteral("FAT32"),
                                          QStringLiteral("ORVANE"), &error),
             qPrintable(error));

    // Filled as the write does: the image unpacked (here copied in with
    // mtools), its boot files beside it, then the boot sector.
    const BootFixtures::Fixture fixture = BootFixtures::Isolinux(dir.filePath("fixture"));
    if (fixture.iso.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no isolinux fixture: ") + fixture.error));
    const QString tree = dir.filePath("tree");
    QString output;
    // 7-Zip unpacks the ISO into tree; -x![BOOT] leaves out the [BOOT] entry that 7-Zip shows for
    // an image's El Torito boot images.
    QVERIFY2(Tool(ToolPaths::Resolve(ToolPaths::SevenZip),
                  {"x", "-x![BOOT]", "-o" + tree + "/", fixture.iso}, &output),
             qPrintable(output));
    // The check that follows shows that Complete writes a syslinux.cfg into SyslinuxFolder that
    // chains to the image's isolinux.cfg.
    QVERIFY2(StickBootFiles::Complete(tree, fixture.iso, true, &error), qPrintable(error));
    QCOMPARE(ReadHead(tree + "/" + BootSector::SyslinuxFolder() + "/syslinux.cfg", 4096),
             BootSector::ChainConfig(QStringLiteral("/isolinux/isolinux.cfg")));
    // Each top-level entry is passed on its own, so that mcopy -s puts its contents into the FAT
    // root "::/" and not inside a folder named tree.
    const QStringList top = QDir(tree).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QStringList copy{"-s", "-i", disk.Partition()};
    for (const QString& entry : top)
        copy << QDir(tree).filePath(entry);
    copy << "::/";
    QVERIFY2(Tool("mcopy", copy, &output), qPrintable(output));

    // Through descriptors, as UDisks2 hands them to a desktop user.
    const int volume = ::open(QFile::encodeName(disk.Partition()).constData(), O_RDWR);
    const int whole = ::open(QFile::encodeName(disk.Disk()).constData(), O_RDWR);
    QVERIFY(volume >= 0 && whole >= 0);
    const bool installed = BootSector::InstallSyslinux(volume, &error);
    const bool written =
        installed && BootSector::WriteMbr(whole, BootSector::DefaultMbrCode(), 1, &error);
    ::close(volume);
    ::close(whole);
    QVERIFY2(installed && written, qPrintable(error));

    // The image must begin with the first 440 bytes of the default MBR code, and its first table
    // entry must carry the active flag.
    const QByteArray code = ReadHead(BootSector::DefaultMbrCode(), 440);
    const QByteArray head = ReadHead(dir.filePath("stick.img"), 512);
    QCOMPARE(head.left(code.size()), code);
    QCOMPARE(static_cast<unsigned char>(head[BootSector::kTableOffset]), BootSector::kActive);
    // -n only checks the file system and changes nothing.
    QVERIFY2(Tool("fsck.vfat", {"-n", disk.Partition()}, &output), qPrintable(output));
    QVERIFY2(
        Tool("mdir", {"-a", "-i", disk.Partition(), "::/" + BootSector::SyslinuxFolder()}, &output),
        qPrintable(output));
    // mdir prints names in 8.3 columns, so ldlinux.sys appears as "ldlinux  sys".
    QVERIFY2(output.contains(QLatin1String("ldlinux  sys")) &&
                 output.contains(QLatin1String("ldlinux  c32")),
             qPrintable(output));
    // The image's own files are as they were.
    QVERIFY2(Tool("mtype", {"-i", disk.Partition(), "::/isolinux/isolinux.cfg"}, &output),
             qPrintable(output));
    // (mtools may first say that a loop device has no geometry)
    const QByteArray original = ReadHead(tree + "/isolinux/isolinux.cfg", 4096);
    // endsWith allows for the geometry notice that mtools may print before the file's text.
    QVERIFY2(output.toUtf8().endsWith(original), qPrintable(output));

    // A non-empty Missing skips only the boot step; every check above has already passed.
    const QString missing = QemuBoot::Missing(QemuBoot::Firmware::Bios);
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    QString transcript;
    // Boots the raw stick image as a disk with BIOS firmware and passes only when the fixture's
    // BIOS marker shows up; the transcript explains a failure.
    QVERIFY2(QemuBoot::BootsTo(dir.filePath("stick.img"), QemuBoot::Firmware::Bios,
                               QemuBoot::Medium::Disk, fixture.biosMarker, 90000, &transcript),
             qPrintable(transcript));
}

QTEST_GUILESS_MAIN(TstBootSector)
#include "tst_bootsector.moc"
