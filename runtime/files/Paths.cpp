/*
 * Works out where the program and its per-user data live. DataDir takes the test override when one
 * is set, otherwise the platform's writable application-data location. It passes that through
 * ChooseDataDir, which rejects unusable answers and falls back first to a folder under the home
 * folder, then to a per-user folder in /tmp. The result is created when missing.
 */
#include "runtime/files/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// Guards locationOverride, which SetDataLocationForTesting writes and DataDir reads, possibly from
// different threads.
QMutex locationMutex;
QString locationOverride;

bool isSystemFolder(const QString& path)
{
    // Cleaning makes "/var/tmp/" or "/usr/./" match the list exactly. Only exact matches count, so
    // "/tmp/x" is not a system folder.
    const QString clean = QDir::cleanPath(path);
    static const QStringList systemRoots = {
        QStringLiteral("/"),     QStringLiteral("/tmp"),  QStringLiteral("/var"),
        QStringLiteral("/usr"),  QStringLiteral("/etc"),  QStringLiteral("/bin"),
        QStringLiteral("/sbin"), QStringLiteral("/lib"),  QStringLiteral("/opt"),
        QStringLiteral("/home"), QStringLiteral("/root"), QStringLiteral("/dev"),
        QStringLiteral("/proc"), QStringLiteral("/sys"),  QStringLiteral("/var/tmp"),
        QStringLiteral("/run"),  QStringLiteral("/boot"), QStringLiteral("/mnt"),
        QStringLiteral("/media")};
    return systemRoots.contains(clean);
}

} // namespace

namespace Util {

QString AppDir()
{
    return QCoreApplication::applicationDirPath();
}

QString ChooseDataDir(const QString& reported, const QString& home)
{
    // Examples: "" and "rel/x" fail the first two tests, "/var/root/Library" fails the prefix
    // test, and "/home/" cleans to "/home", which is a system folder.
    const bool usable = !reported.isEmpty() && QDir::isAbsolutePath(reported) &&
                        !reported.startsWith(QLatin1String("/var/root")) &&
                        !isSystemFolder(reported);
    if (usable)
        return QDir::cleanPath(reported);
    // A private folder of the user's; the home folder itself may be unusable
    // (empty, "/" for system accounts), then a per-user folder in /tmp.
    if (!home.isEmpty() && QDir::isAbsolutePath(home) &&
        QDir::cleanPath(home) != QLatin1String("/"))
        return QDir::cleanPath(home) + QStringLiteral("/.local/share/orvane");
    // The user id keeps users apart; uid 1000 gives a name ending in "-1000".
    return QStringLiteral("/tmp/orvane-%1").arg(getuid());
}

QString DataDir()
{
    QString reported;
    {
        // The override is copied under the lock, so the string is never read while a test replaces
        // it.
        QMutexLocker lock(&locationMutex);
        reported = locationOverride;
    }
    if (reported.isEmpty())
        reported = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = ChooseDataDir(reported, QDir::homePath());
    QDir dir(path);
    if (!dir.exists()) {
        // Only a folder made here gets owner-only bits; a folder that already exists keeps its
        // mode.
        dir.mkpath(QStringLiteral("."));
        // Nobody else has business in the staging folders below it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}

bool FileExists(const QString& path)
{
    // An empty path gives false before the file system is asked.
    return !path.isEmpty() && QFileInfo::exists(path);
}

void SetDataLocationForTesting(const QString& location)
{
    QMutexLocker lock(&locationMutex);
    locationOverride = location;
}

} // namespace Util
