/*
 * Builds and reshapes the Item tree that holds the edit page's changes. FromDisk turns one disk
 * entry into an Item whose image path joins the parent path with '\', while sourcePath keeps the
 * absolute path on disk. AddFolderContents recurses through a folder with FromDisk, and MovedTo
 * rebuilds a subtree under a new path. IsUsableName and ParentPath check and split those backslash
 * paths.
 */
#include "runtime/items/EditItems.h"

#include "runtime/files/TextFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace EditItems {

Item FromDisk(const QString& parentPath, const QFileInfo& entry)
{
    Item item;
    // Parent "a\b" and entry "c.txt" give "a\b\c.txt"; an empty parent gives "c.txt".
    item.path =
        parentPath.isEmpty() ? entry.fileName() : parentPath + QLatin1Char('\\') + entry.fileName();
    item.sourcePath = entry.absoluteFilePath();
    // A link inside an added folder stays a link.
    item.isDir = entry.isDir() && !entry.isSymLink();
    item.size = item.isDir ? QString() : QString::number(entry.size());
    item.time = Util::FormatTime(entry.lastModified());
    return item;
}

void AddFolderContents(Item* item, const QString& folder)
{
    if (!item || !QFileInfo(folder).isDir())
        return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden |
                                       QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        Item* child = item->children.Append(FromDisk(item->path, entry));
        // Links to folders are not followed, so a link that loops back cannot recurse without end.
        if (child && entry.isDir() && !entry.isSymLink())
            AddFolderContents(child, entry.absoluteFilePath());
    }
}

Item MovedTo(const Item& item, const QString& newPath)
{
    Item moved;
    moved.path = newPath;
    moved.sourcePath = item.sourcePath;
    moved.isDir = item.isDir;
    moved.size = item.size;
    moved.time = item.time;
    moved.tag = item.tag;
    for (const Item& child : item.children) {
        // Each child keeps its last component under the new path, so "old\x" moved to "new"
        // becomes "new\x", down the whole subtree.
        const QString name = child.path.section(QLatin1Char('\\'), -1);
        moved.children.Append(MovedTo(child, newPath + QLatin1Char('\\') + name));
    }
    return moved;
}

bool IsUsableName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString ParentPath(const QString& path)
{
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    // "a\b\c" gives "a\b"; "c", with no separator, gives "".
    return cut < 0 ? QString() : path.left(cut);
}

} // namespace EditItems
