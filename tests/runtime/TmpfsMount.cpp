/*
 * Creates the mount point, runs mount to put a tmpfs of the given byte size there, and keeps
 * either success or mount's merged output plus Qt's process error as the reason; the destructor
 * unmounts only what this object mounted.
 */
#include "tests/runtime/TmpfsMount.h"

#include <QDir>
#include <QProcess>

TmpfsMount::TmpfsMount(const QString& mountPoint, qint64 bytes) : m_path(mountPoint)
{
    QDir().mkpath(mountPoint);
    QProcess mount;
    mount.setProcessChannelMode(QProcess::MergedChannels);
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), mountPoint});
    // A mount that hangs past 30 seconds, crashes or exits non-zero all count as not permitted.
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit ||
        mount.exitCode() != 0) {
        m_reason = QStringLiteral("mounting a tmpfs is not permitted here: ") +
                   QString::fromLocal8Bit(mount.readAll()).trimmed() + mount.errorString();
        return;
    }
    m_mounted = true;
}

TmpfsMount::~TmpfsMount()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {m_path});
}
