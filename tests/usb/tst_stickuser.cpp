/*
 * Runs the burn page's stick operations as an unprivileged user against loop-device sticks served
 * by a sandboxed UDisks2, then checks as root what reached the device. Each test gets a fresh
 * stick from Stick, which waits until UDisks2 knows the partition, and hands the work to a helper
 * running as another user through AsUser or StickParts. The helpers in this file read results back
 * with blkid for type and label, mtype for FAT files, a read-only ntfs-3g mount for NTFS and raw
 * reads of the backing file for the boot code. initTestCase builds one small ISO holding a name
 * with a space, an accented name and a long name, and writes compares each of them byte for byte.
 */
#include "platform/BootSector.h"
#include "tests/support/AsUser.h"
#include "tests/support/BootFixtures.h"
#include "tests/usb/StickParts.h"
#include "tests/usb/UDisksSandbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

// 96 MiB, that is 100,663,296 bytes; capacity derives the partition's expected size from it.
constexpr qint64 kDiskBytes = 96LL * 1024 * 1024;
// Time limit for each helper part run as the user.
constexpr int kPartMs = 120000;
constexpr int kKnownMs = 10000;
// A successful write logs exactly these two lines: first the format question, then the success
// message.
const QString kSuccess = QStringLiteral("Message: Burning Successfully...");
const QString kAsked = QStringLiteral("AskWithImage: :/nwu/format_usb");
// Whole under Rock Ridge; Joliet, which 7-Zip reads, cuts it at 64 characters.
const QString kLongName = QStringLiteral(
    "a name the image keeps whole, longer than the 64 characters of Joliet ünïcødé.txt");

// Waits with no time limit and returns standard output in the local 8-bit encoding; exitCode gets
// -1 when the program crashed instead of exiting, so a crash never reads as status 0.
QString Output(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// blkid with -p probes the device directly and prints only the tag's value; an empty result means
// the tag was not found, which tests use to show nothing was formatted.
QString Probe(const QString& node, const QString& tag)
{
    return Output(QStringLiteral("blkid"), {QStringLiteral("-p"), QStringLiteral("-s"), tag,
                                            QStringLiteral("-o"), QStringLiteral("value"), node})
        .trimmed();
}

// Up to bytes from the start of the file; empty when it cannot be opened.
QByteArray Head(const QString& path, int bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

// Creates the parent folders first; true only when every byte was written.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file of the stick's FAT file system, read by root with mtools.
QByteArray OnFat(const QString& partition, const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("mtype"),
                  {QStringLiteral("-i"), partition, QStringLiteral("::/") + path});
    process.waitForFinished(-1);
    // A failed mtype yields the text "(missing)" instead of content, so a comparison fails with a
    // readable value.
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray("(missing)");
}

// A file of the stick's NTFS file system, read by root through a mount.
QByteArray OnNtfs(const QString& partition, const QString& path)
{
    // The temporary directory is the mount point and is removed when it goes out of scope, after
    // the unmount below.
    QTemporaryDir folder;
    int code = -1;
    Output(QStringLiteral("mount"),
           {QStringLiteral("-t"), QStringLiteral("ntfs-3g"), QStringLiteral("-o"),
            QStringLiteral("ro"), partition, folder.path()},
           &code);
    // A failed mount returns a marker text, which no expected content equals.
    if (code != 0)
        return "(mount failed)";
    QFile file(QDir(folder.path()).filePath(path));
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : "(missing)";
    // Closed before the umount so the open file does not keep the mount busy.
    file.close();
    Output(QStringLiteral("umount"), {folder.path()});
    return data;
}

} // namespace

// What a desktop user does with a stick, run as such a user (not root) with
// a loop device as the stick, the real UDisks2 daemon on a private system bus
// and a polkit that answers as the test's rules say. A root-only assumption
// fails here.
class TstStickUser final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void capacity();
    void withoutUDisks_data();
    void withoutUDisks();
    void polkitSaysNo();
    void formats_data();
    void formats();
    void writes_data();
    void writes();

private:
    // Attaches a stick of kDiskBytes with the chosen scheme and waits for UDisks2 to know it;
    // problems are only warned about, so callers check partition themselves.
    UDisksSandbox::Disk Stick(bool gpt);

    std::unique_ptr<UDisksSandbox> m_sandbox;
    QString m_image;
};

void TstStickUser::initTestCase()
{
    qputenv("MTOOLS_SKIP_CHECK", "1");
    const QString asUser = AsUser::Unsupported();
    if (!asUser.isEmpty())
        QSKIP(qPrintable(asUser));
    const QString unsupported = UDisksSandbox::Unsupported();
    if (!unsupported.isEmpty())
        QSKIP(qPrintable(unsupported));
    m_sandbox = std::make_unique<UDisksSandbox>();
    QString why;
    if (!m_sandbox->StartBus(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(m_sandbox->StartPolkit(StickParts::PolkitRules(), &why), qPrintable(why));
    QVERIFY2(m_sandbox->StartUDisks(&why), qPrintable(why));

    // A small image without a boot catalog, readable by the user.
    const QString root = m_sandbox->SharedFolder() + QStringLiteral("/image-root");
    QVERIFY(WriteFile(root + QStringLiteral("/README.TXT"), "read me\n"));
    QVERIFY(WriteFile(root + QStringLiteral("/sources/setup data.bin"), QByteArray(300000, 's')));
    QVERIFY(WriteFile(root + QStringLiteral("/sources/Grüße.txt"), "hallo\n"));
    QVERIFY(WriteFile(root + QStringLiteral("/sources/") + kLongName, "whole\n"));
    m_image = m_sandbox->SharedFolder() + QStringLiteral("/user stick.iso");
    QVERIFY2(BootFixtures::Run(QStringLiteral("genisoimage"),
                               {QStringLiteral("-quiet"), QStringLiteral("-J"),
                                QStringLiteral("-R"), QStringLiteral("-o"), m_image, root},
                               &why),
             qPrintable(why));
}

void TstStickUser::cleanupTestCase()
{
    m_sandbox.reset();
}

UDisksSandbox::Disk TstStickUser::Stick(bool gpt)
{
    QString why;
    const UDisksSandbox::Disk disk = m_sandbox->AttachDisk(kDiskBytes, gpt, &why);
    // A disk UDisks2 never learns of is still returned, and the caller's later steps fail instead.
    if (disk.partition.isEmpty())
        qWarning("no stick: %s", qPrintable(why));
    else if (!QTest::qWaitFor([&] { return UDisksSandbox::Knows(disk.partition); }, kKnownMs))
        qWarning("UDisks2 does not know %s", qPrintable(disk.partition));
    return disk;
}

// The sizes come from the kernel's sysfs, which anyone may read; opening the
// node, as the page once did, needs root.
void TstStickUser::capacity()
{
    const UDisksSandbox::Disk stick = Stick(false);
    QVERIFY(!stick.partition.isEmpty());
    // The disk is expected at 100,663,296 bytes and its partition 1 MiB less: 100,663,296 −
    // 1,048,576 = 99,614,720.
    for (const auto& [node, bytes] :
         {std::pair{stick.disk, kDiskBytes}, std::pair{stick.partition, kDiskBytes - 1048576}}) {
        // The capacity part runs as Nobody and prints a capacity value that must equal the byte
        // count exactly.
        const AsUser::Result result =
            AsUser::RunPart(AsUser::Nobody(), {QStringLiteral("capacity"), node}, kPartMs);
        QVERIFY2(result.ended, qPrintable(result.output));
        QCOMPARE(AsUser::Value(result.output, QStringLiteral("capacity")), QString::number(bytes));
    }
}

void TstStickUser::withoutUDisks_data()
{
    QTest::addColumn<int>("scheme");
    QTest::newRow("MBR") << 0;
    QTest::newRow("GPT") << 1;
}

// Neither root nor UDisks2: the refusal names what is missing, before
// anything is formatted.
void TstStickUser::withoutUDisks()
{
    QFETCH(int, scheme);
    // The stick is always MBR here; only the scheme passed to the write varies.
    const UDisksSandbox::Disk stick = Stick(false);
    QVERIFY(!stick.partition.isEmpty());
    // Pointing the system bus at a socket that does not exist leaves the write no UDisks2 to
    // reach, while the rest of the environment stays as it is.
    QProcessEnvironment noBus = QProcessEnvironment::systemEnvironment();
    noBus.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                 QStringLiteral("unix:path=/nonexistent/orvane-bus"));
    const StickParts::Written written =
        StickParts::Write(AsUser::Nobody(), m_image, scheme, QStringLiteral("FAT32"),
                          stick.partition, kPartMs, QString(), noBus);
    QVERIFY2(written.ended, qPrintable(written.output));
    // The log must be exactly the format question and the refusal naming both ways out.
    QCOMPARE(written.log,
             (QStringList{kAsked, "Message: Writing a USB disk needs administrator rights or the "
                                  "system's UDisks2 service, and neither is available: run Orvane "
                                  "as root, or install and start UDisks2 (package udisks2). "
                                  "Nothing was formatted."}));
    // blkid finding no TYPE shows no file system was made on the partition.
    QCOMPARE(Probe(stick.partition, QStringLiteral("TYPE")), QString());
}

// polkit says no to the descriptor a boot sector needs: the user hears it
// before anything is formatted. The same user may write a GPT stick.
void TstStickUser::polkitSaysNo()
{
    const UDisksSandbox::Disk stick = Stick(false);
    QVERIFY(!stick.partition.isEmpty());
    // Other is the user polkit refuses here, so the MBR write must stop before formatting.
    StickParts::Written written = StickParts::Write(
        AsUser::Other(), m_image, 0, QStringLiteral("FAT32"), stick.partition, kPartMs);
    QVERIFY2(written.ended, qPrintable(written.output));
    // Two lines: the question and the refusal. The refusal's middle carries the polkit error, of
    // which only "Not authorized" is checked.
    QCOMPARE(written.log.size(), 2);
    const QString message = written.log.last();
    QVERIFY2(message.startsWith(QLatin1String("Message: The system did not allow Orvane to write "
                                              "the boot sector of this USB disk (")) &&
                 message.contains(QLatin1String("Not authorized")) &&
                 message.endsWith(QLatin1String(
                     "Ask your administrator, or choose the GPT scheme, which needs none. "
                     "Nothing was formatted.")),
             qPrintable(message));
    QCOMPARE(Probe(stick.partition, QStringLiteral("TYPE")), QString());
}

void TstStickUser::formats_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("kernel"); // what the mount needs
    // Each row pairs the name given to the format part with the TYPE blkid reports and the
    // /proc/filesystems entry a mount needs.
    QTest::newRow("NTFS") << "NTFS"
                          << "ntfs"
                          << "fuseblk";
    QTest::newRow("FAT32") << "FAT32"
                           << "vfat"
                           << "vfat";
}

// Format, mount, write and unmount through UDisks2 as the user.
void TstStickUser::formats()
{
    QFETCH(QString, fileSystem);
    QFETCH(QString, type);
    QFETCH(QString, kernel);
    const UDisksSandbox::Disk stick = Stick(false);
    QVERIFY(!stick.partition.isEmpty());
    // The format part runs as Nobody with the label USERSTICK and reports key values: ok, error,
    // mount, wrote and unmounted.
    const AsUser::Result result = AsUser::RunPart(
        AsUser::Nobody(), {QStringLiteral("format"), stick.partition, fileSystem, "USERSTICK"},
        kPartMs);
    QVERIFY2(result.ended, qPrintable(result.output));
    QCOMPARE(Probe(stick.partition, QStringLiteral("TYPE")), type);
    QCOMPARE(Probe(stick.partition, QStringLiteral("LABEL")), QStringLiteral("USERSTICK"));
    QFile filesystems(QStringLiteral("/proc/filesystems"));
    QVERIFY(filesystems.open(QIODevice::ReadOnly));
    // /proc/filesystems lists block-device types as a tab followed by the name. When the kernel
    // lacks the type, the format must still have happened, but the part reports ok 0 with a
    // mounting error and the row ends there.
    if (!filesystems.readAll().split('\n').contains("\t" + kernel.toLatin1())) {
        QCOMPARE(AsUser::Value(result.output, QStringLiteral("ok")), QStringLiteral("0"));
        QVERIFY2(AsUser::Value(result.output, QStringLiteral("error"))
                     .startsWith(QLatin1String("Mounting failed: ")),
                 qPrintable(result.output));
        return;
    }
    QCOMPARE(AsUser::Value(result.output, QStringLiteral("ok")), QStringLiteral("1"));
    // A mount point under /media/nobody/ shows the partition was mounted for the user.
    QVERIFY2(AsUser::Value(result.output, QStringLiteral("mount"))
                 .startsWith(QStringLiteral("/media/nobody/")),
             qPrintable(result.output));
    QCOMPARE(AsUser::Value(result.output, QStringLiteral("wrote")), QStringLiteral("1"));
    QCOMPARE(AsUser::Value(result.output, QStringLiteral("unmounted")), QStringLiteral("1"));
    // For NTFS, the file the part wrote is read back as root; FAT32 rows rely on the part's own
    // report.
    if (fileSystem == QLatin1String("NTFS"))
        QCOMPARE(OnNtfs(stick.partition, QStringLiteral("probe.txt")),
                 QByteArray("written by a user\n"));
}

void TstStickUser::writes_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("fileSystem");
    QTest::newRow("MBR, FAT32") << 0 << "FAT32";
    QTest::newRow("GPT, FAT32") << 1 << "FAT32";
    QTest::newRow("MBR, NTFS") << 0 << "NTFS";
}

// The whole write as the user: the true size passes the headroom check, the
// file system is made through UDisks2, the boot code and syslinux go on
// through the descriptors UDisks2 hands out.
void TstStickUser::writes()
{
    QFETCH(int, scheme);
    QFETCH(QString, fileSystem);
    const bool ntfs = fileSystem == QLatin1String("NTFS");
    QFile filesystems(QStringLiteral("/proc/filesystems"));
    QVERIFY(filesystems.open(QIODevice::ReadOnly));
    // Unlike formats, which expects the mount failure, a write cannot finish without an NTFS
    // mount, so the row is skipped.
    if (ntfs && !filesystems.readAll().split('\n').contains("\tfuseblk"))
        QSKIP("this kernel cannot mount NTFS (no fuseblk)");
    const UDisksSandbox::Disk stick = Stick(scheme == 1);
    QVERIFY(!stick.partition.isEmpty());
    const StickParts::Written written =
        StickParts::Write(AsUser::Nobody(), m_image, scheme, fileSystem, stick.partition, kPartMs);
    QVERIFY2(written.ended, qPrintable(written.output));
    // A full write as Nobody must log only the question and the success message.
    QCOMPARE(written.log, (QStringList{kAsked, kSuccess}));

    // Reads a file as root from whichever file system the row made.
    const auto read = [&](const QString& path) {
        return ntfs ? OnNtfs(stick.partition, path) : OnFat(stick.partition, path);
    };
    QCOMPARE(read(QStringLiteral("README.TXT")), QByteArray("read me\n"));
    // The 300,000 bytes of 's' match the file initTestCase put in the image, and the long name
    // must arrive whole.
    QCOMPARE(read(QStringLiteral("sources/setup data.bin")), QByteArray(300000, 's'));
    QCOMPARE(read(QStringLiteral("sources/Grüße.txt")), QByteArray("hallo\n"));
    QCOMPARE(read(QStringLiteral("sources/") + kLongName), QByteArray("whole\n"));
    QCOMPARE(Probe(stick.partition, QStringLiteral("LABEL")), QStringLiteral("ORVANE"));
    if (!ntfs) {
        // fsck.vfat -n checks without repairing; a nonzero exit fails with its output.
        int code = -1;
        const QString fsck =
            Output(QStringLiteral("fsck.vfat"), {QStringLiteral("-n"), stick.partition}, &code);
        QVERIFY2(code == 0, qPrintable(fsck));
    }
    // The first 512 bytes of the backing file are the disk's first sector.
    const QByteArray head = Head(stick.file, 512);
    // GPT sticks get no boot code; only the partition table type is checked.
    if (scheme == 1) {
        QCOMPARE(Probe(stick.disk, QStringLiteral("PTTYPE")), QStringLiteral("gpt"));
        return;
    }
    // The first 440 bytes of an MBR are boot code, ahead of the disk signature and partition
    // table; they must match the start of the default MBR code file.
    const QByteArray code = Head(BootSector::DefaultMbrCode(), 440);
    QCOMPARE(head.left(code.size()), code);
    // The byte at BootSector::kTableOffset must equal kActive.
    QCOMPARE(static_cast<unsigned char>(head[BootSector::kTableOffset]), BootSector::kActive);
    // On FAT the syslinux module must be an ELF file, starting with 0x7f and then "ELF"; NTFS rows
    // skip this check.
    if (!ntfs)
        QVERIFY(
            OnFat(stick.partition, BootSector::SyslinuxFolder() + QStringLiteral("/ldlinux.c32"))
                .startsWith("\x7f"
                            "ELF"));
}

int main(int argc, char** argv)
{
    // A process that AsUser started as a helper runs only the requested part and never the tests.
    if (AsUser::IsPart(argc, argv))
        return StickParts::Run(argc, argv);
    QApplication app(argc, argv);
    TstStickUser test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stickuser.moc"
