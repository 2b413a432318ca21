/*
 * Moves staged entries into the destination one at a time, recursing into folders that exist on
 * both sides. It records each outcome in the placed count and in the kept, replaced, moved and
 * failed lists. State builds up across Place calls, so one placer serves a whole extraction. Fail
 * turns an errno into a "path (reason)" line and sets the not-writable and met-link flags that the
 * caller reads.
 */
#include "runtime/extract/ExtractPlacer.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace {

// Merge recursion stops once the relative path holds more than this many "/", failing the entry as
// ELOOP.
constexpr int kMaxDepth = 256;

bool IsFolder(StagedTree::Kind kind)
{
    return kind == StagedTree::Folder;
}

} // namespace

ExtractPlacer::ExtractPlacer(const StagedTree& staging, const StagedTree& dest, Policy policy,
                             const QStringList& replaceable)
    : m_staging(staging), m_dest(dest), m_policy(policy),
      m_replaceable(replaceable.cbegin(), replaceable.cend())
{
}

void ExtractPlacer::Place(const QString& staged, const QString& name, int entries)
{
    PlaceEntry(staged, name, entries);
}

void ExtractPlacer::PlaceEntry(const QString& source, const QString& relative, int entries)
{
    const StagedTree::Kind from = m_staging.KindOf(source);
    if (from == StagedTree::Missing) {
        m_failed << QStringLiteral("%1 (7-Zip did not write it)").arg(relative);
        return;
    }
    if (from == StagedTree::Unreachable) {
        Fail(relative, errno);
        return;
    }
    const StagedTree::Kind to = m_dest.KindOf(relative);
    if (to == StagedTree::Unreachable) {
        Fail(relative, errno);
        return;
    }
    // A path that was a real folder when the user chose must still be one. A link now in its place
    // fails as ELOOP, anything else as ENOENT.
    if (m_folders.contains(relative) && !IsFolder(to)) {
        Fail(relative, to == StagedTree::Link ? ELOOP : ENOENT);
        return;
    }
    if (to == StagedTree::Missing) {
        // A file or link counts as 1. A folder uses the count it was given, or walks the staging
        // tree when the count is -1.
        const int count = !IsFolder(from) ? 1 : entries >= 0 ? entries : CountTree(source);
        const int error = StagedTree::Move(m_staging, source, m_dest, relative, false);
        // Something appeared between KindOf and Move. The retry takes the merge, keep or replace
        // path, and drops the count since the entry no longer moves whole.
        if (error == EEXIST) {
            PlaceEntry(source, relative); // it appeared meanwhile: look again
            return;
        }
        if (error != 0) {
            Fail(relative, error);
            return;
        }
        m_placed += count;
        m_moved.append({source, relative});
        return;
    }
    if (IsFolder(from) && IsFolder(to)) {
        if (relative.count(QLatin1Char('/')) > kMaxDepth) {
            Fail(relative, ELOOP);
            return;
        }
        for (const QString& child : m_staging.Names(source))
            PlaceEntry(source + QLatin1Char('/') + child, relative + QLatin1Char('/') + child);
        return;
    }
    // A replacement happens only under ReplaceExisting and only for paths the user was asked
    // about; everything else is kept.
    if (m_policy == KeepExisting || !m_replaceable.contains(relative)) {
        m_kept << relative;
        return;
    }
    // A folder is never replaced by a file nor a file by a folder: either
    // way something of the user's would go that was not asked about.
    if (IsFolder(from) || IsFolder(to)) {
        m_failed << QStringLiteral("%1 (a file and a folder of the same name)").arg(relative);
        return;
    }
    const int error = StagedTree::Move(m_staging, source, m_dest, relative, true);
    if (error != 0) {
        Fail(relative, error);
        return;
    }
    m_replaced << relative;
    m_moved.append({source, relative});
    ++m_placed;
}

void ExtractPlacer::Fail(const QString& relative, int error)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        m_notWritable = true;
    if (error == ELOOP) {
        m_metLink = true;
        m_failed << QStringLiteral("%1 (a folder on its way is a link, nothing was written "
                                   "through it)")
                        .arg(relative);
        return;
    }
    m_failed << QStringLiteral("%1 (%2)").arg(relative,
                                              QString::fromLocal8Bit(std::strerror(error)));
}

// Counts the entry itself plus everything below it. Example: a folder holding two files gives 3.
int ExtractPlacer::CountTree(const QString& source) const
{
    int count = 1;
    if (!IsFolder(m_staging.KindOf(source)))
        return count;
    for (const QString& child : m_staging.Names(source))
        count += CountTree(source + QLatin1Char('/') + child);
    return count;
}
