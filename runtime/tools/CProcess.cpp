#include "runtime/tools/CProcess.h"

#include <QDebug>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

CProcess::CProcess(QObject* parent) : QProcess(parent)
{
    setStandardInputFile(QProcess::nullDevice());
    m_parent = ::getpid();
    // Runs in the child between fork and exec: only calls that are safe there.
    setChildProcessModifier([this]() { SetUpChild(); });
}

void CProcess::SetInheritedDescriptor(int fd)
{
    m_inherited = fd;
}

void CProcess::SetUpChild()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have ended before the line above took effect.
    if (::getppid() != m_parent)
        ::_exit(127);
    if (m_inherited >= 0) {
        const int flags = ::fcntl(m_inherited, F_GETFD);
        if (flags < 0 || ::fcntl(m_inherited, F_SETFD, flags & ~FD_CLOEXEC) != 0)
            ::_exit(127);
    }
}

void CProcess::OnTerminate()
{
    qDebug() << "CProcess::OnTerminate()";
    terminate();
}
