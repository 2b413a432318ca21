/*
 * Holds a reader blocked on a named pipe until a test lets it go. The constructor replaces any
 * file at the path with the pipe. Release() opens the write end as soon as a reader has the pipe
 * open, then closes it at once, which gives the reader end of file. The destructor releases with a
 * 200 ms wait if that has not happened, then removes the pipe.
 */
#include "FifoGate.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A writer can open the pipe without blocking only while a reader has it open.
int OpenWriter(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

FifoGate::FifoGate(const QString& path) : m_path(path)
{
    QFile::remove(path);
    m_ready = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

FifoGate::~FifoGate()
{
    if (m_ready && !m_released)
        Release(200);
    QFile::remove(m_path);
}

bool FifoGate::Release(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const int fd = OpenWriter(m_path);
        if (fd >= 0) {
            ::close(fd);
            m_released = true;
            return true;
        }
        // ENXIO means no reader has the pipe open yet, so the open is retried every 5 ms until the
        // deadline; any other error ends at once.
        if (errno != ENXIO || deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}
