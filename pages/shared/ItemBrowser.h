#pragma once

#include "runtime/items/Item.h"

#include <QList>
#include <QString>

#include <functional>

class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;

// Browsing an item tree as the extract and edit pages do: the folder tree,
// the file table and the folder the table shows (the current Item). The pages'
// browse slots are this class's calls followed by their own refreshes.
class ItemBrowser final
{
public:
    // Which children the table shows; none: every child.
    using Filter = std::function<bool(const Item&)>;

    // The views are the page's; they may come after construction.
    void SetViews(QTreeWidget* tree, QTableWidget* table);
    bool HasViews() const { return m_tree && m_table; }

    Item* Current() const { return m_current; }
    void SetCurrent(Item* item) { m_current = item; }

    // Empties both views and forgets the current folder: called before the
    // Items they point at go.
    void Clear();
    // The tree shows root and its folders; root becomes the current folder.
    void ShowTree(const QString& rootName, Item* root);
    // Rebuilds the tree (after changes), keeping the current folder.
    void RebuildTree(const QString& rootName, Item* root);

    // One row per child of the current folder that the filter lets through;
    // made() is told of the rows as they are made (a big folder in slices).
    void FillTable(const Filter& filter = {},
                   const std::function<void(int first, int last)>& made = {});
    // Selects and expands the current folder's node.
    void SelectCurrentNode();

    // The tree's current node was clicked: its folder becomes current.
    // False when there is no such node.
    bool OpenTreeNode();
    // A row was double-clicked: the folder it shows becomes current. False for
    // a file row or no row.
    bool OpenCurrentRow();
    // The click rule of a row (ItemViews::ToggleRowOnClick) at the cursor's
    // place; returns that x, in the table's coordinates.
    int ClickRow(QTableWidgetItem* cell);

    void SetAllTicked(bool ticked);
    // The Items of the ticked rows, each once, in row order.
    QList<Item*> TickedItems() const;
    // The names shown by the ticked rows, in row order.
    QStringList TickedNames() const;

private:
    QTreeWidget* m_tree = nullptr;
    QTableWidget* m_table = nullptr;
    Item* m_current = nullptr;
};
