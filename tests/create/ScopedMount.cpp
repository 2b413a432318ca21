/*
 * Mounts a tmpfs at a folder with the given mount options for as long as the object lives, and
 * unmounts it on destruction only if the mount succeeded. Run starts a command, waits up to 30
 * seconds and counts only a normal exit with code 0 as success. When mount fails, its merged
 * output becomes the reason.
 */
#include "ScopedMount.h"

#include <QDir>
#include <QProcess>

#include <unistd.h>

namespace {

bool Run(const QStringList& command, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    const bool ok = process.waitForFinished(30000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return ok;
}

} // namespace

ScopedMount::ScopedMount(const QString& where, const QString& options) : m_where(where)
{
    if (getuid() != 0) {
        m_reason = QStringLiteral("mounting a tmpfs needs root");
        return;
    }
    QDir().mkpath(where);
    QString output;
    m_mounted = Run({QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("tmpfs"),
                     QStringLiteral("-o"), options, QStringLiteral("tmpfs"), where},
                    &output);
    if (!m_mounted)
        m_reason = QStringLiteral("mount is not permitted here: ") + output;
}

ScopedMount::~ScopedMount()
{
    if (m_mounted)
        Run({QStringLiteral("umount"), QStringLiteral("-l"), m_where}, nullptr);
}
