/*
 * Keeps a folder's children in a std::list, so each child keeps its address while it stays in the
 * list, next to a hash from path to list iterator for lookups. Every change to the list updates
 * the index alongside it, and only the first child with a given path is indexed. Copies rebuild
 * the index because copied iterators would still point into the other list, while moves carry the
 * index over.
 */
#include "runtime/items/Item.h"

ItemChildren::ItemChildren() = default;
ItemChildren::~ItemChildren() = default;

ItemChildren::ItemChildren(const ItemChildren& other) : m_items(other.m_items)
{
    // The copied hash would hold iterators into other's list, so the index is rebuilt from this
    // list instead.
    Reindex();
}

ItemChildren& ItemChildren::operator=(const ItemChildren& other)
{
    if (this != &other) {
        m_items = other.m_items;
        Reindex();
    }
    return *this;
}

// Moving a std::list keeps its nodes, so the iterators in the index stay valid.
ItemChildren::ItemChildren(ItemChildren&& other) noexcept
    : m_items(std::move(other.m_items)), m_index(std::move(other.m_index))
{
    // Leaves the moved-from object empty, with no index entries pointing into this list.
    other.m_items.clear();
    other.m_index.clear();
}

ItemChildren& ItemChildren::operator=(ItemChildren&& other) noexcept
{
    if (this != &other) {
        m_items = std::move(other.m_items);
        m_index = std::move(other.m_index);
        other.m_items.clear();
        other.m_index.clear();
    }
    return *this;
}

Item* ItemChildren::Find(const QString& path)
{
    const auto it = m_index.constFind(path);
    return it == m_index.constEnd() ? nullptr : &*it.value();
}

const Item* ItemChildren::Find(const QString& path) const
{
    const auto it = m_index.constFind(path);
    return it == m_index.constEnd() ? nullptr : &*it.value();
}

Item* ItemChildren::Append(const Item& item)
{
    const iterator added = m_items.insert(m_items.end(), item);
    // A duplicate path (a caller's mistake) keeps the first child findable.
    if (!m_index.contains(added->path))
        m_index.insert(added->path, added);
    return &*added;
}

Item* ItemChildren::Append(Item&& item)
{
    const iterator added = m_items.insert(m_items.end(), std::move(item));
    if (!m_index.contains(added->path))
        m_index.insert(added->path, added);
    return &*added;
}

void ItemChildren::SortByPath()
{
    // list::sort relinks nodes without moving them, so the index's iterators stay valid and no
    // reindex is needed.
    m_items.sort([](const Item& a, const Item& b) { return a.path < b.path; });
}

bool ItemChildren::Remove(const QString& path)
{
    const auto it = m_index.find(path);
    if (it == m_index.end())
        return false;
    m_items.erase(it.value());
    m_index.erase(it);
    return true;
}

Item* ItemChildren::Replace(const QString& path, const Item& item)
{
    const auto it = m_index.find(path);
    if (it == m_index.end())
        return nullptr;
    const iterator old = it.value();
    // The old entry leaves the index first, so a replacement with the same path gets indexed
    // again.
    m_index.erase(it);
    // Inserting before the old node and then erasing it keeps the child's position among its
    // siblings.
    const iterator added = m_items.insert(old, item);
    m_items.erase(old);
    // If another sibling already has the new path, the replacement stays in the list but cannot be
    // found by path.
    if (!m_index.contains(added->path))
        m_index.insert(added->path, added);
    return &*added;
}

void ItemChildren::Clear()
{
    m_index.clear();
    m_items.clear();
}

ItemChildren::Storage ItemChildren::TakeAll()
{
    // Cleared first: its iterators would otherwise point into the list handed out.
    m_index.clear();
    Storage taken;
    taken.swap(m_items);
    return taken;
}

void ItemChildren::Reindex()
{
    m_index.clear();
    // Every listed file is copied into the tree: its empty index must stay
    // without a table (reserve(0) would make one).
    if (m_items.empty())
        return;
    m_index.reserve(static_cast<qsizetype>(m_items.size()));
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        // With duplicate paths, the earliest child wins, matching Append.
        if (!m_index.contains(it->path))
            m_index.insert(it->path, it);
    }
}
