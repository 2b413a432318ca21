#pragma once

#include "runtime/items/Item.h"

#include <QIcon>
#include <QList>

#include <functional>

class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class SCheckBoxHeaderView;

// The tree node at or below node whose stored Item pointer is item (depth
// first); null when either is null or none matches.
QTreeWidgetItem* FindTreeNode(QTreeWidgetItem* node, Item* item);

// The folder tree and file table that the extract and edit pages show an
// ItemTree in, kept out of the pages so both share one version.
// Tree nodes and table rows refer to Items by pointer (user role of column 0).
namespace ItemViews {

// The role of column 0 (and of tree nodes) that holds the Item pointer.
constexpr int kItemRole = Qt::UserRole;

enum Column
{
    NameColumn,
    SizeColumn,
    TypeColumn,
    TimeColumn,
    ColumnCount
};

// The check box sits in the first 16 pixels of a row; a click there toggles
// it by itself.
constexpr int kCheckBoxEdge = 16;

QIcon FolderIcon();

// The shared settings: the table's four columns, check-box header, widths
// from its fixed width, selection and menu policy; the tree's selection and header.
SCheckBoxHeaderView* SetUpTable(QTableWidget* table);
void SetUpTree(QTreeWidget* tree);

Item* ItemOfNode(const QTreeWidgetItem* node);
Item* ItemOfRow(const QTableWidget* table, int row);

// Adds a node per folder child of item, recursively: as top-level nodes of
// view when one is given, else below parent. Files never appear in the tree.
void AddTreeItems(Item* item, QTreeWidget* view, QTreeWidgetItem* parent);

// Empties the tree and gives it its one top node, named rootName, for root.
QTreeWidgetItem* AddTopNode(QTreeWidget* tree, const QString& rootName, Item* root);
// Replaces the tree with the top node for root and nodes for all its folders.
void FillTree(QTreeWidget* tree, const QString& rootName, Item* root);

// One row per child of current (none when current is null); a child is shown
// only when accepts says so (no test: every child). A big folder's rows are
// made in slices (TableFill); made() is told of each slice.
void FillTable(QTableWidget* table, Item* current,
               const std::function<bool(const Item&)>& accepts = {},
               const std::function<void(int first, int last)>& made = {});

// Selects the node of current, expanding it and its parent.
void SelectNode(QTreeWidget* tree, Item* current);

// The click rule: x is the cursor's x in the table's coordinates. A click in
// the check box's strip is left to the check box; elsewhere the row's check
// toggles (a partly checked row stays as it is). False when nothing changed.
bool ToggleRowOnClick(QTableWidget* table, QTableWidgetItem* cell, int x);

void SetAllChecked(QTableWidget* table, bool checked);

// Rows whose column 0 is checked, in table order.
QList<int> CheckedRows(const QTableWidget* table);

// Empties both views, so that nothing in them points at Items any more.
void ClearViews(QTreeWidget* tree, QTableWidget* table);

} // namespace ItemViews
