/*
 * Carries out IPlatform on Linux. Drive lists and sizes come from SysfsDrives, and optical drives
 * are questioned through LinuxScsi. Sticks are formatted, unmounted and made bootable by tools run
 * directly (as root, or when UDisks2 is absent) or through UDisks2. For a boot sector without root
 * rights, StickWriteRefusal() asks UDisks2 for the volume's and disk's descriptors before
 * formatting and keeps them with the node they belong to. WriteBootSector() reuses them for that
 * node, and EndStickWrite() or the destructor closes them.
 */
#include "platform/LinuxPlatform.h"

#include "platform/BootSector.h"
#include "platform/LinuxScsi.h"
#include "platform/SysfsDrives.h"
#include "platform/UDisks2Volume.h"
#include "platform/UsbFormatter.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QString kMountRoot = QStringLiteral("/run/orvane");

// Only these two names get syslinux; NTFS and exFAT volumes receive just the master boot record
// code.
bool IsFat(const QString& fileSystem)
{
    return fileSystem == QLatin1String("FAT32") || fileSystem == QLatin1String("FAT");
}

} // namespace

// A device node's size comes from sysfs by its major and minor numbers. Any other path gives the
// whole size of its file system, f_blocks × f_frsize, not the free space: 1,000,000 blocks of 4096
// bytes give 4,096,000,000.
quint64 LinuxPlatform::VolumeCapacity(const QString& path)
{
    if (path.isEmpty())
        return 0;
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::stat(native.constData(), &info) != 0)
        return 0;
    // stat() describes the node itself, not the device behind it, so a block device's size is
    // looked up separately.
    if (S_ISBLK(info.st_mode))
        return SysfsDrives().BytesOf(major(info.st_rdev), minor(info.st_rdev));
    struct statvfs volume;
    if (::statvfs(native.constData(), &volume) != 0)
        return 0;
    return quint64(volume.f_blocks) * quint64(volume.f_frsize);
}

QList<OpticalDriveInfo> LinuxPlatform::OpticalDrives()
{
    // A SysfsDrives is made for each call and stored nowhere, so no state lives between these
    // calls.
    return SysfsDrives().OpticalDrives();
}

QStringList LinuxPlatform::RemovableDrives()
{
    return SysfsDrives().RemovableDrives();
}

DriveType LinuxPlatform::TypeOfDrive(const QString& node)
{
    return SysfsDrives().TypeOf(node);
}

int LinuxPlatform::OpenDrive(const QString& node)
{
    return LinuxScsi::Open(node);
}

void LinuxPlatform::CloseDrive(int handle)
{
    LinuxScsi::Close(handle);
}

int LinuxPlatform::DriveScsiAddress(int handle, ScsiAddress* address)
{
    // A negative handle answers EBADF without a system call, keeping the non-zero error contract.
    return handle < 0 ? EBADF : LinuxScsi::QueryAddress(handle, address);
}

int LinuxPlatform::SendScsiCommand(int handle, const unsigned char* cdb, int cdbLength,
                                   unsigned char* data, int dataLength, ScsiDirection direction)
{
    if (handle < 0)
        return EBADF;
    return LinuxScsi::SendCommand(handle, cdb, cdbLength, data, dataLength, direction);
}

LinuxPlatform::~LinuxPlatform()
{
    EndStickWrite();
}

QString LinuxPlatform::StickWriteRefusal(const QString& node, bool bootSector)
{
    // Descriptors from an earlier call are closed first, so afterwards only descriptors for this
    // node can be held, and none after a refusal.
    EndStickWrite();
    const bool root = geteuid() == 0;
    if (!root && !UDisks2Volume::Available())
        return QStringLiteral("Writing a USB disk needs administrator rights or the system's "
                              "UDisks2 service, and neither is available: run Orvane as root, or "
                              "install and start UDisks2 (package udisks2).");
    if (!bootSector)
        return {};
    const SysfsDrives::Place place = SysfsDrives().PlaceOf(node);
    // An empty disk means sysfs knows no disk or partition by this node.
    if (place.disk.isEmpty())
        return QStringLiteral("%1 is not a disk or partition of this machine.").arg(node);
    const auto tableRefusal = [&place](const QByteArray& sector) {
        const QString why = BootSector::TableRefusal(sector, place.partition);
        return why.isEmpty() ? why
                             : QStringLiteral("The boot sector cannot be written to this USB "
                                              "disk: %1")
                                   .arg(why);
    };
    // As root the devices can be opened directly at write time, so nothing is held here; only the
    // partition table is checked.
    if (root) {
        // A volume without a partition table starts from its own boot record.
        if (place.partition == 0)
            return {};
        QFile disk(place.disk);
        if (!disk.open(QIODevice::ReadOnly))
            return QStringLiteral("%1 cannot be read.").arg(place.disk);
        // The first 512 bytes hold the master boot record and its partition table; a short read
        // hands fewer bytes to TableRefusal().
        return tableRefusal(disk.read(512));
    }
    // The descriptors are asked for now, so that polkit answers before
    // anything is formatted.
    const auto open = [](const QString& device, QString* why) {
        bool refused = false;
        QString error;
        const int fd = UDisks2Volume::OpenDevice(device, &error, &refused);
        if (fd < 0)
            *why = refused ? QStringLiteral("The system did not allow Orvane to write the boot "
                                            "sector of this USB disk (%1). Ask your "
                                            "administrator, or choose the GPT scheme, which "
                                            "needs none.")
                                 .arg(error)
                           : QStringLiteral("Opening %1 failed: %2").arg(device, error);
        return fd;
    };
    QString why;
    if (place.partition > 0) {
        // The whole disk's descriptor is needed because the master boot record code goes into the
        // disk, not the partition.
        m_diskFd = open(place.disk, &why);
        if (m_diskFd < 0)
            return why;
        QByteArray sector(512, '\0');
        // pread at offset 0 leaves the descriptor's position alone; on failure the descriptor just
        // obtained is released before returning.
        if (::pread(m_diskFd, sector.data(), 512, 0) != 512) {
            EndStickWrite();
            return QStringLiteral("%1 cannot be read.").arg(place.disk);
        }
        why = tableRefusal(sector);
        if (!why.isEmpty()) {
            EndStickWrite();
            return why;
        }
    }
    // A partition is written through its own node; a disk without a partition table is the volume
    // itself.
    m_volumeFd = place.partition > 0 ? open(node, &why) : open(place.disk, &why);
    if (m_volumeFd < 0) {
        EndStickWrite();
        return why;
    }
    // WriteBootSector() reuses the descriptors only when asked for this same node.
    m_heldNode = node;
    return {};
}

void LinuxPlatform::EndStickWrite()
{
    // Each descriptor is reset to -1 after closing, so a second call, such as the destructor's
    // after an explicit one, closes nothing twice.
    for (int* fd : {&m_volumeFd, &m_diskFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_heldNode.clear();
}

FormatOutcome LinuxPlatform::FormatVolume(const QString& node, const QString& fileSystem,
                                          const QString& label, const StopFlag* stop)
{
    // As root the tools run directly: only they can force FAT32 and 4096-byte
    // clusters. Otherwise the system's UDisks2 formats, if it runs.
    if (geteuid() == 0 || !UDisks2Volume::Available())
        return UsbFormatter::Format(node, fileSystem, label, kMountRoot, stop);
    return UDisks2Volume::Format(node, fileSystem, label);
}

bool LinuxPlatform::UnmountVolume(const QString& node, QString* error)
{
    // Same choice as FormatVolume(). On the tool route, sync() first pushes cached writes to their
    // devices.
    if (geteuid() != 0 && UDisks2Volume::Available())
        return UDisks2Volume::Unmount(node, error);
    ::sync();
    return UsbFormatter::Unmount(node, error);
}

bool LinuxPlatform::WriteBootSector(const QString& node, const QString& fileSystem, QString* error,
                                    const StopFlag* stop)
{
    const SysfsDrives::Place place = SysfsDrives().PlaceOf(node);
    if (place.disk.isEmpty()) {
        *error = QStringLiteral("%1 is not a disk or partition of this machine.").arg(node);
        return false;
    }
    int volumeFd = -1;
    int diskFd = -1;
    bool own = false;
    // Held descriptors are borrowed: own stays false so they outlive this call, and
    // EndStickWrite() closes them.
    if (m_heldNode == node && m_volumeFd >= 0) {
        volumeFd = m_volumeFd;
        diskFd = m_diskFd;
    } else if (geteuid() == 0) {
        // As root, the devices are opened here for reading and writing, and closed again below.
        own = true;
        volumeFd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_CLOEXEC);
        if (place.partition > 0)
            diskFd = ::open(QFile::encodeName(place.disk).constData(), O_RDWR | O_CLOEXEC);
    }
    bool done = false;
    // For a volume without a partition table the disk descriptor is never needed, so only the
    // volume's is checked.
    if (volumeFd < 0 || (place.partition > 0 && diskFd < 0))
        *error = QStringLiteral("Boot sector failed: %1 cannot be opened for writing.").arg(node);
    else
        done = (!IsFat(fileSystem) || BootSector::InstallSyslinux(volumeFd, error, stop)) &&
               // A volume without a partition table starts from its own boot
               // record, which the boot code of a master boot record would overwrite.
               (place.partition == 0 ||
                BootSector::WriteMbr(diskFd, BootSector::DefaultMbrCode(), place.partition, error));
    // Only descriptors opened in this call are closed here.
    if (own) {
        for (const int fd : {volumeFd, diskFd}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    return done;
}
