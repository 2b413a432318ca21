#include "runtime/image/RockRidgeStaging.h"

#include "runtime/files/StagedTree.h"

#include <QFile>
#include <QHash>

#include <sys/stat.h>

namespace RockRidgeStaging {

QStringList Apply(const Iso9660Reader::Volume& volume, const QString& root, QStringList* collisions)
{
    QStringList problems;
    if (!volume.rockRidge)
        return problems;
    const StagedTree tree(root);
    // A link that shares its path with a file or folder of the image loses:
    // the entry the image holds is what the page shows and works on.
    QHash<QString, int> held;
    for (const Iso9660Reader::Entry& entry : volume.entries)
        if (!entry.isLink)
            held[entry.path] += 1;
    QHash<QString, int> linksSeen;
    QList<const Iso9660Reader::Entry*> links;
    for (const Iso9660Reader::Entry& entry : volume.entries) {
        if (!StagedTree::IsUsable(entry.path))
            continue;
        if (entry.isLink) {
            if (held.contains(entry.path) || linksSeen[entry.path]++ > 0) {
                if (collisions)
                    *collisions << entry.path;
                continue;
            }
            links << &entry;
            continue;
        }
        const StagedTree::Kind kind = tree.KindOf(entry.path);
        if (entry.mode == 0 || (kind != StagedTree::File && kind != StagedTree::Folder))
            continue;
        if ((kind == StagedTree::Folder) != entry.isDir)
            continue;
        const mode_t kept = (entry.mode & 0777) | (entry.isDir ? S_IRWXU : S_IRUSR);
        if (!tree.SetMode(entry.path, kept))
            problems << QStringLiteral("permissions not set: ") + entry.path;
    }
    // Links last, so that no step before goes through one. 7-Zip leaves an
    // empty file, or a link whose text it rewrote: both become the image's link.
    for (const Iso9660Reader::Entry* entry : std::as_const(links)) {
        const StagedTree::Kind kind = tree.KindOf(entry->path);
        const bool placeholder = kind == StagedTree::Link || kind == StagedTree::Missing ||
                                 (kind == StagedTree::File && tree.SizeOf(entry->path) == 0);
        if (!placeholder || entry->linkTarget.isEmpty() ||
            !tree.MakeLink(entry->path, QFile::encodeName(entry->linkTarget)))
            problems << QStringLiteral("link not restored: ") + entry->path;
    }
    return problems;
}

} // namespace RockRidgeStaging
