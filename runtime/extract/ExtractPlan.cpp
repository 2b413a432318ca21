/*
 * Turns the ticked items of an image listing into the entries to extract, each under its last
 * component in the destination. It also gathers what the user must be told beforehand: refused
 * paths, repeated names, duplicates, entries that already exist, and names that differ only in
 * case where the destination ignores case. Build runs once from either constructor. FindExisting
 * walks only into folders present on both sides, and FindCaseClashes walks the ticked trees
 * grouping siblings by folded name. Drop later removes entries and recomputes counts and existing
 * paths. Image paths are "\"-joined; destination paths are "/"-joined.
 */
#include "runtime/extract/ExtractPlan.h"

#include "runtime/items/ItemPaths.h"
#include "runtime/items/ItemTree.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <sys/stat.h>

namespace {

constexpr int kMaxDepth = 256;

// An entry ticked inside a ticked folder comes along with that folder.
bool InsideTicked(const QString& path, const QSet<QString>& ticked)
{
    // Checks each prefix that ends before a "\": for "a\b\c" it checks "a" and "a\b". The path
    // itself is never checked, and at > 0 skips a leading separator.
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
    Build(ticked, duplicates);
}

ExtractPlan::ExtractPlan(const QList<const Item*>& ticked, const StagedTree& dest, bool ignoresCase,
                         const QSet<QString>& duplicates)
    : m_dest(dest), m_ignoresCase(ignoresCase)
{
    Build(ticked, duplicates);
}

void ExtractPlan::Build(const QList<const Item*>& ticked, const QSet<QString>& duplicates)
{
    // All ticked paths are gathered first, so an item inside a ticked folder is dropped whatever
    // their order in the list.
    QSet<QString> tickedPaths;
    for (const Item* item : ticked) {
        if (item)
            tickedPaths.insert(item->path);
    }
    QSet<QString> names;
    QSet<QString> paths;
    for (const Item* item : ticked) {
        // Each path is taken once; an inner tick is skipped because its folder brings it along.
        if (!item || paths.contains(item->path) || InsideTicked(item->path, tickedPaths))
            continue;
        paths.insert(item->path);
        if (!IsUsableItemPath(item->path)) {
            m_refused << Shown(item->path);
            continue;
        }
        // Two ticks from different folders with one name, such as "a\x" and "b\x", would land on
        // the same place. The later one goes to m_sameName. Names are compared exactly here.
        const QString name = LastComponent(item->path);
        if (names.contains(name)) {
            m_sameName << Shown(item->path);
            continue;
        }
        names.insert(name);
        m_entries << Entry{item->path, name, item};
    }
    // Totals and existing checks use only the entries that were kept.
    for (const Entry& entry : std::as_const(m_entries)) {
        Count(*entry.item, &m_count, &m_bytes);
        FindExisting(*entry.item, entry.name);
    }
    if (m_ignoresCase) {
        QList<const Item*> top;
        for (const Entry& entry : std::as_const(m_entries))
            top << entry.item;
        FindCaseClashes(top, QString(), 0);
    }
    QSet<QString> extracted;
    for (const Entry& entry : std::as_const(m_entries))
        extracted.insert(entry.inImage);
    // A duplicate is reported only if it is extracted, either itself or inside a ticked folder.
    // The list is sorted.
    for (const QString& duplicate : duplicates) {
        if (extracted.contains(duplicate) || InsideTicked(duplicate, extracted))
            m_duplicates << Shown(duplicate);
    }
    m_duplicates.sort();
}

// An empty set returns before the totals are reset. Existing paths are dropped when their first
// "/" part equals a dropped entry's last component, which is the name it would have had in the
// destination.
void ExtractPlan::Drop(const QSet<QString>& inImage)
{
    if (inImage.isEmpty())
        return;
    QList<Entry> kept;
    m_count = 0;
    m_bytes = 0;
    for (const Entry& entry : std::as_const(m_entries)) {
        if (inImage.contains(entry.inImage))
            continue;
        kept << entry;
        Count(*entry.item, &m_count, &m_bytes);
    }
    m_entries = kept;
    QStringList existing;
    for (const QString& path : std::as_const(m_existing)) {
        const QString top = path.section(QLatin1Char('/'), 0, 0);
        bool dropped = false;
        for (const QString& gone : inImage)
            dropped = dropped || LastComponent(gone) == top;
        if (!dropped)
            existing << path;
    }
    m_existing = existing;
}

QStringList ExtractPlan::InImagePaths() const
{
    QStringList paths;
    for (const Entry& entry : m_entries)
        paths << entry.inImage;
    return paths;
}

// Where every child of a folder is an entry, the folder's path stands once for all of them.
// Example: "boot\a" and "boot\b" ticked, and boot holds only those two, give "boot". Top-level
// entries are never grouped.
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
        // A child counts only if the folder's child at that path is this very item, so an item
        // found under the same path some other way does not fill the folder.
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

// Adds one for the item and one for each descendant. Bytes come only from non-folders, and the
// counts add to what the caller passes in.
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

// Example: a path whose parts are "a", an empty part and "b" shows as "a/(no name)/b".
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
    // A link in the destination is an entry of its own, never followed.
    const StagedTree::Kind kind = m_dest.KindOf(relative);
    if (kind == StagedTree::Missing)
        return;
    const bool isFolder = kind == StagedTree::Folder;
    // Records the destination's spelling only when it differs from the image's name, for
    // ShownOnDisk.
    if (m_ignoresCase) {
        const QString onDisk = NameOnDisk(relative);
        if (!onDisk.isEmpty() && onDisk != relative.section(QLatin1Char('/'), -1))
            m_existingOnDisk.insert(relative, onDisk);
    }
    // Anything that is not a folder on both sides is an existing entry as a whole. A folder on
    // both sides is merged, and its usable children are checked in turn.
    if (!item.isDir || !isFolder) {
        m_existing << relative;
        return;
    }
    m_merged.insert(relative);
    for (const Item& child : item.children) {
        const QString name = LastComponent(child.path);
        if (IsUsableItemPath(name))
            FindExisting(child, relative + QLatin1Char('/') + name);
    }
}

QStringList ExtractPlan::ExistingShown() const
{
    QStringList shown;
    for (const QString& path : m_existing)
        shown << ShownOnDisk(path);
    return shown;
}

// Example: "boot/GRUB" stored with on-disk name "grub" gives "boot/grub (for the image's GRUB)".
QString ExtractPlan::ShownOnDisk(const QString& existing) const
{
    const QString onDisk = m_existingOnDisk.value(existing);
    if (onDisk.isEmpty())
        return existing;
    const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
    return QStringLiteral("%1 (for the image's %2)")
        .arg(existing.left(cut + 1) + onDisk, existing.mid(cut + 1));
}

// The entry's name as its folder holds it, found without regard to case.
QString ExtractPlan::NameOnDisk(const QString& relative)
{
    const qsizetype cut = relative.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut < 0 ? QString() : relative.left(cut);
    // Each folder is listed once, and the folded-name map is kept for later entries of the same
    // folder.
    auto names = m_namesOnDisk.find(folder);
    if (names == m_namesOnDisk.end()) {
        QHash<QString, QString> byFolded;
        for (const QString& name : m_dest.Names(folder))
            byFolded.insert(name.toCaseFolded(), name);
        names = m_namesOnDisk.insert(folder, byFolded);
    }
    return names->value(relative.mid(cut + 1).toCaseFolded());
}

// Entries of one destination folder, grouped by their names folded to one
// case. Folders of one such name become one folder there, so their children
// are looked at together.
void ExtractPlan::FindCaseClashes(const QList<const Item*>& siblings, const QString& prefix,
                                  int depth)
{
    // Stops past kMaxDepth levels, so deeper clashes go unreported.
    if (depth > kMaxDepth)
        return;
    QHash<QString, QList<const Item*>> groups;
    QStringList order;
    // order keeps the first-seen order of each folded name, so clashes are listed in listing
    // order.
    for (const Item* item : siblings) {
        const QString name = LastComponent(item->path);
        if (!IsUsableItemPath(name))
            continue;
        const QString folded = name.toCaseFolded();
        auto group = groups.find(folded);
        if (group == groups.end()) {
            order << folded;
            group = groups.insert(folded, {});
        }
        group->append(item);
    }
    for (const QString& folded : std::as_const(order)) {
        const QList<const Item*>& group = groups[folded];
        if (group.size() > 1) {
            CaseClash clash;
            // folders stays true only if every member of the group is a folder.
            clash.folders = true;
            for (const Item* item : group) {
                clash.paths << prefix + LastComponent(item->path);
                clash.folders = clash.folders && item->isDir;
            }
            m_caseClashes << clash;
        }
        // The children of all folders in a group are taken together, because those folders become
        // one in the destination. Recursion also runs for single-member groups, so deeper clashes
        // are found. The first member's spelling forms the prefix.
        QList<const Item*> children;
        for (const Item* item : group) {
            if (!item->isDir)
                continue;
            for (const Item& child : item->children)
                children << &child;
        }
        if (!children.isEmpty())
            FindCaseClashes(children,
                            prefix + LastComponent(group.first()->path) + QLatin1Char('/'),
                            depth + 1);
    }
}
