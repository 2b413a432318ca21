#pragma once

#include "runtime/items/Item.h"

#include <QString>

class QFileInfo;

// How the edit page's changes reshape the item tree, kept apart from the page.
namespace EditItems {

// The Item for a file or folder on disk added under parentPath ("" for the top).
Item FromDisk(const QString& parentPath, const QFileInfo& entry);
// Appends the entries of folder below item, recursively (hidden entries left out).
void AddFolderContents(Item* item, const QString& folder);
// A copy of item at newPath with every descendant's path moved along.
Item MovedTo(const Item& item, const QString& newPath);
// True when name can stand for one entry: not empty, not "." or "..", no separator.
bool IsUsableName(const QString& name);
// The folder part of an image path ("" for a top-level entry).
QString ParentPath(const QString& path);

} // namespace EditItems
