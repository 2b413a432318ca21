#pragma once

#include "runtime/items/Item.h"

#include <QString>
#include <QStringList>

// The create page's collection as Items: an entry made from a chosen file or
// folder on disk, and questions about the whole collection. No widgets.
namespace CollectionEntries {

// The tag of a link found inside an added folder: it stays a link in the
// image, shown and counted with its own size, never its target's.
constexpr qint32 kLinkTag = ItemTag::Link;
// Entries an image cannot hold: named pipes, sockets, character and block
// devices. They are kept in the collection so that the build can name them.
constexpr qint32 kPipeTag = 2;
constexpr qint32 kSocketTag = 3;
constexpr qint32 kDeviceTag = 4;
// A folder whose entries this user may not read (it then has no children),
// or an entry that could not be looked at.
constexpr qint32 kUnreadableTag = 5;

// Makes the Item for a chosen file or folder that goes to virtualPath (a "\"
// joined path inside the image). A folder's Item holds its whole content:
// hidden entries included, links kept as entries of their own and never
// followed, pipes, sockets, devices and folders that cannot be read kept
// with their tag, so that nothing is left out without a word. False, with a
// message in problem, when
// the entry cannot be part of an image: it is gone, has no name, some name
// in it contains "\", which separates the parts of image paths here, or a
// line break, which genisoimage's path list cannot hold.
bool Make(const QString& sourcePath, const QString& virtualPath, Item* item, QString* problem);

// The name a chosen path has in the image: its last component.
QString NameOf(const QString& sourcePath);

// The files (as "a/b" paths) whose source is larger than the largest file an
// ISO 9660 directory record can describe.
QStringList LargeFiles(const Item& root);

// Whether the Item is a link kept as a link.
bool IsLink(const Item& item);

// Whether the Item is a pipe, socket or device.
bool IsSpecial(const Item& item);

// Whether the Item is a folder whose entries could not be read, or an entry
// that could not be looked at.
bool IsUnreadable(const Item& item);

// The bytes of the collection below root, read from disk now: files at their
// size, links at their own (a missing source counts 0, so do pipes, sockets,
// devices and unreadable entries).
qint64 TotalSize(const Item& root);

// Number of file and link Items below root.
int FileCount(const Item& root);

} // namespace CollectionEntries
