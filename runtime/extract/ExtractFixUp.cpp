#include "runtime/extract/ExtractFixUp.h"

#include "runtime/image/RockRidgeNames.h"

#include <QFile>

#include <algorithm>

namespace {

// 7-Zip's defaults, which need no change.
constexpr mode_t kFileBits = 0644;
constexpr mode_t kFolderBits = 0755;

// Maps a path under root to where root was placed: root "docs" placed at "docs (2)" turns
// "docs/a/b" into "docs (2)/a/b", and "docs" itself into "docs (2)".
QString Below(const QString& path, const QString& root, const QString& placedAt)
{
    return path == root ? placedAt : placedAt + path.mid(root.size());
}

} // namespace

ExtractFixUp::ExtractFixUp(const ImageContents::Result& contents, const QStringList& roots)
    : m_contents(contents), m_roots(roots.cbegin(), roots.cend()),
      m_modes(contents.shown == ImageContents::RockRidge)
{
    // Pointers into contents.volume.entries, so that list must not change while this object lives.
    for (const Iso9660Reader::Entry& entry : contents.volume.entries)
        if (Under(entry.path))
            m_entries << &entry;
}

bool ExtractFixUp::Under(const QString& path) const
{
    if (m_roots.contains(path))
        return true;
    // Each "/" after the first character ends a folder to look up: "a/b/c" tries "a", then "a/b".
    for (qsizetype at = path.indexOf(QLatin1Char('/')); at > 0;
         at = path.indexOf(QLatin1Char('/'), at + 1))
        if (m_roots.contains(path.left(at)))
            return true;
    return false;
}

mode_t ExtractFixUp::Bits(quint32 mode)
{
    // Only the nine permission bits: 0104755 gives 0755, so set-uid, set-gid and sticky are never
    // set.
    return mode_t(mode & 0777);
}

QString ExtractFixUp::StagedPath(const QString& shown) const
{
    return m_contents.ToolPath(shown);
}

void ExtractFixUp::InStaging(const StagedTree& staging, bool holdsModes, bool holdsLinks)
{
    // 7-Zip's names back to the image's own, folders before what they hold.
    QHash<QString, QString> renames;
    for (const Iso9660Reader::Entry* entry : std::as_const(m_entries)) {
        const QString tool = m_contents.ToolPath(entry->path);
        if (!tool.isEmpty() && tool != entry->path)
            renames.insert(tool, entry->path);
    }
    if (!renames.isEmpty()) {
        const QStringList problems = RockRidgeNames::Rename(renames, staging);
        for (const QString& problem : problems)
            m_notRenamed << problem.mid(problem.indexOf(QLatin1Char(':')) + 2);
    }
    // Folders listed in madeHere are made before links and modes are set below them.
    for (const Iso9660Reader::Entry* entry : std::as_const(m_entries))
        if (m_contents.madeHere.contains(entry->path) && !staging.MakeFolder(entry->path))
            m_notRenamed << entry->path;
    for (const Iso9660Reader::Entry* entry : std::as_const(m_entries)) {
        if (entry->isLink) {
            // The empty stand-in goes either way: it is not what the image holds.
            const StagedTree::Kind there = staging.KindOf(entry->path);
            if (there != StagedTree::Missing && there != StagedTree::File)
                continue;
            if (!holdsLinks ||
                !staging.MakeLink(entry->path, QFile::encodeName(entry->linkTarget))) {
                staging.Remove(entry->path);
                m_linksSkipped << entry->path;
            }
            continue;
        }
        // Folders wait for InDestination; a file whose bits equal 7-Zip's 0644 needs nothing.
        if (entry->isDir || !m_modes || entry->mode == 0 || Bits(entry->mode) == kFileBits)
            continue;
        if (!holdsModes || !staging.SetMode(entry->path, Bits(entry->mode)))
            m_modesLost << entry->path;
    }
}

void ExtractFixUp::InDestination(const StagedTree& dest,
                                 const QList<QPair<QString, QString>>& placed, bool holdsModes)
{
    // The deepest folders first: a folder's time is its own only once
    // nothing more changes inside it.
    QList<QPair<const Iso9660Reader::Entry*, QString>> folders;
    for (const auto& [root, placedAt] : placed) {
        const QString prefix = root + QLatin1Char('/');
        for (const Iso9660Reader::Entry* entry : std::as_const(m_entries))
            if (entry->isDir && (entry->path == root || entry->path.startsWith(prefix)))
                folders.append({entry, Below(entry->path, root, placedAt)});
    }
    // More slashes in the placed path means deeper; folders of one depth may come in any order,
    // since neither is inside the other.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        return a.second.count(QLatin1Char('/')) > b.second.count(QLatin1Char('/'));
    });
    for (const auto& [entry, at] : std::as_const(folders)) {
        if (m_modes && entry->mode != 0 && Bits(entry->mode) != kFolderBits) {
            if (!holdsModes || !dest.SetMode(at, Bits(entry->mode)))
                m_modesLost << entry->path;
        }
        if (entry->time.isValid())
            dest.SetTime(at, entry->time.toSecsSinceEpoch());
    }
}
