/*
 * Builds and reads the folder tree and the file table that show an Item tree. Each tree node, and
 * the name cell of each row, stores a raw Item pointer under kItemRole, so both views are emptied
 * through ClearViews before those Items go. FillTree rebuilds the tree from the root with folders
 * only. FillTable chooses the current folder's children through an optional filter and hands them
 * to TableFill, which may make the rows in slices. SetAllChecked completes such a fill before it
 * sets the check boxes. The click and check helpers work on the check state of the name column.
 */
#include "pages/shared/ItemViews.h"

#include "pages/shared/TableFill.h"

#include "runtime/files/TextFormat.h"
#include "runtime/items/ItemPaths.h"
#include "widgets/FileIcons.h"
#include "widgets/NoFocusDelegate.h"
#include "widgets/SCheckBoxHeaderView.h"

#include <QAbstractItemView>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

constexpr int kHeaderHeight = 24;
} // namespace

// Depth first, in preorder: the node itself, then each child's subtree in order. The first match
// in that order is returned.
QTreeWidgetItem* FindTreeNode(QTreeWidgetItem* node, Item* item)
{
    if (!node || !item)
        return nullptr;
    if (ItemViews::ItemOfNode(node) == item)
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QTreeWidgetItem* found = FindTreeNode(node->child(i), item))
            return found;
    }
    return nullptr;
}

namespace ItemViews {

QIcon FolderIcon()
{
    // The icon is made once, on the first call, and the same icon is returned afterwards.
    static const QIcon icon = QFileIconProvider().icon(QFileIconProvider::Folder);
    return icon;
}

SCheckBoxHeaderView* SetUpTable(QTableWidget* table)
{
    // The header is created with the table as its parent.
    auto* header = new SCheckBoxHeaderView(NameColumn, Qt::Horizontal, table);
    table->setHorizontalHeader(header);
    table->setColumnCount(ColumnCount);
    table->setHorizontalHeaderLabels({QStringLiteral("File Name"), QStringLiteral(" Size"),
                                      QStringLiteral("Type"), QStringLiteral("Time")});
    header->setVisible(true);
    table->verticalHeader()->setVisible(false);
    // The user sizes the columns; a long name then scrolls sideways.
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The time column takes up what the others leave, so no gap shows at the right.
    header->setStretchLastSection(true);
    // Every column is at least 16 + 24 = 40 pixels wide.
    header->setMinimumSectionSize(kCheckBoxEdge + 24);
    // Four equal columns to begin with, as the pictures were laid out for.
    const int width = (table->width() - 2) / ColumnCount;
    for (int column = 0; column < ColumnCount; ++column)
        table->setColumnWidth(column, width);
    QFont font = header->font();
    font.setWeight(QFont::Normal);
    header->setFont(font);
    header->setHighlightSections(false);
    // The header's check box is drawn as high as the section; the program's
    // font on Windows made the header that high, the fonts here do not.
    header->setMinimumHeight(kHeaderHeight);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setItemDelegate(new NoFocusDelegate(table));
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    // One line per row: a long name is cut at its end, where the eye reads it
    // last, and shown whole as the cell's tip.
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    return header;
}

void SetUpTree(QTreeWidget* tree)
{
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setHeaderHidden(true);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
}

Item* ItemOfNode(const QTreeWidgetItem* node)
{
    // A null node, or a node with no stored pointer, gives a null Item.
    return node ? node->data(0, kItemRole).value<Item*>() : nullptr;
}

Item* ItemOfRow(const QTableWidget* table, int row)
{
    // Only the name column carries the pointer; a row without a name cell gives null.
    const QTableWidgetItem* cell = table->item(row, NameColumn);
    return cell ? cell->data(kItemRole).value<Item*>() : nullptr;
}

void AddTreeItems(Item* item, QTreeWidget* view, QTreeWidgetItem* parent)
{
    if (!item || !parent)
        return;
    for (Item& child : item->children) {
        // Files are skipped, so only folders get nodes.
        if (!child.isDir)
            continue;
        auto* node = new QTreeWidgetItem(QStringList(LastComponent(child.path)));
        // The recursion passes a null view, so below the first level every node goes under its
        // parent node. FillTree passes a null view at the first level as well.
        if (view)
            view->addTopLevelItem(node);
        else
            parent->addChild(node);
        node->setIcon(0, FolderIcon());
        node->setData(0, kItemRole, QVariant::fromValue(&child));
        AddTreeItems(&child, nullptr, node);
    }
}

QTreeWidgetItem* AddTopNode(QTreeWidget* tree, const QString& rootName, Item* root)
{
    // Clearing removes the previous nodes, so the tree always has a single top node.
    tree->clear();
    auto* top = new QTreeWidgetItem(QStringList(rootName));
    top->setData(0, kItemRole, QVariant::fromValue(root));
    tree->addTopLevelItem(top);
    return top;
}

void FillTree(QTreeWidget* tree, const QString& rootName, Item* root)
{
    QTreeWidgetItem* top = AddTopNode(tree, rootName, root);
    AddTreeItems(root, nullptr, top);
    top->setIcon(0, FolderIcon());
    top->setExpanded(true);
}

void FillTable(QTableWidget* table, Item* current, const std::function<bool(const Item&)>& accepts,
               const std::function<void(int first, int last)>& made)
{
    QList<Item*> shown;
    if (current) {
        // Space is reserved for every child, even when the filter drops some of them.
        shown.reserve(current->children.size());
        for (Item& child : current->children) {
            // An empty accepts function lets every child through.
            if (!accepts || accepts(child))
                shown << &child;
        }
    }
    TableFill::Start(table, shown, made);
}

void SelectNode(QTreeWidget* tree, Item* current)
{
    QTreeWidgetItem* top = tree->topLevelItem(0);
    if (!top)
        return;
    // When current is not below the top node, the tree and its selection stay as they are.
    QTreeWidgetItem* node = FindTreeNode(top, current);
    if (!node)
        return;
    // Every folder above stays open, so the current one is seen.
    for (QTreeWidgetItem* above = node->parent(); above; above = above->parent())
        above->setExpanded(true);
    tree->clearSelection();
    node->setSelected(true);
    node->setExpanded(true);
}

bool ToggleRowOnClick(QTableWidget* table, QTableWidgetItem* cell, int x)
{
    if (!cell || cell->tableWidget() != table)
        return false;
    const int row = cell->row();
    if (row < 0 || row >= table->rowCount())
        return false;
    // An x of 16 or less lies in the check box's strip. The check box toggles itself there, so
    // toggling here as well would undo the click.
    if (x <= kCheckBoxEdge)
        return false;
    QTableWidgetItem* nameCell = table->item(row, NameColumn);
    if (!nameCell)
        return false;
    switch (nameCell->checkState()) {
    case Qt::Checked:
        nameCell->setCheckState(Qt::Unchecked);
        return true;
    case Qt::Unchecked:
        nameCell->setCheckState(Qt::Checked);
        return true;
    case Qt::PartiallyChecked:
        break;
    }
    return false;
}

void SetAllChecked(QTableWidget* table, bool checked)
{
    // Every row: the rows of a fill still running are made first.
    TableFill::Complete(table);
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* cell = table->item(row, NameColumn);
        // A row with no name cell gets an empty one, so that it can carry the check.
        if (!cell) {
            cell = new QTableWidgetItem;
            table->setItem(row, NameColumn, cell);
        }
        cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

QList<int> CheckedRows(const QTableWidget* table)
{
    QList<int> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* cell = table->item(row, NameColumn);
        if (cell && cell->checkState() == Qt::Checked)
            rows << row;
    }
    return rows;
}

void ClearViews(QTreeWidget* tree, QTableWidget* table)
{
    // Any running fill is cancelled before the rows are removed.
    TableFill::Cancel(table);
    tree->clear();
    table->setRowCount(0);
}

} // namespace ItemViews
