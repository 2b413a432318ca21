#pragma once

#include "runtime/items/Item.h"

#include <QString>

// Names the user gives the image (added entries, renames, new folders) that
// the saved image cannot hold as given: a backslash (the item tree's
// separator), a name longer than a Rock Ridge name may be (xorriso would cut
// it), a path longer than xorriso takes (it drops the change with only a
// note). Each check returns the reason, or nothing when the name is fine.
class EditNames final
{
public:
    // Bytes of one name and of an absolute path ("/a/b") xorriso takes as given.
    static constexpr int kMaxNameBytes = 255;
    static constexpr int kMaxPathBytes = 4094;

    // Why name cannot be a name of the image: "contains \"\\\"", "is longer
    // than 255 bytes"; empty when it can.
    static QString NameProblem(const QString& name);
    // Bytes of the image path of itemPath ("a\b" as "/a/b").
    static qsizetype PathBytes(const QString& itemPath);
    // The longest path, in bytes, below item relative to it ("" -> 0,
    // "x" -> "/x"), from the item paths of its descendants.
    static qsizetype DeepestBelow(const Item& item);

    // For an entry picked on disk (picked: its path) and added as item under
    // name (its descendants made from the folder's entries, each with its
    // sourcePath): the message that refuses it, naming the entry at fault,
    // or nothing.
    static QString AddProblem(const Item& item, const QString& picked, const QString& name);
    // For a rename of item to newName in parentPath, or a new folder (item
    // null): the message that refuses it, or nothing.
    static QString GivenNameProblem(const QString& newName, const QString& parentPath,
                                    const Item* item);
};
