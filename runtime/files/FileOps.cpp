/*
 * Path-based file helpers: sizing and removing trees, and copying files, links and folders. Copies
 * count written bytes into a given CopiedBytes or the shared one, recreate links as links rather
 * than following them, and log failures through WriteLog. CopyFolderInto and CopyFolder recurse
 * through entriesOf, and CopyFile removes whatever stands at the target before writing a fresh
 * file.
 */
#include "runtime/files/FileOps.h"

#include "runtime/files/CopiedBytes.h"
#include "runtime/files/Log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Bytes per read and write, and so the step in which the counter moves.
constexpr qint64 CopyBlock = 4096;

QFileInfoList entriesOf(const QString& folder)
{
    // Hidden and system entries are included, "." and ".." left out, names sorted ignoring case.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot,
                                      QDir::Name | QDir::IgnoreCase);
}

// QFileInfo::exists follows links, so a link to nothing needs isSymLink to be seen.
bool existsOrDangles(const QFileInfo& info)
{
    return info.exists() || info.isSymLink();
}

bool isInside(const QString& path, const QString& folder)
{
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The appended "/" keeps "/a/bc" from counting as inside "/a/b"; a root "/" already ends in
    // one.
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

bool sameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // A missing path has no canonical path, so it is never the same file as anything.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Closes and removes the partial target, so a failed copy leaves no truncated file behind.
bool failCopy(QFile& out, const QString& what)
{
    const QString reason = out.errorString();
    out.close();
    QFile::remove(out.fileName());
    Util::WriteLog(what + QStringLiteral(" (") + reason + QLatin1Char(')'));
    qDebug() << what << reason;
    return false;
}

} // namespace

namespace Util {

qint64 FolderSize(const QString& path)
{
    QString folder = path;
    // A trailing "/" is dropped, except from "/" itself.
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    if (!QFileInfo(folder).isDir())
        return 0;
    qint64 total = 0;
    const QFileInfoList entries = entriesOf(folder);
    for (const QFileInfo& entry : entries) {
        // Links are neither followed nor counted.
        if (entry.isSymLink())
            continue;
        total += entry.isDir() ? FolderSize(entry.absoluteFilePath()) : entry.size();
    }
    return total;
}

void RemoveEntry(const QString& path)
{
    const QFileInfo info(path);
    if (!existsOrDangles(info))
        return;
    if (info.isSymLink() || !info.isDir()) {
        if (!info.isSymLink())
            QFile::setPermissions(path, info.permissions() | QFile::WriteOwner);
        QFile file(path);
        if (!file.remove())
            qDebug() << "RemoveEntry" << path << file.errorString();
        return;
    }
    QFile::setPermissions(path, info.permissions() | QFile::WriteOwner);
    // A folder still holding entries stays: ENOTEMPTY or EEXIST is the expected result when
    // RemoveTree kept files.
    if (::rmdir(QFile::encodeName(path).constData()) != 0 && errno != ENOTEMPTY && errno != EEXIST)
        qDebug() << "RemoveEntry" << path << errno << strerror(errno);
}

// With removeFiles false, files and links stay and only folders that end up empty go, since rmdir
// fails quietly on the rest.
void RemoveTree(const QString& path, bool removeFiles)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // A link to a folder is an entry of its own; what it points at is not ours.
    if (info.isSymLink()) {
        if (removeFiles)
            RemoveEntry(path);
        return;
    }
    if (!info.isDir())
        return;
    // Entries of a folder without write or search permission cannot be removed;
    // a tree that goes whole may be opened up, one whose files stay is left as it is.
    if (removeFiles)
        QFile::setPermissions(path, info.permissions() | QFile::ReadOwner | QFile::WriteOwner |
                                        QFile::ExeOwner);
    const QFileInfoList entries = entriesOf(path);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isDir()) {
            if (removeFiles)
                RemoveEntry(entry.absoluteFilePath());
        } else {
            RemoveTree(entry.absoluteFilePath(), removeFiles);
        }
    }
    RemoveEntry(path);
}

bool CopyFile(const QString& source, const QString& target, CopiedBytes* counter)
{
    // Identical path strings need no copy.
    if (source == target)
        return true;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return false;
    // Another spelling of the same file: removing the target would destroy the source.
    if (sameFile(source, target))
        return true;
    CopiedBytes& copied = counter ? *counter : SharedCopiedBytes();

    // The source is opened first, so that an unreadable source leaves the target alone.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        WriteLog(QStringLiteral("Can not open file for read") + source);
        return false;
    }
    // -1 for a source that is no regular file, such as a device, which then skips the short-read
    // check.
    const qint64 expected = sourceInfo.isFile() ? in.size() : -1;

    const QFileInfo targetInfo(target);
    // Removing the target first means a link standing there is replaced, not written through.
    if (existsOrDangles(targetInfo))
        RemoveEntry(target);
    QDir().mkpath(targetInfo.absolutePath());

    // Unbuffered, so that a full disk is reported by the write that hits it.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        WriteLog(QStringLiteral("Can not open file for write") + target);
        return false;
    }

    char buffer[CopyBlock];
    qint64 total = 0;
    for (;;) {
        const qint64 got = in.read(buffer, CopyBlock);
        if (got < 0)
            return failCopy(out, QStringLiteral("Can not read file ") + source);
        if (got == 0)
            break;
        if (out.write(buffer, got) != got)
            return failCopy(out, QStringLiteral("Can not write file ") + target);
        copied.Add(got);
        total += got;
    }
    // A source that shrank while being read fails; one that grew is copied as far as it was read.
    if (expected >= 0 && total < expected)
        return failCopy(out, QStringLiteral("Short read of file ") + source);
    if (!out.flush())
        return failCopy(out, QStringLiteral("Can not write file ") + target);
    out.close();
    // Errors raised while closing are caught here.
    if (out.error() != QFileDevice::NoError) {
        QFile::remove(target);
        WriteLog(QStringLiteral("Can not write file ") + target);
        return false;
    }
    return true;
}

bool CopyLink(const QString& source, const QString& target)
{
    const QByteArray from = QFile::encodeName(source);
    QByteArray pointsAt(4096, '\0');
    const ssize_t length = ::readlink(from.constData(), pointsAt.data(), pointsAt.size() - 1);
    if (length < 0)
        return false;
    // readlink does not terminate its result, so the array is cut to the length returned.
    pointsAt.truncate(length);
    // symlink fails on an existing path, hence the removal first.
    RemoveEntry(target);
    if (::symlink(pointsAt.constData(), QFile::encodeName(target).constData()) != 0) {
        WriteLog(QStringLiteral("Can not create link ") + target);
        return false;
    }
    return true;
}

bool CopyFolder(const QString& source, const QString& target, CopiedBytes* counter)
{
    if (!QFileInfo(source).isDir())
        return false;
    if (sameFile(source, target))
        return true;
    // Copying "/a" into "/a/b" would keep finding its own copy while recursing.
    if (isInside(target, source)) {
        WriteLog(QStringLiteral("Can not copy a folder into itself ") + target);
        return false;
    }
    if (!QFileInfo(target).isDir() && !QDir().mkpath(target))
        return false;

    const QFileInfoList entries = entriesOf(source);
    for (const QFileInfo& entry : entries) {
        const QString to = target + QLatin1Char('/') + entry.fileName();
        // A link in the target must not lead the copy out of it.
        if (QFileInfo(to).isSymLink())
            RemoveEntry(to);
        bool ok = true;
        if (entry.isSymLink()) {
            ok = CopyLink(entry.absoluteFilePath(), to);
        } else if (entry.isDir()) {
            ok = CopyFolder(entry.absoluteFilePath(), to, counter);
        } else if (entry.isFile()) {
            RemoveEntry(to);
            ok = CopyFile(entry.absoluteFilePath(), to, counter);
        } else {
            // Pipes, sockets and device nodes have no content to stage.
            qDebug() << "CopyFolder skips" << entry.absoluteFilePath();
        }
        // The first failure ends the copy; entries already copied stay in the target.
        if (!ok)
            return false;
    }
    return true;
}

bool CopyFolderInto(const QString& source, const QString& targetParent, CopiedBytes* counter)
{
    const QString folder = QDir::cleanPath(source);
    // The source is cleaned first so a trailing "/" does not empty the name: "/src/boot/" gives
    // "boot" and target "<parent>/boot".
    const QString target = targetParent + QLatin1Char('/') + QFileInfo(folder).fileName();
    if (!QFileInfo(folder).isDir())
        return false;
    if (sameFile(folder, target))
        return true;
    if (isInside(target, folder)) {
        WriteLog(QStringLiteral("Can not copy a folder into itself ") + target);
        return false;
    }
    // Its result goes unchecked; CopyFolder fails if the folder is still not there.
    QDir().mkpath(target);
    return CopyFolder(folder, target, counter);
}

} // namespace Util
