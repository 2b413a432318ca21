#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

#include <list>

class Item;

// The ordered children of a folder Item. Children keep their address for as
// long as they stay in the list (the views hold Item pointers), and an index by
// path makes a lookup cost the same whatever the number of siblings: an image
// with tens of thousands of files in one folder lists as fast as 7-Zip prints it.
class ItemChildren final
{
public:
    using Storage = std::list<Item>;
    using iterator = Storage::iterator;
    using const_iterator = Storage::const_iterator;

    ItemChildren();
    ~ItemChildren();
    ItemChildren(const ItemChildren& other);
    ItemChildren& operator=(const ItemChildren& other);
    ItemChildren(ItemChildren&& other) noexcept;
    ItemChildren& operator=(ItemChildren&& other) noexcept;

    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    int size() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    // The child whose path is exactly the text, or null.
    Item* Find(const QString& path);
    const Item* Find(const QString& path) const;
    // Appends a copy; the caller makes sure that no child has its path yet.
    Item* Append(const Item& item);
    Item* Append(Item&& item);
    // Destroys the child with that path and its subtree; false when none has it.
    bool Remove(const QString& path);
    // Puts a copy of item where the child with that path stands (a renamed
    // entry keeps its place); null when none has it.
    Item* Replace(const QString& path, const Item& item);
    void Clear();
    // Empties the list and hands its entries over, without freeing them.
    Storage TakeAll();
    // Orders the children by path; every pointer to a child stays valid.
    void SortByPath();

private:
    void Reindex();

    Storage m_items;
    QHash<QString, iterator> m_index;
};

// What an Item's tag says of an entry that is no plain file or folder.
namespace ItemTag {
// A symbolic link: shown and extracted as a link, never followed.
constexpr qint32 Link = 1;
} // namespace ItemTag

// One entry of an image or of a collection. Copying an Item copies its subtree.
class Item final
{
public:
    QString path;       // names from the top level down, joined by "\"
    QString sourcePath; // absolute path on disk it was added from; empty when listed
    bool isDir = true;
    QString size; // bytes as decimal digits; may be empty
    QString time; // "yyyy-MM-dd hh:mm:ss"; may be empty
    qint32 tag = 0;
    ItemChildren children;
};

Q_DECLARE_METATYPE(Item*)
