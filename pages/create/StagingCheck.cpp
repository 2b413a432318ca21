/*
 * Compares a collection tree with a staging folder. Walk checks each collection child on disk by
 * kind, records a missing one without descending into it, and walks a present folder in turn. It
 * then removes every disk entry that matches no child's name, recording it as removed or stuck.
 * Reported paths are relative to the staging folder and joined with "/".
 */
#include "pages/create/StagingCheck.h"

#include "runtime/files/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace StagingCheck {

namespace {

// The child's own name: its path without the parent's path and separator.
// (Names never contain "\"; the collection refuses them.)
QString NameIn(const Item& parent, const Item& child)
{
    // Example: parent "docs", child "docs\a.txt": mid(5) gives "a.txt"; the root's empty path
    // leaves the whole child path.
    return parent.path.isEmpty() ? child.path : child.path.mid(parent.path.size() + 1);
}

bool Present(const QFileInfo& staged, bool isDir)
{
    if (isDir)
        return staged.isDir() && !staged.isSymLink();
    // A file entry counts when any link stands there, even a dangling one, or when anything that
    // is not a folder exists.
    return staged.isSymLink() || (staged.exists() && !staged.isDir());
}

void Remove(const QFileInfo& staged)
{
    if (staged.isDir() && !staged.isSymLink())
        Util::RemoveTree(staged.absoluteFilePath(), true);
    else
        QFile::remove(staged.absoluteFilePath());
}

void Walk(const Item& folder, const QString& diskFolder, const QString& shown, Result* result)
{
    QSet<QString> names;
    for (const Item& child : folder.children) {
        const QString name = NameIn(folder, child);
        names.insert(name);
        const QString diskPath = diskFolder + QLatin1Char('/') + name;
        const QString shownPath = shown.isEmpty() ? name : shown + QLatin1Char('/') + name;
        // The name is already in names, so an entry of the wrong kind is reported missing and is
        // not removed.
        if (!Present(QFileInfo(diskPath), child.isDir)) {
            result->missing << shownPath;
            continue;
        }
        if (child.isDir)
            Walk(child, diskPath, shownPath, result);
    }
    const QFileInfoList staged =
        QDir(diskFolder)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name);
    for (const QFileInfo& entry : staged) {
        if (names.contains(entry.fileName()))
            continue;
        const QString shownPath =
            shown.isEmpty() ? entry.fileName() : shown + QLatin1Char('/') + entry.fileName();
        Remove(entry);
        // A fresh QFileInfo, since entry's cached state predates the removal; isSymLink also
        // catches a dangling link that exists() reports as absent.
        const QFileInfo after(entry.absoluteFilePath());
        if (after.exists() || after.isSymLink())
            result->stuck << shownPath;
        else
            result->removed << shownPath;
    }
}

} // namespace

Result Reconcile(const Item& root, const QString& stagingFolder)
{
    Result result;
    // Without the folder, only the top-level children are listed as missing, and nothing is
    // removed.
    if (!QFileInfo(stagingFolder).isDir()) {
        for (const Item& child : root.children)
            result.missing << NameIn(root, child);
        return result;
    }
    Walk(root, QDir::cleanPath(stagingFolder), QString(), &result);
    return result;
}

} // namespace StagingCheck
