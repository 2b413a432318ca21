/*
 * Keeps a read-only descriptor of a regular image file together with its stat from the open.
 * Change later compares the path's current device and inode, and the descriptor's size and times,
 * with that record. Open closes any earlier descriptor first, and the destructor closes the last
 * one.
 */
#include "runtime/edit/HeldImage.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool SameTime(const timespec& a, const timespec& b)
{
    // The times must match to the nanosecond.
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

HeldImage::~HeldImage()
{
    Close();
}

bool HeldImage::Open(const QString& path, QString* error)
{
    Close();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st
    {
    };
    // Folders, devices and pipes are refused; the descriptor is closed before returning.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("it is not a regular file");
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_loaded = st;
    return true;
}

void HeldImage::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

QString HeldImage::DescriptorPath() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}

QString HeldImage::Change() const
{
    if (m_fd < 0)
        return QStringLiteral("it is no longer open");
    struct stat now
    {
    };
    // stat on the path, not on the descriptor, sees a file that was moved away or put in its
    // place.
    if (::stat(QFile::encodeName(m_path).constData(), &now) != 0)
        return QStringLiteral("it was removed");
    if (now.st_dev != m_loaded.st_dev || now.st_ino != m_loaded.st_ino)
        return QStringLiteral("another file took its place");
    struct stat held
    {
    };
    if (::fstat(m_fd, &held) != 0 || held.st_size != m_loaded.st_size ||
        !SameTime(held.st_mtim, m_loaded.st_mtim) || !SameTime(held.st_ctim, m_loaded.st_ctim))
        return QStringLiteral("it was changed");
    return {};
}
