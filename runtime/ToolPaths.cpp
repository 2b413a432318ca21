/*
 * Finds each tool's program. An override set for the tool wins. Otherwise the program below the
 * application folder at the tool's suffix is used if it exists and is executable, then the tool's
 * Debian name found on PATH. When neither is found, the unchecked path below the application
 * folder comes back, so callers always have a path to name. Overrides may be set and read from any
 * thread behind one mutex.
 */
#include "runtime/ToolPaths.h"

#include "runtime/Paths.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex overrideMutex;
QHash<int, QString> overrides;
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
    }
    // A value outside the four tools gives an empty suffix.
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
    }
    return {};
}

QString ToolPaths::Resolve(Tool tool)
{
    {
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
    // Neither was found: the in-app path is returned anyway, for the caller's error to name.
    return onPath.isEmpty() ? beside : onPath;
}

void ToolPaths::SetOverride(Tool tool, const QString& path)
{
    QMutexLocker lock(&overrideMutex);
    // An empty path removes the tool's override instead of storing an empty one.
    if (path.isEmpty())
        overrides.remove(tool);
    else
        overrides.insert(tool, path);
}

void ToolPaths::ClearOverrides()
{
    QMutexLocker lock(&overrideMutex);
    overrides.clear();
}
