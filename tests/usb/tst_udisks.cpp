/*
 * Integration tests that drive UDisks2Volume against a real UDisks2 daemon inside a UDisksSandbox.
 * Each case attaches a loop device, waits until the daemon knows it, then formats, mounts or
 * unmounts it. The results are judged from outside the code under test: blkid probes the device
 * itself, /proc/self/mounts is parsed with UsbFormatter::MountPointsOf, and ReadBack mounts the
 * device by hand to see which bytes landed. initTestCase must run first. It records
 * UDisks2Volume::Available() while only the bus runs, before the daemon starts, so available() can
 * check both states. Cases that need a kernel driver to mount either skip or expect a mount
 * failure.
 */
#include "platform/UDisks2Volume.h"
#include "platform/UsbFormatter.h"
#include "tests/usb/UDisksSandbox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// 64 × 1024 × 1024 = 67,108,864 bytes for each loop device that a case attaches.
constexpr qint64 kLoopBytes = 64LL * 1024 * 1024;
// udev and the daemon pick up a new loop device in well under a second.
constexpr int kKnownMs = 10000;

// Runs the program to the end with no timeout and returns its standard output, trimmed; standard
// error is not read. When exitCode is given it gets -1 after a crash, so a crash never passes as
// exit 0.
QString Output(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (exitCode != nullptr)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// What is on the device itself, past blkid's cache.
QString Probe(const QString& node, const QString& tag)
{
    // With -s tag and -o value, blkid prints only that tag's value, so a device with no file
    // system, or without the tag, gives an empty string.
    return Output(QStringLiteral("blkid"), {QStringLiteral("-p"), QStringLiteral("-s"), tag,
                                            QStringLiteral("-o"), QStringLiteral("value"), node});
}

// The node's mount points as the kernel lists them for this process; empty when the table cannot
// be opened.
QStringList MountsOf(const QString& node)
{
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return UsbFormatter::MountPointsOf(node, QString::fromUtf8(table.readAll()));
}

// /proc/filesystems gives one file system per line after a tab; the match is on the whole line, so
// a name is not found inside a longer one.
bool KernelHas(const QString& fileSystem)
{
    QFile table(QStringLiteral("/proc/filesystems"));
    return table.open(QIODevice::ReadOnly) &&
           table.readAll().split('\n').contains("\t" + fileSystem.toLatin1());
}

// True only when every byte was written.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The file's bytes as the device holds them: mounted by hand, read, unmounted.
QByteArray ReadBack(const QString& node, const QString& name)
{
    QTemporaryDir folder;
    int code = -1;
    // "--" ends mount's options, so a node is never read as one. On failure a marker string is
    // returned in place of the data, so the QCOMPARE in formatAndMount prints the cause.
    Output(QStringLiteral("mount"), {QStringLiteral("--"), node, folder.path()}, &code);
    if (code != 0)
        return "(mount failed)";
    QFile file(QDir(folder.path()).filePath(name));
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : "(missing)";
    file.close();
    // The umount result decides whether the data or a marker is returned.
    Output(QStringLiteral("umount"), {QStringLiteral("--"), folder.path()}, &code);
    return code == 0 ? data : "(umount failed)";
}

} // namespace

// Slots run in declaration order; m_sandbox holds the bus and the daemon for the whole run.
class TstUDisks final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void available();
    void formatAndMount_data();
    void formatAndMount();
    void formatMountedVolume();
    void unmountEveryMount();
    void unknownNode_data();
    void unknownNode();
    void unknownFileSystem();

private:
    std::unique_ptr<UDisksSandbox> m_sandbox;
    // Set in initTestCase before the daemon starts, and read by available().
    bool m_availableWithoutDaemon = true;
    // Outlives unknownNode_data, so the plain file it holds is still there for every row of
    // unknownNode.
    QTemporaryDir m_files;
};

void TstUDisks::initTestCase()
{
    // A non-empty reason means this machine cannot host the sandbox, and the whole test case is
    // skipped.
    const QString unsupported = UDisksSandbox::Unsupported();
    if (!unsupported.isEmpty())
        QSKIP(qPrintable(unsupported));
    m_sandbox = std::make_unique<UDisksSandbox>();
    QString why;
    if (!m_sandbox->StartBus(&why))
        QSKIP(qPrintable(why));
    // Taken after the bus starts but before UDisks2 does, so available() can see the answer on a
    // bus with no daemon.
    m_availableWithoutDaemon = UDisks2Volume::Available();
    if (!m_sandbox->StartUDisks(&why))
        QSKIP(qPrintable(why));
}

void TstUDisks::cleanupTestCase()
{
    // Ends the sandbox here, once all cases are done, rather than when the test object is
    // destroyed.
    m_sandbox.reset();
}

void TstUDisks::available()
{
    // The same call must answer false without the daemon and true once it runs.
    QVERIFY2(!m_availableWithoutDaemon, "available on a bus without the daemon");
    QVERIFY(UDisks2Volume::Available());
}

void TstUDisks::formatAndMount_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("type");        // blkid's TYPE
    QTest::addColumn<QString>("kernelMount"); // what /proc/filesystems needs for the mount
    // NTFS needs fuseblk to mount; FAT and FAT32 both probe as vfat.
    QTest::newRow("NTFS") << "NTFS"
                          << "My Stick"
                          << "ntfs"
                          << "fuseblk";
    QTest::newRow("FAT32") << "FAT32"
                           << "BOOT"
                           << "vfat"
                           << "vfat";
    QTest::newRow("FAT") << "FAT"
                         << "OLDSTICK"
                         << "vfat"
                         << "vfat";
    QTest::newRow("exFAT") << "exFAT"
                           << "Ex Stick"
                           << "exfat"
                           << "exfat";
}

void TstUDisks::formatAndMount()
{
    QFETCH(QString, fileSystem);
    QFETCH(QString, label);
    QFETCH(QString, type);
    QFETCH(QString, kernelMount);
    QString why;
    const QString node = m_sandbox->AttachLoop(kLoopBytes, &why);
    QVERIFY2(!node.isEmpty(), qPrintable(why));
    // Waits up to kKnownMs for the daemon to list the new node before any call looks it up.
    QTRY_VERIFY_WITH_TIMEOUT(UDisksSandbox::Knows(node), kKnownMs);

    const FormatOutcome outcome = UDisks2Volume::Format(node, fileSystem, label);
    // The file system is made whether or not this kernel can mount it.
    QCOMPARE(Probe(node, QStringLiteral("TYPE")), type);
    QCOMPARE(Probe(node, QStringLiteral("LABEL")), label);

    // Without the driver, Format must fail at the mount step. "Mounting failed: " is 17
    // characters, so size > 20 demands at least four characters of cause after it, and nothing may
    // be left mounted.
    if (!KernelHas(kernelMount)) {
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.startsWith(QLatin1String("Mounting failed: ")) &&
                     outcome.error.size() > 20,
                 qPrintable(outcome.error));
        QVERIFY(outcome.mountPoint.isEmpty());
        QVERIFY(MountsOf(node).isEmpty());
        return;
    }
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QVERIFY(outcome.error.isEmpty());
    // Exactly one mount: the one Format reported.
    QCOMPARE(MountsOf(node), QStringList{outcome.mountPoint});
    const QByteArray data = "written through the mount point\n";
    QVERIFY(WriteFile(QDir(outcome.mountPoint).filePath(QStringLiteral("probe.txt")), data));

    // ReadBack mounts the device afresh after Unmount, so a match shows the bytes are on the
    // device after the volume was released.
    QVERIFY2(UDisks2Volume::Unmount(node, &why), qPrintable(why));
    QVERIFY(MountsOf(node).isEmpty());
    QCOMPARE(ReadBack(node, QStringLiteral("probe.txt")), data);
}

void TstUDisks::formatMountedVolume()
{
    // NTFS mounts need fuseblk, as the formatAndMount_data rows show.
    if (!KernelHas(QStringLiteral("fuseblk")))
        QSKIP("this kernel cannot mount NTFS (no fuseblk)");
    QString why;
    const QString node = m_sandbox->AttachLoop(kLoopBytes, &why);
    QVERIFY2(!node.isEmpty(), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(UDisksSandbox::Knows(node), kKnownMs);

    const FormatOutcome first = UDisks2Volume::Format(node, QStringLiteral("NTFS"), "FIRST");
    QVERIFY2(first.ok, qPrintable(first.error));
    QVERIFY(WriteFile(QDir(first.mountPoint).filePath(QStringLiteral("old.txt")), "old"));
    // A second mount of the same volume must go too.
    const QTemporaryDir bind;
    // A bind mount adds a second entry for the same node, so there are two mount points to clear.
    QVERIFY(UsbFormatter::Run(QStringLiteral("mount"),
                              {QStringLiteral("--bind"), first.mountPoint, bind.path()}, &why));
    QCOMPARE(MountsOf(node).size(), 2);

    // Formatting a volume that is mounted twice must clear both mounts, make the new file system
    // and mount it once; the label becomes SECOND and old.txt is gone.
    const FormatOutcome second = UDisks2Volume::Format(node, QStringLiteral("NTFS"), "SECOND");
    QVERIFY2(second.ok, qPrintable(second.error));
    QCOMPARE(Probe(node, QStringLiteral("LABEL")), QStringLiteral("SECOND"));
    QCOMPARE(MountsOf(node), QStringList{second.mountPoint});
    QVERIFY(!QFile::exists(QDir(second.mountPoint).filePath(QStringLiteral("old.txt"))));
    QVERIFY2(UDisks2Volume::Unmount(node, &why), qPrintable(why));
}

void TstUDisks::unmountEveryMount()
{
    QString why;
    const QString node = m_sandbox->AttachLoop(kLoopBytes, &why);
    QVERIFY2(!node.isEmpty(), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(UDisksSandbox::Knows(node), kKnownMs);
    // Nothing on it yet: nothing to unmount, which is no failure.
    QVERIFY2(UDisks2Volume::Unmount(node, &why), qPrintable(why));

    // The skip comes after the empty-device check, so that part runs on any kernel.
    if (!KernelHas(QStringLiteral("fuseblk")))
        QSKIP("this kernel cannot mount NTFS (no fuseblk)");
    const FormatOutcome outcome = UDisks2Volume::Format(node, QStringLiteral("NTFS"), "STICK");
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    const QTemporaryDir bind;
    QVERIFY(UsbFormatter::Run(QStringLiteral("mount"),
                              {QStringLiteral("--bind"), outcome.mountPoint, bind.path()}, &why));
    QCOMPARE(MountsOf(node).size(), 2);

    // One Unmount clears both the volume's mount and the bind mount; a second call on the
    // unmounted node must still succeed.
    QVERIFY2(UDisks2Volume::Unmount(node, &why), qPrintable(why));
    QCOMPARE(MountsOf(node), QStringList{});
    QVERIFY2(UDisks2Volume::Unmount(node, &why), qPrintable(why));
}

void TstUDisks::unknownNode_data()
{
    QTest::addColumn<QString>("node");
    QTest::newRow("no such node") << "/dev/orvane-no-such-node";
    const QString plainFile = m_files.filePath(QStringLiteral("plain.img"));
    // 4096 zero bytes: a file that exists but is no block device.
    QVERIFY(WriteFile(plainFile, QByteArray(4096, '\0')));
    QTest::newRow("plain file") << plainFile;
}

void TstUDisks::unknownNode()
{
    QFETCH(QString, node);
    // Both calls must fail at the lookup step and name the node in their error.
    const FormatOutcome outcome = UDisks2Volume::Format(node, QStringLiteral("NTFS"), "X");
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.error.startsWith(QLatin1String("Finding the volume failed: ")) &&
                 outcome.error.contains(node),
             qPrintable(outcome.error));
    QString error;
    QVERIFY(!UDisks2Volume::Unmount(node, &error));
    QVERIFY2(error.contains(node), qPrintable(error));
}

void TstUDisks::unknownFileSystem()
{
    QString why;
    const QString node = m_sandbox->AttachLoop(kLoopBytes, &why);
    QVERIFY2(!node.isEmpty(), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(UDisksSandbox::Knows(node), kKnownMs);
    // ext4 is not a file system Format takes; the fresh device must be left with no file system at
    // all.
    const FormatOutcome outcome = UDisks2Volume::Format(node, QStringLiteral("ext4"), "X");
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.error, QStringLiteral("Formatting failed: unknown file system \"ext4\"."));
    QCOMPARE(Probe(node, QStringLiteral("TYPE")), QString());
}

// Runs without a GUI application, since no widgets are used.
QTEST_GUILESS_MAIN(TstUDisks)
#include "tst_udisks.moc"
