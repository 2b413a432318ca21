/*
 * Holds a page's folder tree, its file table and the current folder Item. Drawing is handed to
 * ItemViews, while this class tracks which folder the table shows. Calls made without views do
 * nothing or return false, 0 or empty. ShowTree moves the current folder to root, RebuildTree
 * leaves it as it is, and OpenTreeNode and OpenCurrentRow change it in response to clicks.
 */
#include "pages/shared/ItemBrowser.h"

#include "pages/shared/ItemViews.h"

#include <QCursor>
#include <QTableWidget>
#include <QTreeWidget>

void ItemBrowser::SetViews(QTreeWidget* tree, QTableWidget* table)
{
    m_tree = tree;
    m_table = table;
}

void ItemBrowser::Clear()
{
    // The current folder is forgotten even without views, so no pointer to the departing Items
    // remains.
    m_current = nullptr;
    if (HasViews())
        ItemViews::ClearViews(m_tree, m_table);
}

void ItemBrowser::ShowTree(const QString& rootName, Item* root)
{
    if (!HasViews())
        return;
    ItemViews::FillTree(m_tree, rootName, root);
    m_current = root;
}

void ItemBrowser::RebuildTree(const QString& rootName, Item* root)
{
    if (HasViews())
        ItemViews::FillTree(m_tree, rootName, root);
}

void ItemBrowser::FillTable(const Filter& filter,
                            const std::function<void(int first, int last)>& made)
{
    if (m_table)
        ItemViews::FillTable(m_table, m_current, filter, made);
}

void ItemBrowser::SelectCurrentNode()
{
    if (m_tree)
        ItemViews::SelectNode(m_tree, m_current);
}

bool ItemBrowser::OpenTreeNode()
{
    QTreeWidgetItem* node = m_tree ? m_tree->currentItem() : nullptr;
    if (!node)
        return false;
    node->setSelected(true);
    // The node's stored Item becomes current; a node without one makes the current folder null.
    m_current = ItemViews::ItemOfNode(node);
    return true;
}

bool ItemBrowser::OpenCurrentRow()
{
    QTableWidgetItem* cell = m_table ? m_table->currentItem() : nullptr;
    if (!cell)
        return false;
    Item* item = ItemViews::ItemOfRow(m_table, cell->row());
    // File rows and rows without an Item leave the current folder unchanged.
    if (!item || !item->isDir)
        return false;
    m_current = item;
    return true;
}

int ItemBrowser::ClickRow(QTableWidgetItem* cell)
{
    if (!m_table)
        return 0;
    // QCursor::pos is in global coordinates; it is mapped into the table so it can be compared
    // with the strip of the check box.
    const int x = m_table->mapFromGlobal(QCursor::pos()).x();
    ItemViews::ToggleRowOnClick(m_table, cell, x);
    return x;
}

void ItemBrowser::SetAllTicked(bool ticked)
{
    if (m_table)
        ItemViews::SetAllChecked(m_table, ticked);
}

QList<Item*> ItemBrowser::TickedItems() const
{
    QList<Item*> items;
    if (!m_table)
        return items;
    for (int row : ItemViews::CheckedRows(m_table)) {
        Item* item = ItemViews::ItemOfRow(m_table, row);
        // Several ticked rows that hold the same Item add it once, at the place of the first such
        // row.
        if (item && !items.contains(item))
            items << item;
    }
    return items;
}

QStringList ItemBrowser::TickedNames() const
{
    QStringList names;
    if (!m_table)
        return names;
    for (int row : ItemViews::CheckedRows(m_table))
        names << m_table->item(row, ItemViews::NameColumn)->text();
    return names;
}
