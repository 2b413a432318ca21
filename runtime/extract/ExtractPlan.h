#pragma once

#include "runtime/files/StagedTree.h"
#include "runtime/items/Item.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class ItemTree;

// What one extraction takes out of the image and where each piece lands:
// every ticked entry goes straight into the destination under its own name,
// whatever folder of the image it was ticked in.
class ExtractPlan final
{
public:
    struct Entry
    {
        QString inImage; // "\"-joined path inside the image
        QString name;    // its name in the destination
        const Item* item = nullptr;
    };

    ExtractPlan() = default;
    // ticked: the ticked Items in the order they were ticked; duplicates: the
    // image paths the listing held more than once.
    ExtractPlan(const QList<const Item*>& ticked, const QString& dest,
                const QSet<QString>& duplicates = {});
    // dest: the destination as held open; ignoresCase: it takes names that
    // differ only in case for one name.
    ExtractPlan(const QList<const Item*>& ticked, const StagedTree& dest, bool ignoresCase,
                const QSet<QString>& duplicates = {});

    const QList<Entry>& Entries() const { return m_entries; }
    QStringList InImagePaths() const;
    // The paths to name to 7-Zip for the entries: where they are every child
    // of one folder of tree, the folder alone. 7-Zip then extracts the same
    // entries below that folder, and matching fifty thousand names against
    // every entry of the image would cost it many times the extraction.
    QStringList NamedPaths(ItemTree& tree) const;
    // Ticked entries whose path inside the image could lead out of the
    // destination, named as the image has them ("/"-joined, never empty).
    const QStringList& Refused() const { return m_refused; }
    // Ticked entries left out because an earlier ticked entry has their name.
    const QStringList& SameName() const { return m_sameName; }
    // Paths below the destination ("/"-joined) that already hold something
    // where an extracted entry would go. A folder that is a real folder on
    // both sides is no clash itself: its contents are looked at.
    const QStringList& Existing() const { return m_existing; }
    // The same paths as the destination names them: where it ignores case,
    // the user's entry may be "readme" for the image's "README".
    QStringList ExistingShown() const;
    QString ShownOnDisk(const QString& existing) const;
    // Real folders of the destination that extracted folders merge into.
    const QSet<QString>& MergedFolders() const { return m_merged; }
    // Where the destination ignores case: extracted entries of one folder
    // whose names only differ in case. Only one of each can land there;
    // folders of such names become one folder.
    struct CaseClash
    {
        QStringList paths; // below the destination, "/"-joined
        bool folders = false;
    };
    const QList<CaseClash>& CaseClashes() const { return m_caseClashes; }
    // Paths inside what is extracted that the image holds more than once.
    const QStringList& Duplicates() const { return m_duplicates; }

    // How many entries (files, links and folders) and bytes are extracted.
    int EntryCount() const { return m_count; }
    qint64 Bytes() const { return m_bytes; }

    // Leaves out the entries with these image paths ("\\"-joined), with
    // what they hold.
    void Drop(const QSet<QString>& inImage);

    // Counts an Item's subtree, itself included.
    static void Count(const Item& item, int* entries, qint64* bytes);
    // A path for messages: "/"-joined, "(no name)" for empty parts.
    static QString Shown(const QString& inImage);

private:
    void Build(const QList<const Item*>& ticked, const QSet<QString>& duplicates);
    void FindExisting(const Item& item, const QString& relative);
    void FindCaseClashes(const QList<const Item*>& siblings, const QString& prefix, int depth);
    QString NameOnDisk(const QString& relative);

    StagedTree m_dest{QString()};
    bool m_ignoresCase = false;
    QHash<QString, QHash<QString, QString>> m_namesOnDisk; // folder -> folded -> name
    QHash<QString, QString> m_existingOnDisk;              // path -> its name on disk
    QList<CaseClash> m_caseClashes;
    QSet<QString> m_merged;
    QList<Entry> m_entries;
    QStringList m_refused;
    QStringList m_sameName;
    QStringList m_existing;
    QStringList m_duplicates;
    int m_count = 0;
    qint64 m_bytes = 0;
};
