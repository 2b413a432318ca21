#pragma once

#include "runtime/image/Iso9660Reader.h"

#include <QString>
#include <QStringList>

// 7-Zip unpacks an image's files but not what Rock Ridge records about them:
// permission bits are dropped and a symbolic link becomes an empty file. A
// save from such a staged copy would lose both; this puts them back.
namespace RockRidgeStaging {

// Gives the staged copies below root the permission bits and symbolic links
// the image records (nothing for an image without Rock Ridge). Folders keep
// their owner's read, write and search bits and files their owner's read bit,
// so the page can go on working in them; other set-id and sticky bits are left
// out. A link replaces only the empty file 7-Zip left in its place, inside
// root; the text it points at is kept as the image has it and never followed.
// A link whose path the image also gives a file or folder (or another link)
// is left out and its path added to collisions. Every path below root is
// reached without following links. Returns what could not be done, one line each.
QStringList Apply(const Iso9660Reader::Volume& volume, const QString& root,
                  QStringList* collisions = nullptr);

} // namespace RockRidgeStaging
