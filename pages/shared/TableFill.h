#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class Item;
class QTableWidget;

// The rows of a folder made in slices: a folder of tens of thousands of
// entries would otherwise keep the window from answering while its cells
// (four objects per row) are made. A small folder fills at once. While the
// rest is made the table takes no input, so nothing is ticked or clicked on a
// half-made list; the fill's Item pointers stay valid because every change to
// the tree refills the table (which ends the fill before).
class TableFill final : public QObject
{
public:
    // Called after rows [first, last] were made (ticks kept by a page go on).
    using RowsMade = std::function<void(int first, int last)>;

    // Gives the table one row per item, making what a slice allows at once
    // and the rest with the event loop running. A fill running before ends.
    static void Start(QTableWidget* table, const QList<Item*>& items, const RowsMade& made = {});
    // Ends a running fill; the rows not made stay empty.
    static void Cancel(QTableWidget* table);
    // Makes the rest of a running fill at once (a program's own "tick all").
    static void Complete(QTableWidget* table);
    static bool IsFilling(const QTableWidget* table);

    // One row's cells: name (with its check box, icon, tip and item), size,
    // type and time.
    static void MakeRow(QTableWidget* table, int row, Item* item);

private:
    TableFill(QTableWidget* table, const QList<Item*>& items, int next, const RowsMade& made);
    static TableFill* Of(const QTableWidget* table);
    // Makes rows until the slice's time is used up (all when limitless).
    void Step(bool limitless);
    void Finish();

    QTableWidget* m_table;
    QList<Item*> m_items;
    int m_next;
    RowsMade m_made;
    bool m_wasEnabled;
    QTimer m_timer;
};
