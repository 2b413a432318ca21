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

bool LogIsOn()
{
    return QFileInfo::exists(LogSwitchPath());
}

void WriteLog(const QString& message)
{
    if (LogIsOn())
        AppendLog({message});
}

void AppendLog(const QStringList& messages)
{
    // One time-stamped line per line of a message: a message's own line
    // breaks (a tool line ending in "\r\n", a two-line notice) make no blank
    // or unstamped lines.
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QByteArray lines;
    for (const QString& message : messages) {
        const QStringList parts = message.split(breaks, Qt::SkipEmptyParts);
        for (const QString& part : parts)
            lines += (stamp + QLatin1Char(' ') + part + QLatin1Char('\n')).toLocal8Bit();
    }
    if (lines.isEmpty())
        return;

    // One lock around open, write and close, so lines of concurrent writers never interleave.
    QMutexLocker lock(&logMutex);
    QFile file(LogFilePath());
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return;
    file.write(lines);
    file.close();
}

} // namespace Util
