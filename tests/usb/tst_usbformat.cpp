/*
 * Tests of UsbFormatter at three levels. The pure helpers are checked on fixed input: MkfsCommand
 * must build the exact program and arguments for each file system, and MountPointsOf must parse a
 * mounts table. With root rights, a LoopDisk gives a real partition on which MakeFileSystem, Mount
 * and Unmount run. Their results are judged by fsck, ntfslabel and mtools' mdir reading the
 * partition directly. Last, a FakePlatform stands in for the machine: a folder is the stick,
 * chosen steps fail, and the calls that reach it through Platform::Current() are checked against
 * its log.
 */
#include "platform/Platform.h"
#include "platform/UsbFormatter.h"
#include "tests/support/FakePlatform.h"
#include "tests/usb/LoopDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const qint64 kDiskBytes = 320LL * 1024 * 1024; // FAT32 with 4096-byte clusters needs > 256 MiB

// Runs a checker; its exit code and output.
int Check(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    // Standard error is merged into the output, so a checker's complaint shows in the failure
    // text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot be run gives -1 and a note; a crash also gives -1.
    if (!process.waitForFinished(-1)) {
        *output = program + QStringLiteral(" did not run");
        return -1;
    }
    *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Whole-line match of a tab plus the name against /proc/filesystems.
bool KernelHas(const char* fileSystem)
{
    QFile table(QStringLiteral("/proc/filesystems"));
    return table.open(QIODevice::ReadOnly) &&
           table.readAll().split('\n').contains(QByteArray("\t") + fileSystem);
}

} // namespace

class TstUsbFormat final : public QObject
{
    Q_OBJECT

private slots:
    void mkfsCommand_data();
    void mkfsCommand();
    void mountPoints_data();
    void mountPoints();
    void formatOnLoop_data();
    void formatOnLoop();
    void mountOnLoop();
    void fakeStick_data();
    void fakeStick();
};

void TstUsbFormat::mkfsCommand_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // -s 8 asks for 8 sectors per cluster; with 512-byte sectors that makes the 4096-byte clusters
    // that formatOnLoop checks for.
    QTest::newRow("FAT32") << "FAT32"
                           << "BOOT"
                           << "mkfs.vfat"
                           << QStringList{"-F", "32", "-s", "8", "-n", "BOOT", "/dev/sdz1"};
    QTest::newRow("FAT") << "FAT"
                         << "BOOT"
                         << "mkfs.fat" << QStringList{"-F", "16", "-n", "BOOT", "/dev/sdz1"};
    QTest::newRow("NTFS") << "NTFS"
                          << "My Stick"
                          << "mkfs.ntfs"
                          << QStringList{"--quick", "-c", "4096", "-L", "My Stick", "/dev/sdz1"};
    // An empty label adds no label option at all.
    QTest::newRow("exFAT no label") << "exFAT"
                                    << ""
                                    << "mkfs.exfat" << QStringList{"-c", "4096", "/dev/sdz1"};
    // A file system MkfsCommand does not know gives an empty program and no arguments.
    QTest::newRow("unknown") << "ext4"
                             << ""
                             << "" << QStringList{};
}

void TstUsbFormat::mkfsCommand()
{
    QFETCH(QString, fileSystem);
    QFETCH(QString, label);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    const UsbFormatter::Command command =
        UsbFormatter::MkfsCommand(fileSystem, QStringLiteral("/dev/sdz1"), label);
    QCOMPARE(command.program, program);
    QCOMPARE(command.arguments, arguments);
}

void TstUsbFormat::mountPoints_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("points");
    QTest::newRow("none") << "/dev/sda1 / ext4 rw 0 0\n" << QStringList{};
    // \040 in the table is an escaped blank and must come back as a space.
    QTest::newRow("blank escaped") << "/dev/sdz1 /media/my\\040stick vfat rw 0 0\n"
                                   << QStringList{"/media/my stick"};
    // /dev/sdz10 must not match /dev/sdz1 as a prefix. The points come back in reverse table
    // order, so the later mount /b is first.
    QTest::newRow("latest first") << "/dev/sdz1 /a vfat rw 0 0\n/dev/sdz10 /x vfat rw 0 0\n"
                                     "/dev/sdz1 /b vfat rw 0 0\n"
                                  << QStringList{"/b", "/a"};
}

void TstUsbFormat::mountPoints()
{
    QFETCH(QString, table);
    QFETCH(QStringList, points);
    QCOMPARE(UsbFormatter::MountPointsOf(QStringLiteral("/dev/sdz1"), table), points);
}

void TstUsbFormat::formatOnLoop_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("checker");
    QTest::addColumn<QStringList>("checkArguments");
    QTest::addColumn<QString>("expected");
    // fsck.vfat -v tells the cluster size; mdir reads the label back.
    QTest::newRow("FAT32") << "FAT32"
                           << "c"
                           << "fsck.vfat" << QStringList{"-n", "-v"} << "4096 bytes per cluster";
    QTest::newRow("FAT") << "FAT"
                         << "6"
                         << "fsck.vfat" << QStringList{"-n"} << "";
    QTest::newRow("exFAT") << "exFAT"
                           << "7"
                           << "fsck.exfat" << QStringList{"-n"} << "";
    // NTFS is checked by the label ntfslabel prints. An empty expected text is contained in any
    // output, so those rows rest on the exit code alone.
    QTest::newRow("NTFS") << "NTFS"
                          << "7"
                          << "ntfslabel" << QStringList{} << "ORVANE";
}

void TstUsbFormat::formatOnLoop()
{
    QFETCH(QString, fileSystem);
    QFETCH(QString, type);
    QFETCH(QString, checker);
    QFETCH(QStringList, checkArguments);
    QFETCH(QString, expected);
    if (geteuid() != 0)
        QSKIP("loop devices need root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopDisk disk;
    QString error;
    // type is the partition type code handed to LoopDisk::Create; when no loop device can be made,
    // the row is skipped rather than failed.
    if (!disk.Create(dir.filePath("stick.img"), kDiskBytes, type, &error))
        QSKIP(qPrintable(QStringLiteral("no loop device: ") + error));

    QVERIFY2(UsbFormatter::MakeFileSystem(disk.Partition(), fileSystem, QStringLiteral("ORVANE"),
                                          &error),
             qPrintable(error));

    QString output;
    // checkArguments is the row's local copy, so appending the partition as the last argument
    // changes no other row.
    QCOMPARE(Check(checker, checkArguments << disk.Partition(), &output), 0);
    QVERIFY2(output.contains(expected), qPrintable(output));
    if (fileSystem.startsWith(QLatin1String("FAT"))) {
        // mdir -i reads the FAT image without mounting it; "::" is its root, and its heading shows
        // the volume label.
        QCOMPARE(Check(QStringLiteral("mdir"),
                       {QStringLiteral("-i"), disk.Partition(), QStringLiteral("::")}, &output),
                 0);
        QVERIFY2(output.contains(QLatin1String("Volume in drive : is ORVANE")), qPrintable(output));
    }
}

// Where the kernel has no vfat driver the mount step fails with its own
// message, never as if it had worked.
void TstUsbFormat::mountOnLoop()
{
    if (geteuid() != 0)
        QSKIP("loop devices need root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopDisk disk;
    QString error;
    if (!disk.Create(dir.filePath("stick.img"), kDiskBytes, QStringLiteral("c"), &error))
        QSKIP(qPrintable(QStringLiteral("no loop device: ") + error));
    QVERIFY2(UsbFormatter::MakeFileSystem(disk.Partition(), QStringLiteral("FAT32"), {}, &error),
             qPrintable(error));

    const QString point = UsbFormatter::Mount(disk.Partition(), dir.filePath("mnt"), &error);
    // The expectation depends on this kernel: without vfat, Mount must return no point and its own
    // error, and the case then skips.
    if (!KernelHas("vfat")) {
        QVERIFY(point.isEmpty());
        QVERIFY2(error.startsWith(QLatin1String("Mounting failed")), qPrintable(error));
        QSKIP("the kernel has no vfat driver: mounting was refused as it should be");
    }
    QVERIFY2(!point.isEmpty(), qPrintable(error));
    disk.AddMount(point);
    // Creating an empty file shows the mount is writable. After Unmount, mdir must find ::/probe
    // on the partition itself.
    QVERIFY(QFile(point + "/probe").open(QIODevice::WriteOnly));
    QVERIFY2(UsbFormatter::Unmount(disk.Partition(), &error), qPrintable(error));
    QString output;
    QCOMPARE(Check(QStringLiteral("mdir"),
                   {QStringLiteral("-i"), disk.Partition(), QStringLiteral("::/probe")}, &output),
             0);
}

// The fake machine used by page tests: a folder stands for the stick.
void TstUsbFormat::fakeStick_data()
{
    QTest::addColumn<QString>("failingStep");
    QTest::addColumn<bool>("formatted");
    QTest::addColumn<bool>("unmounted");
    QTest::newRow("all work") << "" << true << true;
    QTest::newRow("format fails") << "format" << false << true;
    QTest::newRow("unmount fails") << "unmount" << true << false;
}

void TstUsbFormat::fakeStick()
{
    QFETCH(QString, failingStep);
    QFETCH(bool, formatted);
    QFETCH(bool, unmounted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stick = dir.filePath("stick");
    QVERIFY(QDir().mkpath(stick + "/old"));
    FakePlatform machine;
    machine.SetStickFolder("/dev/sdz1", stick);
    // FailStep makes the named step fail with the given text, which must come back as the error.
    if (!failingStep.isEmpty())
        machine.FailStep(failingStep, "broken " + failingStep);

    // The call goes through Platform::Current(); the checks below expect it to reach machine.
    const FormatOutcome outcome =
        Platform::Current().FormatVolume("/dev/sdz1", "FAT32", "ORVANE", nullptr);
    QCOMPARE(outcome.ok, formatted);
    QCOMPARE(outcome.mountPoint, formatted ? stick : QString());
    // A successful format empties the folder; a failed one leaves old in place.
    QCOMPARE(QDir(stick + "/old").exists(), !formatted); // nothing lost on failure
    QCOMPARE(outcome.error, formatted ? QString() : QStringLiteral("broken format"));
    QString error;
    QCOMPARE(Platform::Current().UnmountVolume("/dev/sdz1", &error), unmounted);
    QCOMPARE(error, unmounted ? QString() : QStringLiteral("broken unmount"));
    // Both calls are logged in every row, failing or not, with the arguments as passed.
    QCOMPARE(machine.StickCalls(),
             (QStringList{"format /dev/sdz1 FAT32 ORVANE", "unmount /dev/sdz1"}));
}

QTEST_GUILESS_MAIN(TstUsbFormat)
#include "tst_usbformat.moc"
