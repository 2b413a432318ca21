#pragma once

#include "runtime/items/Item.h"

#include <QString>

// The entries of one image (or one collection), held by path. Paths are
// compared as exact, case-sensitive text.
class ItemTree final
{
public:
    ItemTree();
    // The entries are freed later (see Clear).
    ~ItemTree();
    ItemTree(const ItemTree& other);
    ItemTree& operator=(const ItemTree& other);

    QString rootName; // text of the tree view's top node
    QString spare;    // null when made, empty after Clear; nothing reads it
    Item root;        // empty path; its children are the top-level entries

    // Empties the tree at once; the old entries are freed later, a slice at a
    // time (ItemDisposal). Nothing may point at them any more.
    void Clear();
    // Normalises item.path ("/" becomes "\") and adds a copy at that path,
    // making missing parent folders. False when the path is empty or present.
    bool Insert(Item& item);
    Item* Find(const QString& path);
    void Remove(const QString& path);
    qint64 TotalSize() const;
};
