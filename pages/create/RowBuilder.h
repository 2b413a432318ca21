#pragma once

#include "runtime/items/Item.h"

#include <deque>

class QTreeWidgetItem;

// Makes the rows of an Item and its whole subtree a slice at a time, so that
// a folder of tens of thousands of entries reaches the view while the window
// keeps running. The Items must stay where they are until the rows are made.
class RowBuilder final
{
public:
    explicit RowBuilder(const Item& item);
    ~RowBuilder();
    RowBuilder(const RowBuilder&) = delete;
    RowBuilder& operator=(const RowBuilder&) = delete;

    // Makes rows for about budgetNs nanoseconds; true once every row is made.
    bool Step(qint64 budgetNs);
    // The row of the Item with its subtree, handed over to the caller; null
    // before Step() has returned true.
    QTreeWidgetItem* Take();

private:
    struct Pending
    {
        const Item* item;
        QTreeWidgetItem* parent; // null for the top Item
    };

    // Breadth first: the children of one folder are made one after the other,
    // so each folder gets them in the collection's order.
    std::deque<Pending> m_pending;
    QTreeWidgetItem* m_top = nullptr;
};
