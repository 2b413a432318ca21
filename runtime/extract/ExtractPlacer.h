#pragma once

#include "runtime/files/StagedTree.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// Moves what 7-Zip wrote into a private staging folder inside the
// destination into the destination itself. Both are reached through their
// open descriptors and nothing is ever followed: a link in either tree is an
// entry of its own, and a folder on the way that turned into a link stops
// the entry there. An entry the user already has is replaced or kept as the
// user chose; a folder on both sides is merged.
class ExtractPlacer final
{
public:
    enum Policy
    {
        ReplaceExisting,
        KeepExisting
    };

    // replaceable: the paths below the destination the user was asked about;
    // with ReplaceExisting only those are replaced, anything that turned up
    // since is kept.
    ExtractPlacer(const StagedTree& staging, const StagedTree& dest, Policy policy,
                  const QStringList& replaceable = {});

    // staged: the entry's path below the staging folder ("/"-joined);
    // name: where it belongs below the destination; entries: how many entries
    // it holds, itself included, when known (saves a walk when it moves whole).
    void Place(const QString& staged, const QString& name, int entries = -1);
    // Paths below the destination that were real folders when the user
    // chose: anything else there now was put in their place meanwhile.
    void SetFolders(const QSet<QString>& folders) { m_folders = folders; }

    // Entries (files, links, folders) this extraction put in the destination.
    int Placed() const { return m_placed; }
    // Paths below the destination, "/"-joined.
    const QStringList& Kept() const { return m_kept; }
    const QStringList& Replaced() const { return m_replaced; }
    // Entries moved whole: the staged path and where it lies below the
    // destination now.
    const QList<QPair<QString, QString>>& Moved() const { return m_moved; }
    // "path (reason)" for each entry that could not be put in place.
    const QStringList& Failed() const { return m_failed; }
    // A failure was the destination refusing to be written.
    bool NotWritable() const { return m_notWritable; }
    // A folder of the destination was a link when an entry was to go in it.
    bool MetLink() const { return m_metLink; }

private:
    void PlaceEntry(const QString& source, const QString& relative, int entries = -1);
    void Fail(const QString& relative, int error);
    int CountTree(const QString& source) const;

    StagedTree m_staging;
    StagedTree m_dest;
    Policy m_policy;
    QSet<QString> m_replaceable;
    QSet<QString> m_folders;
    int m_placed = 0;
    QStringList m_kept;
    QStringList m_replaced;
    QList<QPair<QString, QString>> m_moved;
    QStringList m_failed;
    bool m_notWritable = false;
    bool m_metLink = false;
};
