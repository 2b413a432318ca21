#include "runtime/items/ItemTree.h"

#include "runtime/items/ItemDisposal.h"

#include <QFileInfo>

namespace {

const QChar kSeparator = QLatin1Char('\\');

// The walk that Find and Remove share: the prefix grows by one part at a time
// and, where no child matches, the same level is searched again with the
// longer prefix (so "a\b" is found as a top-level name when there is no "a").
// The prefix of part i is the path up to its (i+1)-th separator.
Item* FindParentOf(Item& root, const QString& path, Item** match)
{
    *match = nullptr;
    if (path.isEmpty())
        return nullptr;
    Item* current = &root;
    qsizetype end = -1;
    for (;;) {
        end = path.indexOf(kSeparator, end + 1);
        const bool last = end < 0;
        Item* child = current->children.Find(last ? path : path.left(end));
        if (last) {
            *match = child;
            return child ? current : nullptr;
        }
        if (child)
            current = child;
    }
}

qint64 SizeOf(const Item& item)
{
    if (item.isDir) {
        qint64 sum = 0;
        for (const Item& child : item.children)
            sum += SizeOf(child);
        return sum;
    }
    if (item.sourcePath.isEmpty())
        return 0;
    const QFileInfo info(item.sourcePath);
    return info.exists() ? info.size() : 0;
}

} // namespace

ItemTree::ItemTree() = default;

ItemTree::~ItemTree()
{
    if (!root.children.isEmpty())
        ItemDisposal::Dispose(std::move(root.children));
}

ItemTree::ItemTree(const ItemTree& other) = default;
ItemTree& ItemTree::operator=(const ItemTree& other) = default;

void ItemTree::Clear()
{
    rootName = QLatin1String("");
    spare = QLatin1String("");
    root.path.clear();
    root.sourcePath.clear();
    root.size.clear();
    root.time.clear();
    root.isDir = true;
    if (!root.children.isEmpty())
        ItemDisposal::Dispose(std::move(root.children));
    root.children.Clear();
}

bool ItemTree::Insert(Item& item)
{
    if (item.path.isEmpty())
        return false;
    item.path.replace(QLatin1Char('/'), kSeparator);
    const QString& path = item.path;
    // Parts are walked by separator position, the prefix of a part being the
    // path up to its separator: no list of parts, no joined texts per line.
    Item* current = &root;
    qsizetype end = -1;
    for (;;) {
        end = path.indexOf(kSeparator, end + 1);
        const bool last = end < 0;
        const QString prefix = last ? path : path.left(end);
        if (Item* child = current->children.Find(prefix)) {
            if (last)
                return false;
            current = child;
            continue;
        }
        if (last) {
            current->children.Append(item);
            return true;
        }
        Item folder;
        folder.path = prefix;
        current = current->children.Append(folder);
    }
}

Item* ItemTree::Find(const QString& path)
{
    Item* match = nullptr;
    FindParentOf(root, path, &match);
    return match;
}

void ItemTree::Remove(const QString& path)
{
    Item* match = nullptr;
    Item* parent = FindParentOf(root, path, &match);
    if (parent && match)
        parent->children.Remove(match->path);
}

qint64 ItemTree::TotalSize() const
{
    return SizeOf(root);
}
