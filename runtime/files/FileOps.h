#pragma once

#include <QString>

class CopiedBytes;

// Removing and copying files and folder trees. Hidden (dot) entries are
// included, so that a staging folder is emptied completely. Symbolic links
// inside a tree are never followed: removing a tree removes the link, not
// what it points at, and copying a tree copies the link itself.
namespace Util {

// Sum of the sizes of the files below the folder; 0 for a path that is not a folder.
qint64 FolderSize(const QString& path);

// Removes a file or link, or a folder when it is empty. Failures go to the debug output.
void RemoveEntry(const QString& path);

// Removes the empty folders of a tree, and with removeFiles also its files
// (the whole tree goes).
void RemoveTree(const QString& path, bool removeFiles);

// Copies one file in 4096-byte blocks, adding each block to the counter (the
// program-wide one when none is given). A failed read or write removes the
// partial target, logs it and returns false. Copying a file onto itself is a success.
bool CopyFile(const QString& source, const QString& target, CopiedBytes* counter = nullptr);

// Makes target a link with the same text as the link source (never following
// it), replacing what is at target. False when source is no link or that fails.
bool CopyLink(const QString& source, const QString& target);

// Copies the contents of a folder into a target folder (created when missing),
// replacing files of the same name there. Stops at the first failure. A target
// inside the source is refused.
bool CopyFolder(const QString& source, const QString& target, CopiedBytes* counter = nullptr);

// Copies a folder under its own name into a parent folder.
bool CopyFolderInto(const QString& source, const QString& targetParent,
                    CopiedBytes* counter = nullptr);

} // namespace Util
