#include "runtime/extract/ExtractPlacer.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

enum class Kind
{
    None,
    Folder,
    Other // a file, a link or anything else: never entered
};

Kind KindOf(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Kind::None;
    return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
}

// Moves without replacing; a file system without RENAME_NOREPLACE gets a
// look first (the staging folder is private, so only the user races us).
int MoveNew(const QByteArray& source, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat info;
    if (::lstat(target.constData(), &info) == 0)
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

} // namespace

ExtractPlacer::ExtractPlacer(const QString& staging, const QString& dest, Policy policy,
                             const QStringList& replaceable)
    : m_staging(QDir::cleanPath(staging)), m_dest(QDir::cleanPath(dest)), m_policy(policy),
      m_replaceable(replaceable.cbegin(), replaceable.cend())
{
}

void ExtractPlacer::Place(const QString& staged, const QString& name, int entries)
{
    PlaceEntry(m_staging + QLatin1Char('/') + staged, name, entries);
}

void ExtractPlacer::PlaceEntry(const QString& source, const QString& relative, int entries)
{
    const Kind from = KindOf(source);
    if (from == Kind::None) {
        m_failed << QStringLiteral("%1 (7-Zip did not write it)").arg(relative);
        return;
    }
    const QString target = m_dest + QLatin1Char('/') + relative;
    const QByteArray sourceName = QFile::encodeName(source);
    const QByteArray targetName = QFile::encodeName(target);
    const Kind to = KindOf(target);
    if (to == Kind::None) {
        const int count = from != Kind::Folder ? 1 : entries >= 0 ? entries : CountTree(source);
        const int error = MoveNew(sourceName, targetName);
        if (error == EEXIST) {
            PlaceEntry(source, relative); // it appeared meanwhile: look again
            return;
        }
        if (error != 0) {
            Fail(relative, error);
            return;
        }
        m_placed += count;
        return;
    }
    if (from == Kind::Folder && to == Kind::Folder) {
        const QStringList children = QDir(source).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& child : children)
            PlaceEntry(source + QLatin1Char('/') + child, relative + QLatin1Char('/') + child);
        return;
    }
    if (m_policy == KeepExisting || !m_replaceable.contains(relative)) {
        m_kept << relative;
        return;
    }
    // A folder is never replaced by a file nor a file by a folder: either
    // way something of the user's would go that was not asked about.
    if (from == Kind::Folder || to == Kind::Folder) {
        m_failed << QStringLiteral("%1 (a file and a folder of the same name)").arg(relative);
        return;
    }
    // rename() replaces the entry itself; a link there is replaced, not followed.
    if (::rename(sourceName.constData(), targetName.constData()) != 0) {
        Fail(relative, errno);
        return;
    }
    m_replaced << relative;
    ++m_placed;
}

void ExtractPlacer::Fail(const QString& relative, int error)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        m_notWritable = true;
    m_failed << QStringLiteral("%1 (%2)").arg(relative,
                                              QString::fromLocal8Bit(std::strerror(error)));
}

int ExtractPlacer::CountTree(const QString& path)
{
    int count = 1;
    if (KindOf(path) != Kind::Folder)
        return count;
    const QStringList children =
        QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& child : children)
        count += CountTree(path + QLatin1Char('/') + child);
    return count;
}
