#pragma once

#include "runtime/items/Item.h"

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// The create page's tree view "list": one row per collection Item, five
// columns. Each row keeps its Item's virtual path, so that a row finds its
// Item again whatever its name looks like (blanks at either end included).
namespace CollectionView {

enum Column
{
    NameColumn,
    PathColumn,
    SizeColumn,
    TypeColumn,
    TimeColumn,
    ColumnCount
};

// The size gauge's full scale: 5 GiB, as the "Max Size: 5.00 GB" label says.
constexpr qint64 kGaugeBytes = 5368709120LL;

// Columns, widths from the view's fixed width, header font, selection, no
// editing, the focus-free delegate, the custom menu policy and the style sheet.
void SetUp(QTreeWidget* view);

// A row for item alone (not yet placed in the view), without rows for its children.
QTreeWidgetItem* MakeRow(const Item& item);

// The virtual path of the Item a row stands for.
QString VirtualPath(const QTreeWidgetItem* row);
bool IsFolderRow(const QTreeWidgetItem* row);

// The gauge value for a total: min(100, bytes * 100 / kGaugeBytes), truncated.
int GaugeValue(qint64 bytes);

// "Total Size: 1.50 KB".
QString TotalSizeText(qint64 bytes);

} // namespace CollectionView
