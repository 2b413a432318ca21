#pragma once

#include "runtime/files/StagedTree.h"
#include "runtime/image/ImageContents.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// What 7-Zip does not give an extracted tree and the image holds: the
// image's own names (7-Zip writes Joliet's, UDF's or cut ones), its links
// (7-Zip writes an empty file in a link's place), and on a Rock Ridge image
// the permission bits (without set-uid, set-gid and sticky: nothing the user
// could not have made) and the folders' times. Names and links are given in
// the staging folder before anything is placed; files' bits there too;
// folders' bits and times once placed, since placing changes a folder and a
// read-only one could not take what it holds.
class ExtractFixUp final
{
public:
    // roots: the shown paths ("/"-joined) of the entries extracted; each
    // with all it holds.
    ExtractFixUp(const ImageContents::Result& contents, const QStringList& roots);

    // The shown path 7-Zip wrote an entry under, for looking into the
    // staging folder before InStaging().
    QString StagedPath(const QString& shown) const;

    // holdsModes: the destination keeps permission bits.
    void InStaging(const StagedTree& staging, bool holdsModes, bool holdsLinks);
    // placed: the entries moved whole into the destination, each a shown
    // path and where it lies below the destination.
    void InDestination(const StagedTree& dest, const QList<QPair<QString, QString>>& placed,
                       bool holdsModes);

    // Shown paths of links the destination could not take.
    const QStringList& LinksSkipped() const { return m_linksSkipped; }
    // Shown paths of entries whose bits the destination could not keep.
    const QStringList& ModesLost() const { return m_modesLost; }
    // Entries left under 7-Zip's name, "shown (as staged)".
    const QStringList& NotRenamed() const { return m_notRenamed; }

private:
    bool Under(const QString& path) const;
    static mode_t Bits(quint32 mode);

    const ImageContents::Result& m_contents;
    QSet<QString> m_roots;
    QList<const Iso9660Reader::Entry*> m_entries; // the extracted ones, folders first
    bool m_modes = false;                         // the image records modes
    QStringList m_linksSkipped;
    QStringList m_modesLost;
    QStringList m_notRenamed;
};
