#pragma once

#include "runtime/files/StagedTree.h"
#include "runtime/image/Iso9660Reader.h"

#include <QHash>
#include <QString>
#include <QStringList>

// 7-Zip lists and unpacks an image that has both Rock Ridge and Joliet by its
// Joliet names, which are cut short (64 characters, 103 with -joliet-long),
// so a save would shorten every longer Rock Ridge name for good. These map the
// Joliet names back to the Rock Ridge names of the same entries.
namespace RockRidgeNames {

// Joliet path -> Rock Ridge path ("/"-separated) of each entry whose path
// differs, its folder's included. Entries are paired folder by folder: files
// with content by their extent, the rest by equal names, then by a Joliet name
// that shortens the Rock Ridge name, then as the one left of its kind. An
// entry whose Rock Ridge path would not be usable on disk is left out. Its
// time grows with the number of entries, not its square; it touches nothing
// but its arguments, so a worker thread may run it.
QHash<QString, QString> Map(const Iso9660Reader::Volume& rockRidge,
                            const Iso9660Reader::Volume& joliet);

// Where the entry listed at this Joliet path is once Rename has run: at its
// Rock Ridge path when it has one, else under its own name in its folder.
QString PathOf(const QHash<QString, QString>& map, const QString& joliet);

// Renames the entries unpacked below root under their Joliet names to their
// Rock Ridge names, folders first. Never replaces an entry; returns what could
// not be renamed, one line each.
QStringList Rename(const QHash<QString, QString>& map, const QString& root);
QStringList Rename(const QHash<QString, QString>& map, const StagedTree& tree);

} // namespace RockRidgeNames
