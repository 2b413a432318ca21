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
#include <unistd.h>

namespace {

const QString kMountRoot = QStringLiteral("/run/orvane");

} // namespace

quint64 LinuxPlatform::VolumeCapacity(const QString& path)
{
    if (path.isEmpty())
        return 0;
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::stat(native.constData(), &info) != 0)
        return 0;
    if (S_ISBLK(info.st_mode)) {
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return 0;
        quint64 bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0)
            bytes = 0;
        ::close(fd);
        return bytes;
    }
    struct statvfs volume;
    if (::statvfs(native.constData(), &volume) != 0)
        return 0;
    return quint64(volume.f_blocks) * quint64(volume.f_frsize);
}

QList<OpticalDriveInfo> LinuxPlatform::OpticalDrives()
{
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
    return handle < 0 ? EBADF : LinuxScsi::QueryAddress(handle, address);
}

int LinuxPlatform::SendScsiCommand(int handle, const unsigned char* cdb, int cdbLength,
                                   unsigned char* data, int dataLength, ScsiDirection direction)
{
    if (handle < 0)
        return EBADF;
    return LinuxScsi::SendCommand(handle, cdb, cdbLength, data, dataLength, direction);
}

FormatOutcome LinuxPlatform::FormatVolume(const QString& node, const QString& fileSystem,
                                          const QString& label)
{
    // As root the tools run directly: only they can force FAT32 and 4096-byte
    // clusters. Otherwise the system's UDisks2 formats, if it runs.
    if (geteuid() == 0 || !UDisks2Volume::Available())
        return UsbFormatter::Format(node, fileSystem, label, kMountRoot);
    return UDisks2Volume::Format(node, fileSystem, label);
}

bool LinuxPlatform::UnmountVolume(const QString& node, QString* error)
{
    if (geteuid() != 0 && UDisks2Volume::Available())
        return UDisks2Volume::Unmount(node, error);
    ::sync();
    return UsbFormatter::Unmount(node, error);
}

QString LinuxPlatform::BootSectorRefusal(const QString& node)
{
    if (geteuid() != 0)
        return QStringLiteral("Writing the boot sector needs administrator rights; run the "
                              "program as root, or choose the GPT scheme.");
    const SysfsDrives::Place place = SysfsDrives().PlaceOf(node);
    if (place.disk.isEmpty())
        return QStringLiteral("%1 is not a disk or partition of this machine.").arg(node);
    // A volume without a partition table starts from its own boot record.
    if (place.partition == 0)
        return {};
    QFile disk(place.disk);
    if (!disk.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read.").arg(place.disk);
    return BootSector::TableRefusal(disk.read(512), place.partition);
}

FormatOutcome LinuxPlatform::WriteBootSector(const QString& node, const QString& fileSystem)
{
    FormatOutcome outcome;
    const QString refusal = BootSectorRefusal(node);
    if (!refusal.isEmpty()) {
        outcome.error = refusal;
        return outcome;
    }
    const SysfsDrives::Place place = SysfsDrives().PlaceOf(node);
    // The loader is put on the volume while nothing has it mounted.
    if (!UsbFormatter::Unmount(node, &outcome.error))
        return outcome;
    if (fileSystem == QLatin1String("FAT32") || fileSystem == QLatin1String("FAT")) {
        if (!BootSector::InstallSyslinux(node, &outcome.error))
            return outcome;
    }
    // A volume without a partition table starts from its own boot record,
    // which the boot code of a master boot record would overwrite.
    if (place.partition > 0 && !BootSector::WriteMbr(place.disk, BootSector::DefaultMbrCode(),
                                                     place.partition, &outcome.error))
        return outcome;
    outcome.mountPoint = UsbFormatter::Mount(node, kMountRoot, &outcome.error);
    outcome.ok = !outcome.mountPoint.isEmpty();
    return outcome;
}
