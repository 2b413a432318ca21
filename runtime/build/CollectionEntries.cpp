/*
 * Builds the tree of Items for a file or folder added to a collection. Make() checks the chosen
 * path and describes it by what it leads to; Fill() then walks folders depth first and describes
 * each entry by its own lstat(), so links inside an added folder stay links and are never
 * followed. A line break in a name, or the backslash that separates virtual path levels, stops the
 * whole addition with a message. Tags mark links, pipes, sockets, devices and unreadable entries,
 * and LargeFiles(), TotalSize() and FileCount() walk the finished tree and skip by those tags.
 */
#include "runtime/build/CollectionEntries.h"

#include "runtime/build/MkisofsCommand.h"
#include "runtime/files/TextFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CollectionEntries {

namespace {

// Joins the levels of a virtual path, so no name may contain it.
const QChar kSeparator = QLatin1Char('\\');
const QChar kLineBreak = QLatin1Char('\n');

// The entry itself, a link not followed; false when it is gone.
bool OwnStat(const QString& path, struct stat* info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

// A link's own size is the length of what it points to.
qint64 OwnSize(const QString& path)
{
    struct stat info;
    // 0 when the entry is gone.
    return OwnStat(path, &info) ? info.st_size : 0;
}

// The tag of an entry that is neither a file, a folder nor a link.
qint32 SpecialTag(mode_t mode)
{
    // Character and block devices share one tag; a type none of these checks knows is tagged
    // unreadable.
    if (S_ISFIFO(mode))
        return kPipeTag;
    if (S_ISSOCK(mode))
        return kSocketTag;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return kDeviceTag;
    return kUnreadableTag;
}

// Whether this user may list the folder and look at what it holds: without
// that its entries would be missing from the collection unnoticed.
bool CanList(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    // Both the permission check and an actual open must succeed.
    if (::access(name.constData(), R_OK | X_OK) != 0)
        return false;
    DIR* dir = ::opendir(name.constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

// Describes an entry found inside an added folder; false when it is gone.
bool Describe(const QFileInfo& info, const QString& virtualPath, Item* item)
{
    item->path = virtualPath;
    item->sourcePath = info.absoluteFilePath();
    item->isDir = false;
    item->tag = 0;
    struct stat own;
    // ENOENT means the entry vanished after the listing and it is skipped; any other failure keeps
    // it tagged unreadable with size 0 and no time.
    if (!OwnStat(item->sourcePath, &own)) {
        if (errno == ENOENT)
            return false;
        // Listed but not to be looked at: named at the build, never dropped unsaid.
        item->size = QStringLiteral("0");
        item->tag = kUnreadableTag;
        return true;
    }
    // QFileInfo follows links, so for a link this time is replaced below with the link's own.
    item->time = Util::FormatTime(info.lastModified());
    if (S_ISLNK(own.st_mode)) {
        item->size = QString::number(own.st_size);
        item->time = Util::FormatTime(QDateTime::fromSecsSinceEpoch(own.st_mtim.tv_sec));
        item->tag = kLinkTag;
    } else if (S_ISDIR(own.st_mode)) {
        item->isDir = true;
        // A folder's own size as QFileInfo reports it.
        item->size = QString::number(info.size());
    } else if (S_ISREG(own.st_mode)) {
        item->size = QString::number(info.size());
    } else {
        item->size = QStringLiteral("0");
        item->tag = SpecialTag(own.st_mode);
    }
    return true;
}

QString LineBreakProblem(const QString& chosen, const QString& path)
{
    return QStringLiteral("\"%1\" cannot be added: the name of \"%2\" contains a line break, "
                          "which the image tool (genisoimage) cannot take. Rename it first.")
        .arg(chosen, QString(path).replace(kLineBreak, QLatin1Char('?')));
}

// Adds the folder's entries below item, sorted by name without regard to case.
bool Fill(Item& item, const QString& folder, QString* problem)
{
    // A folder that cannot be listed stays in the tree, tagged and empty; this is not an error.
    if (!CanList(folder)) {
        item.tag = kUnreadableTag;
        return true;
    }
    // Hidden and system entries are included, "." and ".." are not.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // The first bad name ends the whole fill; the message names the folder being filled and
        // the entry.
        if (entry.fileName().contains(kLineBreak)) {
            *problem = LineBreakProblem(item.sourcePath, entry.absoluteFilePath());
            return false;
        }
        if (entry.fileName().contains(kSeparator)) {
            *problem = QStringLiteral("\"%1\" cannot be added: the name of \"%2\" contains \"\\\".")
                           .arg(item.sourcePath, entry.absoluteFilePath());
            return false;
        }
        Item child;
        // Entries that vanished after the listing are left out.
        if (!Describe(entry, item.path + kSeparator + entry.fileName(), &child))
            continue;
        // Append() returns the stored child, and the recursion fills that child in place; it
        // recurses only into real folders, not links to them.
        Item* added = item.children.Append(child);
        if (added->isDir && !Fill(*added, entry.absoluteFilePath(), problem))
            return false;
    }
    return true;
}

} // namespace

QString NameOf(const QString& sourcePath)
{
    // cleanPath() drops a trailing slash, so "/a/b/" gives "b"; "/" gives an empty name, which
    // Make() rejects.
    return QFileInfo(QDir::cleanPath(sourcePath)).fileName();
}

bool Make(const QString& sourcePath, const QString& virtualPath, Item* item, QString* problem)
{
    const QString clean = QDir::cleanPath(sourcePath);
    const QFileInfo info(clean);
    const QString name = NameOf(clean);
    // exists() follows links, so a link whose target is gone counts as missing.
    if (!info.exists()) {
        *problem = QStringLiteral("\"%1\" cannot be added: it does not exist.").arg(sourcePath);
        return false;
    }
    if (name.isEmpty()) {
        *problem = QStringLiteral("\"%1\" cannot be added: it has no name.").arg(sourcePath);
        return false;
    }
    // The line break check covers the whole cleaned path, the backslash check only the name.
    if (clean.contains(kLineBreak)) {
        *problem =
            LineBreakProblem(QString(sourcePath).replace(kLineBreak, QLatin1Char('?')), clean);
        return false;
    }
    if (name.contains(kSeparator)) {
        *problem = QStringLiteral("\"%1\" cannot be added: its name contains \"\\\".").arg(clean);
        return false;
    }
    *item = Item();
    // The chosen entry itself is taken for what it leads to, as the copier does.
    item->path = virtualPath;
    item->sourcePath = info.absoluteFilePath();
    // A link to a folder is taken as a folder and filled from its target.
    item->isDir = info.isDir();
    item->size = QString::number(info.size());
    item->time = Util::FormatTime(info.lastModified());
    item->tag = 0;
    // Neither folder nor regular file: stat() of the target picks the special tag, or unreadable
    // when it fails.
    if (!item->isDir && !info.isFile()) {
        struct stat target;
        const bool looked = ::stat(QFile::encodeName(clean).constData(), &target) == 0;
        item->tag = looked ? SpecialTag(target.st_mode) : kUnreadableTag;
        item->size = QStringLiteral("0");
    }
    if (!item->isDir)
        return true;
    // Folders carry no size of their own.
    item->size.clear();
    return Fill(*item, clean, problem);
}

// Returns, with "/" in place of the separator, the virtual path of each file below root whose
// current size on disk exceeds the limit for one file; for example "a\\b" becomes "a/b". Links,
// special and unreadable entries are skipped, and root itself is not checked.
QStringList LargeFiles(const Item& root)
{
    QStringList large;
    for (const Item& child : root.children) {
        if (child.isDir) {
            large += LargeFiles(child);
            continue;
        }
        if (!IsLink(child) && !IsSpecial(child) && !IsUnreadable(child) &&
            QFileInfo(child.sourcePath).size() > MkisofsCommand::kLargestIso9660File)
            large << QString(child.path).replace(kSeparator, QLatin1Char('/'));
    }
    return large;
}

bool IsLink(const Item& item)
{
    // A link is never a folder here, as a link to a folder that was added directly becomes a
    // folder.
    return !item.isDir && item.tag == kLinkTag;
}

bool IsSpecial(const Item& item)
{
    return !item.isDir &&
           (item.tag == kPipeTag || item.tag == kSocketTag || item.tag == kDeviceTag);
}

bool IsUnreadable(const Item& item)
{
    // Applies to folders too: an unlistable folder carries this tag.
    return item.tag == kUnreadableTag;
}

// Sizes are read from disk now, not from the items: a link counts its own size, a file that
// vanished counts 0, and special or unreadable entries count nothing.
qint64 TotalSize(const Item& root)
{
    qint64 total = 0;
    for (const Item& child : root.children) {
        if (child.isDir)
            total += TotalSize(child);
        else if (IsSpecial(child) || IsUnreadable(child))
            continue;
        else if (IsLink(child))
            total += OwnSize(child.sourcePath);
        else {
            const QFileInfo info(child.sourcePath);
            total += info.exists() ? info.size() : 0;
        }
    }
    return total;
}

int FileCount(const Item& root)
{
    int count = 0;
    for (const Item& child : root.children)
        count += child.isDir ? FileCount(child) : !IsSpecial(child) && !IsUnreadable(child);
    return count;
}

} // namespace CollectionEntries
