#pragma once

#include "runtime/build/SourceStamps.h"
#include "runtime/items/Item.h"

#include <QString>
#include <QStringList>

// The create page's collection as genisoimage's path list: one
// "image/path=source/path" graft point a line, so that the image is built from
// the files where they are (their times kept, nothing copied). Names from the
// user's disk go only into these files, never through a shell or an argument.
namespace PathList {

// "\" and "=" preceded by "\", as genisoimage reads a graft point's two halves.
QString Escape(const QString& path);

// The characters a glob gives a meaning ("\", "*", "?", "[", "]") preceded by
// "\", so that a hide-list line names exactly one path.
QString GlobEscape(const QString& path);

// The list of graft points and the list of sources hidden from the Joliet tree,
// inside folder.
QString ListFile(const QString& folder);
QString JolietHiddenFile(const QString& folder);

struct Result
{
    QString error;          // the lists could not be written: the message
    QStringList missing;    // entries whose source is gone, as "a/b" paths
    QStringList changed;    // entries whose source is no longer a file or link
    QStringList unreadable; // files and folders this user may not read: left out
    QStringList special;    // pipes, sockets and devices: left out
    QStringList links;      // link entries, kept as links and hidden from Joliet
    int entries = 0;        // graft points written
    SourceStamps stamps;    // every file and link as it was when looked at

    bool Ready() const { return error.isEmpty() && missing.isEmpty() && changed.isEmpty(); }
    // Whether some added entries cannot go into the image (the user decides).
    bool LeavesOut() const { return !unreadable.isEmpty() || !special.isEmpty(); }
};

// Looks at every source of the collection below root and writes the lists into
// folder (the page's own staging area), with the empty folder every folder of
// the image is made from. A chosen link to a file is taken for its target;
// links found inside added folders stay links. What cannot go into an image
// (unreadable, special) is left out of the lists and named in the result.
Result Write(const Item& root, const QString& folder);

} // namespace PathList
