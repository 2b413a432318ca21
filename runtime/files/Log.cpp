#include "runtime/files/Log.h"

#include "runtime/files/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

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
    // One time-stamped line per line of the message: a message's own line
    // breaks (a tool line ending in "\r\n", a two-line notice) make no blank
    // or unstamped lines.
    const QStringList parts =
        message.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return;
    const QString path = LogFilePath();
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QByteArray lines;
    for (const QString& part : parts)
        lines += (stamp + QLatin1Char(' ') + part + QLatin1Char('\n')).toLocal8Bit();

    // One lock around open, write and close, so lines of concurrent writers never interleave.
    QMutexLocker lock(&logMutex);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return;
    file.write(lines);
    file.close();
}

} // namespace Util
