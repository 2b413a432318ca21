/*
 * Tests SysfsDrives against a fake kernel block tree built in a temporary folder, then tests
 * LinuxPlatform against the real machine. SysTree writes each disk under devices/ with removable
 * and size files and links it from block/, so the bus a disk sits on shows in the link's target.
 * initTestCase builds one shared tree, and every slot reads it by constructing SysfsDrives with
 * that root and "/dev". The cases cover the listing of optical drives with trimmed text, which
 * volumes count as removable, the type of a node, and the disk and partition number a volume lies
 * on. The last two slots run LinuxPlatform against this machine's /dev and /sys/block.
 */
#include "platform/LinuxPlatform.h"
#include "platform/LinuxScsi.h"
#include "platform/SysfsDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>

namespace {

// Writes a small kernel block tree: the real one lives under /sys/devices and
// /sys/block holds links to it, so the bus shows in the link's target.
class SysTree final
{
public:
    // Creates block/ up front; AddDisk only adds links to it.
    SysTree() { QDir(m_dir.path()).mkpath(QStringLiteral("block")); }
    QString Root() const { return m_dir.path(); }

    // bus: "virtual", "usb" or "pci".
    void AddDisk(const QString& name, const QString& bus, bool removable, qint64 sectors)
    {
        // The device path depends on the bus: "virtual" goes under devices/virtual, "usb" goes
        // behind a USB host path, and any other text goes behind an ATA host path on PCI.
        QString device;
        if (bus == QLatin1String("virtual"))
            device = QStringLiteral("devices/virtual/block/") + name;
        else if (bus == QLatin1String("usb"))
            device = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/"
                                    "target6:0:0/6:0:0:0/block/") +
                     name;
        else
            device = QStringLiteral("devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/"
                                    "0:0:0:0/block/") +
                     name;
        // The device/ folder holds the vendor, model and rev files that AddOptical writes. Sizes
        // are counts of sectors.
        QDir(Root()).mkpath(device + QStringLiteral("/device"));
        Write(device + QStringLiteral("/removable"), removable ? "1" : "0");
        Write(device + QStringLiteral("/size"), QByteArray::number(sectors));
        // block/<name> is a symbolic link to the absolute device path, as in /sys/block. m_devices
        // keeps the relative path so that AddOptical and AddPartition can find the disk.
        QFile::link(Root() + QLatin1Char('/') + device, Root() + QStringLiteral("/block/") + name);
        m_devices.insert(name, device);
    }

    // An optical drive is a removable pci disk of size 0 plus vendor, model and rev files. The
    // values in initTestCase keep their padding, so the reader's trimming is exercised.
    void AddOptical(const QString& name, const char* vendor, const char* model, const char* rev)
    {
        AddDisk(name, QStringLiteral("pci"), true, 0);
        const QString device = m_devices.value(name) + QStringLiteral("/device/");
        Write(device + QStringLiteral("vendor"), vendor);
        Write(device + QStringLiteral("model"), model);
        Write(device + QStringLiteral("rev"), rev);
    }

    // A partition is a subfolder of its disk named by disk and number, for example sdb1. For a
    // disk not added first, m_devices gives an empty path and the folder lands at the tree root.
    void AddPartition(const QString& disk, int number, qint64 sectors)
    {
        const QString dir =
            m_devices.value(disk) + QLatin1Char('/') + disk + QString::number(number);
        QDir(Root()).mkpath(dir);
        Write(dir + QStringLiteral("/partition"), QByteArray::number(number));
        Write(dir + QStringLiteral("/size"), QByteArray::number(sectors));
    }

private:
    // Each value gets a trailing newline, as kernel attribute files have. If a file cannot be
    // opened, QVERIFY marks the running test failed and returns only from this helper.
    void Write(const QString& path, const QByteArray& text)
    {
        QFile file(Root() + QLatin1Char('/') + path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text + '\n');
    }

    // Removed together with its contents when the SysTree is destroyed, which happens with the
    // test object.
    QTemporaryDir m_dir;
    QHash<QString, QString> m_devices;
};

// stat follows links, so a /dev link to a block device also counts. A failed stat gives false.
bool IsBlockDevice(const QString& node)
{
    struct stat info;
    return ::stat(QFile::encodeName(node).constData(), &info) == 0 && S_ISBLK(info.st_mode);
}

} // namespace

class TestLinuxDrives : public QObject
{
    Q_OBJECT

private:
    // One tree for the whole test object, filled once in initTestCase and only read afterwards.
    SysTree m_tree;

private slots:
    void initTestCase()
    {
        // sda is a fixed internal disk with one volume, which supplies the Fixed rows for a disk
        // and a volume.
        m_tree.AddDisk(QStringLiteral("sda"), QStringLiteral("pci"), false, 500000000);
        m_tree.AddPartition(QStringLiteral("sda"), 1, 400000000);
        // A stick with two volumes, an extended container and a logical volume.
        m_tree.AddDisk(QStringLiteral("sdb"), QStringLiteral("usb"), true, 15000000);
        // Partitions are added out of order, 2 before 1, yet removableDrives expects sdb1 before
        // sdb2.
        m_tree.AddPartition(QStringLiteral("sdb"), 2, 4000000);
        m_tree.AddPartition(QStringLiteral("sdb"), 1, 8000000);
        // This 2-sector partition is the extended container of the comment above; the removable
        // list leaves it out.
        m_tree.AddPartition(QStringLiteral("sdb"), 3, 2);
        m_tree.AddPartition(QStringLiteral("sdb"), 5, 1000000);
        // A USB disk that says it is fixed and has no partition table.
        m_tree.AddDisk(QStringLiteral("sdc"), QStringLiteral("usb"), false, 2000000);
        // An empty card reader slot.
        m_tree.AddDisk(QStringLiteral("sdd"), QStringLiteral("pci"), true, 0);
        // A removable disk sorted after sdz.
        m_tree.AddDisk(QStringLiteral("sdaa"), QStringLiteral("pci"), true, 64000);
        // loop0 sits under devices/virtual and must type as Fixed.
        m_tree.AddDisk(QStringLiteral("loop0"), QStringLiteral("virtual"), false, 4096);
        // sr1 is created before sr0, yet opticalDrives expects sr0 first. sr0's vendor and model
        // carry trailing blanks that must come back trimmed.
        m_tree.AddOptical(QStringLiteral("sr1"), "VENDORY", "BD COMBO 9      ", "2.10");
        m_tree.AddOptical(QStringLiteral("sr0"), "VENDORX ", "DVD WRITER 123  ", "1.00");
    }

    // Only the two optical drives are listed; sdd, also removable with size 0, is not among them.
    void opticalDrives()
    {
        const QList<OpticalDriveInfo> drives = SysfsDrives(m_tree.Root(), "/dev").OpticalDrives();
        QCOMPARE(drives.size(), 2);
        QCOMPARE(drives.at(0).node, QStringLiteral("/dev/sr0"));
        QCOMPARE(drives.at(0).vendor, QStringLiteral("VENDORX"));
        QCOMPARE(drives.at(0).model, QStringLiteral("DVD WRITER 123"));
        QCOMPARE(drives.at(0).revision, QStringLiteral("1.00"));
        QCOMPARE(drives.at(1).node, QStringLiteral("/dev/sr1"));
    }

    // A removable disk with partitions is listed by its volumes, while sdc, a USB disk with no
    // table, is listed itself although its removable file says 0. sdaa comes after sdc. The empty
    // slot sdd, the 2-sector sdb3, sda, loop0 and the optical drives are left out.
    void removableDrives()
    {
        const QStringList expected{"/dev/sdb1", "/dev/sdb2", "/dev/sdb5", "/dev/sdc", "/dev/sdaa"};
        QCOMPARE(SysfsDrives(m_tree.Root(), "/dev").RemovableDrives(), expected);
    }

    // A stick and its volume are both Removable. sdc counts as Removable although its removable
    // file says 0; its USB path is what differs from sda. Nodes absent from the tree, outside
    // /dev, climbing out with '..', or empty give Unknown.
    void typeOf_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("type");
        QTest::newRow("optical") << "/dev/sr0" << int(DriveType::Optical);
        QTest::newRow("stick volume") << "/dev/sdb1" << int(DriveType::Removable);
        QTest::newRow("stick disk") << "/dev/sdb" << int(DriveType::Removable);
        QTest::newRow("usb disk without table") << "/dev/sdc" << int(DriveType::Removable);
        QTest::newRow("internal disk") << "/dev/sda" << int(DriveType::Fixed);
        QTest::newRow("internal volume") << "/dev/sda1" << int(DriveType::Fixed);
        QTest::newRow("loop device") << "/dev/loop0" << int(DriveType::Fixed);
        QTest::newRow("gone") << "/dev/sdq1" << int(DriveType::Unknown);
        QTest::newRow("not below /dev") << "/tmp/sdb1" << int(DriveType::Unknown);
        QTest::newRow("climbing out") << "/dev/../sdb1" << int(DriveType::Unknown);
        QTest::newRow("empty") << "" << int(DriveType::Unknown);
    }

    void typeOf()
    {
        QFETCH(QString, node);
        // The enum is cast to int to match the int data column.
        QTEST(int(SysfsDrives(m_tree.Root(), "/dev").TypeOf(node)), "type");
    }

    // The boot code goes to the disk of a volume, never to a volume itself.
    void placeOf_data()
    {
        // Each row gives the expected disk node and partition number. A disk without a table is
        // its own disk with partition 0. An unknown node or one that climbs out gives an empty
        // disk and 0.
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("disk");
        QTest::addColumn<int>("partition");
        QTest::newRow("first volume") << "/dev/sdb1"
                                      << "/dev/sdb" << 1;
        QTest::newRow("logical volume") << "/dev/sdb5"
                                        << "/dev/sdb" << 5;
        QTest::newRow("disk without table") << "/dev/sdc"
                                            << "/dev/sdc" << 0;
        QTest::newRow("gone") << "/dev/sdq1"
                              << "" << 0;
        QTest::newRow("climbing out") << "/dev/../sdb1"
                                      << "" << 0;
    }

    void placeOf()
    {
        QFETCH(QString, node);
        const SysfsDrives::Place place = SysfsDrives(m_tree.Root(), "/dev").PlaceOf(node);
        QTEST(place.disk, "disk");
        QTEST(place.partition, "partition");
    }

    // A root that does not exist gives empty lists rather than failing.
    void missingTreeGivesNothing()
    {
        const SysfsDrives drives(m_tree.Root() + QStringLiteral("/nothing"), "/dev");
        QVERIFY(drives.OpticalDrives().isEmpty());
        QVERIFY(drives.RemovableDrives().isEmpty());
    }

    // The machine itself: whatever drives exist are listed, none is invented.
    void thisMachine()
    {
        LinuxPlatform platform;
        const QList<OpticalDriveInfo> optical = platform.OpticalDrives();
        for (const OpticalDriveInfo& drive : optical) {
            QVERIFY2(IsBlockDevice(drive.node), qPrintable(drive.node));
            QCOMPARE(platform.TypeOfDrive(drive.node), DriveType::Optical);
        }
        // Without /dev/sr0, no optical drive may be listed and opening that node must return -1.
        if (!QFileInfo::exists(QStringLiteral("/dev/sr0"))) {
            QVERIFY(optical.isEmpty());
            QCOMPARE(platform.OpenDrive(QStringLiteral("/dev/sr0")), -1);
        }
        const QStringList removable = platform.RemovableDrives();
        // The platform's removable list must equal that of a default-constructed SysfsDrives, and
        // each listed node must type as Removable.
        QCOMPARE(removable, SysfsDrives().RemovableDrives());
        for (const QString& node : removable)
            QCOMPARE(platform.TypeOfDrive(node), DriveType::Removable);
        // Only the loop entries of /sys/block are checked here; each must type as Fixed.
        const QStringList disks = QDir(QStringLiteral("/sys/block")).entryList(QDir::Dirs);
        for (const QString& disk : disks) {
            if (disk.startsWith(QLatin1String("loop")))
                QCOMPARE(platform.TypeOfDrive(QStringLiteral("/dev/") + disk), DriveType::Fixed);
        }
    }

    // A device that speaks no SCSI answers both questions with an error.
    void scsiQuestionsToANonScsiDevice()
    {
        LinuxPlatform platform;
        const int handle = platform.OpenDrive(QStringLiteral("/dev/null"));
        // /dev/null opens, so the later failures come from the SCSI calls and not from the open.
        QVERIFY(handle >= 0);
        ScsiAddress address;
        // Only a nonzero result is required here, not a particular error code.
        QVERIFY(platform.DriveScsiAddress(handle, &address) != 0);
        const unsigned char inquiry[6] = {0x12, 0, 0, 0, 0x24, 0};
        unsigned char reply[36] = {};
        QVERIFY(platform.SendScsiCommand(handle, inquiry, 6, reply, 36, ScsiDataIn) != 0);
        // A 17-byte command must be refused with exactly EINVAL, unlike the 6-byte INQUIRY above,
        // where any error will do.
        QCOMPARE(platform.SendScsiCommand(handle, inquiry, 17, reply, 36, ScsiDataIn), EINVAL);
        platform.CloseDrive(handle);
        // A path that does not exist gives -1 instead of a handle.
        QCOMPARE(platform.OpenDrive(QStringLiteral("/nonexistent/sr9")), -1);
    }
};

QTEST_GUILESS_MAIN(TestLinuxDrives)
#include "tst_linuxdrives.moc"
