#include "platform/LinuxPlatform.h"

#include "platform/LinuxScsi.h"
#include "platform/SysfsDrives.h"
#include "platform/UsbFormatter.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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
    // UDisks2 is not asked yet: the tools run directly, which needs root.
    return UsbFormatter::Format(node, fileSystem, label, QStringLiteral("/run/orvane"));
}

bool LinuxPlatform::UnmountVolume(const QString& node, QString* error)
{
    ::sync();
    return UsbFormatter::Unmount(node, error);
}
