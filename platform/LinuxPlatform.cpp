#include "platform/LinuxPlatform.h"

#include <QFile>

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
