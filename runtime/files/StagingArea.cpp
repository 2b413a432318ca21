#include "runtime/files/StagingArea.h"

#include "runtime/files/FileOps.h"
#include "runtime/files/Paths.h"
#include "runtime/items/ItemPaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>

#include <atomic>

namespace {

std::atomic<int> areaCounter{0};

const QString kLockSuffix = QStringLiteral(".lock");
const QString kBarrierInfix = QStringLiteral(".barrier-");

// "<pid>-<n>": only names of this form are ever removed from the staging root.
bool IsAreaName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+-[0-9]+$"));
    return pattern.match(name).hasMatch();
}

// A lock of its own for the area: a live owner keeps it (by pid and by an
// advisory lock on the file), a dead one leaves it stale. Age never makes a
// lock stale: an area may be in use for days.
std::unique_ptr<QLockFile> MakeLock(const QString& areaPath)
{
    auto lock = std::make_unique<QLockFile>(areaPath + kLockSuffix);
    lock->setStaleLockTime(0);
    return lock;
}

// The root must be a real folder: through a link, an area's removal could
// reach outside the data folder.
bool IsPlainFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// The absolute form with links of the existing part resolved, for comparing paths.
QString Resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return parent + QLatin1Char('/') + info.fileName();
}

// Removes what an ended program left at an area's path; false when nothing was there.
bool RemoveLeftover(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        Util::RemoveTree(path, true);
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
    else
        return false;
    return true;
}

// The barrier files of an area, "<area>.barrier-<k>", beside it.
void RemoveBarriers(const QString& areaPath)
{
    const QFileInfo area(areaPath);
    const QStringList barriers =
        QDir(area.absolutePath())
            .entryList({area.fileName() + kBarrierInfix + QLatin1Char('*')},
                       QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : barriers)
        QFile::remove(area.absolutePath() + QLatin1Char('/') + name);
}

} // namespace

StagingArea::StagingArea(const QString& dataDir)
{
    const QString data = dataDir.isEmpty() ? Util::DataDir() : QDir::cleanPath(dataDir);
    const QString root = RootOf(data);
    QDir().mkpath(root);
    if (!IsPlainFolder(root)) {
        m_error = QStringLiteral("The staging folder %1 could not be made.").arg(root);
        return;
    }
    RemoveStale(data);

    const qint64 pid = QCoreApplication::applicationPid();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QStringLiteral("%1/%2-%3").arg(root).arg(pid).arg(++areaCounter);
        std::unique_ptr<QLockFile> lock = MakeLock(path);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError)
                continue; // a live area of that name
            break;
        }
        // Held now, so whatever is there was left by a program that has ended.
        RemoveLeftover(path);
        if (!QDir().mkdir(path))
            continue;
        m_path = path;
        m_lock = std::move(lock);
        return;
    }
    m_error = QStringLiteral("The staging folder below %1 could not be made.").arg(root);
}

StagingArea::~StagingArea()
{
    if (m_path.isEmpty())
        return;
    // The folder goes first: a folder whose lock is gone counts as stale.
    Util::RemoveTree(m_path, true);
    if (QFileInfo::exists(m_path))
        qDebug() << "StagingArea: could not remove" << m_path;
    RemoveBarriers(m_path);
    m_lock->unlock();
}

QString StagingArea::PathOf(const QString& itemPath) const
{
    return m_path + QLatin1Char('/') + ItemPathToDisk(itemPath);
}

bool StagingArea::Contains(const QString& path) const
{
    if (m_path.isEmpty() || path.isEmpty())
        return false;
    const QString area = Resolved(m_path);
    const QString resolved = Resolved(path);
    return resolved == area || resolved.startsWith(area + QLatin1Char('/'));
}

bool StagingArea::LiesWithin(const QString& folder) const
{
    if (m_path.isEmpty() || folder.isEmpty())
        return false;
    const QString resolved = Resolved(folder);
    const QString inside =
        resolved.endsWith(QLatin1Char('/')) ? resolved : resolved + QLatin1Char('/');
    return Resolved(m_path).startsWith(inside);
}

QString StagingArea::NewBarrier()
{
    if (m_path.isEmpty())
        return QString();
    const QString path = m_path + kBarrierInfix + QString::number(++m_barriers);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    return path;
}

QString StagingArea::RootOf(const QString& dataDir)
{
    return QDir::cleanPath(dataDir) + QStringLiteral("/staging");
}

int StagingArea::RemoveStale(const QString& dataDir)
{
    const QString root = RootOf(dataDir);
    if (!IsPlainFolder(root))
        return 0;
    QSet<QString> areas;
    const QStringList names =
        QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        // "<pid>-<n>", "<pid>-<n>.lock", "<pid>-<n>.barrier-<k>"
        const QString base = name.section(QLatin1Char('.'), 0, 0);
        if (IsAreaName(base))
            areas.insert(base);
    }
    int removed = 0;
    for (const QString& base : std::as_const(areas)) {
        const QString path = root + QLatin1Char('/') + base;
        std::unique_ptr<QLockFile> lock = MakeLock(path);
        if (!lock->tryLock(0))
            continue; // its program is running
        if (RemoveLeftover(path))
            ++removed;
        RemoveBarriers(path);
        lock->unlock();
    }
    return removed;
}
