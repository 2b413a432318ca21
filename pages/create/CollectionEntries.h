#pragma once

#include "runtime/items/Item.h"

#include <QString>
#include <QStringList>

// The create page's collection as Items: an entry made from a chosen file or
// folder on disk, and questions about the whole collection. No widgets.
namespace CollectionEntries {

// Makes the Item for a chosen file or folder that goes to virtualPath (a "\"
// joined path inside the image). A folder's Item holds its whole content, the
// way the copier stages it: hidden entries included, links kept as entries of
// their own and never followed, pipes, sockets and devices left out (the
// copier does not stage them either). False, with a message in problem, when
// the entry cannot be part of an image: it is gone, has no name, or some name
// in it contains "\", which separates the parts of image paths here.
bool Make(const QString& sourcePath, const QString& virtualPath, Item* item, QString* problem);

// The name a chosen path has in the image: its last component.
QString NameOf(const QString& sourcePath);

// The files (as "a/b" paths) whose source is larger than the largest file an
// ISO 9660 directory record can describe.
QStringList LargeFiles(const Item& root);

// Number of file Items below root.
int FileCount(const Item& root);

} // namespace CollectionEntries
