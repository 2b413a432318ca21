#pragma once

#include <QString>

// Paths inside an image are "\"-joined; these split them keeping empty parts.

// The last part; the whole text when there is no "\"; empty when it ends in "\".
QString LastComponent(const QString& path);
// Everything before the last "\"; empty when there is none.
QString ParentPath(const QString& path);
// Puts name in place of the last component of path.
void ReplaceLastComponent(QString& path, const QString& name);

// Names come from the image, which is outside input. A path is usable on disk
// when none of its parts is empty, "." or ".." (an empty first part is how an
// absolute name looks once "/" became "\"): then it cannot leave the folder it
// is joined to.
bool IsUsableItemPath(const QString& path);

// The "/" form of an image path, for tool arguments and folders on disk.
QString ItemPathToDisk(const QString& path);
