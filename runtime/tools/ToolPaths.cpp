/*
 * Maps each Tool to a path below the program folder and to the name of a distribution program.
 * Resolve looks in this order: a test override, the executable beside the program, a PATH lookup,
 * and last the path beside the program. ResolveSystem looks for a system program by override, then
 * PATH, then fixed sbin and bin folders. One mutex guards both override tables, so setters and
 * resolvers can be called from any thread.
 */
#include "runtime/tools/ToolPaths.h"

#include "runtime/files/Paths.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex overrideMutex;
// Keyed by the Tool enum value, stored as an int.
QHash<int, QString> overrides;
QHash<QString, QString> systemOverrides;
} // namespace

QString ToolPaths::Suffix(Tool tool)
{
    switch (tool) {
    case SevenZip:
        return QStringLiteral("/7z/7z");
    case Cdrecord:
        return QStringLiteral("/cdrtools/cdrecord");
    case Readcd:
        return QStringLiteral("/cdrtools/readcd");
    case Mkisofs:
        return QStringLiteral("/cdrtools/mkisofs");
    case Xorriso:
        return QStringLiteral("/xorriso/xorriso");
    }
    return {};
}

QString ToolPaths::DebianName(Tool tool)
{
    switch (tool) {
    case SevenZip:
        return QStringLiteral("7zz");
    case Cdrecord:
        return QStringLiteral("wodim");
    case Readcd:
        return QStringLiteral("readom");
    case Mkisofs:
        return QStringLiteral("genisoimage");
    case Xorriso:
        return QStringLiteral("xorriso");
    }
    return {};
}

QString ToolPaths::Resolve(Tool tool)
{
    {
        // Only the override lookup is locked; the file system checks that follow run without the
        // mutex.
        QMutexLocker lock(&overrideMutex);
        const auto it = overrides.constFind(tool);
        if (it != overrides.constEnd())
            return it.value();
    }
    const QString beside = Util::AppDir() + Suffix(tool);
    const QFileInfo info(beside);
    if (info.exists() && info.isExecutable())
        return beside;
    const QString onPath = QStandardPaths::findExecutable(DebianName(tool));
    // Falls back to the path beside the program even when it does not exist, so a start fails and
    // reports that path.
    return onPath.isEmpty() ? beside : onPath;
}

QString ToolPaths::ResolveSystem(const QString& program)
{
    {
        QMutexLocker lock(&overrideMutex);
        const auto it = systemOverrides.constFind(program);
        if (it != systemOverrides.constEnd())
            return it.value();
    }
    const QString onPath = QStandardPaths::findExecutable(program);
    if (!onPath.isEmpty())
        return onPath;
    // Formatting tools live in sbin, which a user's PATH may not hold.
    return QStandardPaths::findExecutable(
        program,
        {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
}

void ToolPaths::SetSystemOverride(const QString& program, const QString& path)
{
    QMutexLocker lock(&overrideMutex);
    // An empty path removes the override rather than storing an empty one.
    if (path.isEmpty())
        systemOverrides.remove(program);
    else
        systemOverrides.insert(program, path);
}

void ToolPaths::SetOverride(Tool tool, const QString& path)
{
    QMutexLocker lock(&overrideMutex);
    if (path.isEmpty())
        overrides.remove(tool);
    else
        overrides.insert(tool, path);
}

void ToolPaths::ClearOverrides()
{
    QMutexLocker lock(&overrideMutex);
    overrides.clear();
    systemOverrides.clear();
}
