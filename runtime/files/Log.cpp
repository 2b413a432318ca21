#include "runtime/files/Log.h"

#include "runtime/files/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex logMutex;
}

namespace Util {

QString LogSwitchPath()
{
    return AppDir() + QStringLiteral("/config.dat");
}

QString LogFilePath()
{
    return DataDir() + QStringLiteral("/log.txt");
}

void WriteLog(const QString& message)
{
    if (!QFileInfo::exists(LogSwitchPath()))
        return;
    const QString path = LogFilePath();
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QByteArray line = (stamp + QLatin1Char(' ') + message + QLatin1Char('\n')).toLocal8Bit();

    // One lock around open, write and close, so lines of concurrent writers never interleave.
    QMutexLocker lock(&logMutex);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return;
    file.write(line);
    file.close();
}

} // namespace Util
