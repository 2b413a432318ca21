/*
 * Builds collection Items from chosen disk paths and answers questions over a built tree. Make
 * checks the chosen path, describes it and, for a folder, fills its children recursively through
 * Fill; LargeFiles and FileCount walk an existing tree recursively. Virtual paths are joined with
 * a backslash, and a name holding one anywhere fails the whole entry.
 */
#include "pages/create/CollectionEntries.h"

#include "pages/create/MkisofsCommand.h"
#include "runtime/files/TextFormat.h"

#include <QDir>
#include <QFileInfo>

namespace CollectionEntries {

namespace {

const QChar kSeparator = QLatin1Char('\\');

void Describe(const QFileInfo& info, const QString& virtualPath, Item* item)
{
    item->path = virtualPath;
    item->sourcePath = info.absoluteFilePath();
    // A link is never marked as a folder, so Fill never descends into it.
    item->isDir = info.isDir() && !info.isSymLink();
    item->size = QString::number(info.size());
    item->time = Util::FormatTime(info.lastModified());
    item->tag = 0;
}

// Adds the folder's entries below item, sorted by name without regard to case.
bool Fill(Item& item, const QString& folder, QString* problem)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const bool link = entry.isSymLink();
        // Links are kept whatever they point to; any other entry that is neither a folder nor a
        // file is skipped.
        if (!link && !entry.isDir() && !entry.isFile())
            continue;
        if (entry.fileName().contains(kSeparator)) {
            *problem = QStringLiteral("\"%1\" cannot be added: the name of \"%2\" contains \"\\\".")
                           .arg(item.sourcePath, entry.absoluteFilePath());
            // One bad name fails the whole chosen entry; the partly filled Item is left for the
            // caller to discard.
            return false;
        }
        Item child;
        Describe(entry, item.path + kSeparator + entry.fileName(), &child);
        Item* added = item.children.Append(child);
        // The recursion fills the stored child that Append returns, so the grandchildren end up in
        // the tree and not in the local copy.
        if (added->isDir && !Fill(*added, entry.absoluteFilePath(), problem))
            return false;
    }
    return true;
}

} // namespace

QString NameOf(const QString& sourcePath)
{
    return QFileInfo(QDir::cleanPath(sourcePath)).fileName();
}

bool Make(const QString& sourcePath, const QString& virtualPath, Item* item, QString* problem)
{
    const QString clean = QDir::cleanPath(sourcePath);
    const QFileInfo info(clean);
    const QString name = NameOf(clean);
    if (!info.exists()) {
        *problem = QStringLiteral("\"%1\" cannot be added: it does not exist.").arg(sourcePath);
        return false;
    }
    if (name.isEmpty()) {
        *problem = QStringLiteral("\"%1\" cannot be added: it has no name.").arg(sourcePath);
        return false;
    }
    if (name.contains(kSeparator)) {
        *problem = QStringLiteral("\"%1\" cannot be added: its name contains \"\\\".").arg(clean);
        return false;
    }
    *item = Item();
    // The chosen entry itself is taken for what it leads to, as the copier does.
    Describe(info, virtualPath, item);
    item->isDir = info.isDir();
    if (!item->isDir)
        return true;
    // A folder's Item keeps no size of its own.
    item->size.clear();
    return Fill(*item, clean, problem);
}

QStringList LargeFiles(const Item& root)
{
    QStringList large;
    for (const Item& child : root.children) {
        if (child.isDir) {
            large += LargeFiles(child);
            continue;
        }
        // Sizes are read from disk again, not from the stored text, so a file that grew after it
        // was added is caught; "docs\big.iso" is reported as "docs/big.iso".
        if (QFileInfo(child.sourcePath).size() > MkisofsCommand::kLargestIso9660File)
            large << QString(child.path).replace(kSeparator, QLatin1Char('/'));
    }
    return large;
}

int FileCount(const Item& root)
{
    int count = 0;
    for (const Item& child : root.children)
        count += child.isDir ? FileCount(child) : 1;
    return count;
}

} // namespace CollectionEntries
