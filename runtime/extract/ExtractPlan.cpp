#include "runtime/extract/ExtractPlan.h"

#include "runtime/items/ItemPaths.h"
#include "runtime/items/ItemTree.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <sys/stat.h>

namespace {

// lstat: a link in the destination is an entry of its own, never followed.
bool Look(const QString& path, bool* isRealFolder)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    *isRealFolder = S_ISDIR(info.st_mode);
    return true;
}

// An entry ticked inside a ticked folder comes along with that folder.
bool InsideTicked(const QString& path, const QSet<QString>& ticked)
{
    for (qsizetype at = path.indexOf(QLatin1Char('\\')); at > 0;
         at = path.indexOf(QLatin1Char('\\'), at + 1)) {
        if (ticked.contains(path.left(at)))
            return true;
    }
    return false;
}

} // namespace

ExtractPlan::ExtractPlan(const QList<const Item*>& ticked, const QString& dest,
                         const QSet<QString>& duplicates)
    : m_dest(QDir::cleanPath(dest))
{
    QSet<QString> tickedPaths;
    for (const Item* item : ticked) {
        if (item)
            tickedPaths.insert(item->path);
    }
    QSet<QString> names;
    QSet<QString> paths;
    for (const Item* item : ticked) {
        if (!item || paths.contains(item->path) || InsideTicked(item->path, tickedPaths))
            continue;
        paths.insert(item->path);
        if (!IsUsableItemPath(item->path)) {
            m_refused << Shown(item->path);
            continue;
        }
        const QString name = LastComponent(item->path);
        if (names.contains(name)) {
            m_sameName << Shown(item->path);
            continue;
        }
        names.insert(name);
        m_entries << Entry{item->path, name, item};
    }
    for (const Entry& entry : std::as_const(m_entries)) {
        Count(*entry.item, &m_count, &m_bytes);
        FindExisting(*entry.item, entry.name);
    }
    QSet<QString> extracted;
    for (const Entry& entry : std::as_const(m_entries))
        extracted.insert(entry.inImage);
    for (const QString& duplicate : duplicates) {
        if (extracted.contains(duplicate) || InsideTicked(duplicate, extracted))
            m_duplicates << Shown(duplicate);
    }
    m_duplicates.sort();
}

QStringList ExtractPlan::InImagePaths() const
{
    QStringList paths;
    for (const Entry& entry : m_entries)
        paths << entry.inImage;
    return paths;
}

QStringList ExtractPlan::NamedPaths(ItemTree& tree) const
{
    // Entries per folder, counted only where the entry really is that
    // folder's child.
    QHash<QString, int> perFolder;
    for (const Entry& entry : m_entries) {
        const qsizetype cut = entry.inImage.lastIndexOf(QLatin1Char('\\'));
        if (cut <= 0)
            continue;
        const QString parent = entry.inImage.left(cut);
        const Item* folder = tree.Find(parent);
        if (folder && folder->isDir && folder->children.Find(entry.inImage) == entry.item)
            ++perFolder[parent];
    }
    QSet<QString> whole;
    for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it) {
        const Item* folder = tree.Find(it.key());
        if (folder && folder->children.size() == it.value() && IsUsableItemPath(it.key()))
            whole.insert(it.key());
    }
    QStringList paths;
    QSet<QString> named;
    for (const Entry& entry : m_entries) {
        const qsizetype cut = entry.inImage.lastIndexOf(QLatin1Char('\\'));
        const QString parent = cut > 0 ? entry.inImage.left(cut) : QString();
        if (!whole.contains(parent)) {
            paths << entry.inImage;
        } else if (!named.contains(parent)) {
            named.insert(parent);
            paths << parent;
        }
    }
    return paths;
}

void ExtractPlan::Count(const Item& item, int* entries, qint64* bytes)
{
    ++*entries;
    if (!item.isDir) {
        *bytes += item.size.toLongLong();
        return;
    }
    for (const Item& child : item.children)
        Count(child, entries, bytes);
}

QString ExtractPlan::Shown(const QString& inImage)
{
    QStringList parts = inImage.split(QLatin1Char('\\'));
    for (QString& part : parts) {
        if (part.isEmpty())
            part = QStringLiteral("(no name)");
    }
    return parts.join(QLatin1Char('/'));
}

// Only where the destination already holds a real folder is its inside
// looked at: a new folder cannot clash with anything below it, so a large
// ticked tree costs one look unless the user already has it.
void ExtractPlan::FindExisting(const Item& item, const QString& relative)
{
    bool isFolder = false;
    if (!Look(m_dest + QLatin1Char('/') + relative, &isFolder))
        return;
    if (!item.isDir || !isFolder) {
        m_existing << relative;
        return;
    }
    for (const Item& child : item.children) {
        const QString name = LastComponent(child.path);
        if (IsUsableItemPath(name))
            FindExisting(child, relative + QLatin1Char('/') + name);
    }
}
