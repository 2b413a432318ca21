// The file tables of the extract and edit pages: four equal columns the user
// can size, names cut at their end, times to the second.
#include "pages/shared/ItemViews.h"
#include "pages/shared/TableFill.h"
#include "runtime/items/Item.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <iterator>

class TestItemTables : public QObject
{
    Q_OBJECT

private slots:
    void tableColumnsAreTheUsers()
    {
        QTableWidget table;
        table.setFixedSize(431, 350);
        ItemViews::SetUpTable(&table);
        QHeaderView* header = table.horizontalHeader();
        for (int column = 0; column < ItemViews::ColumnCount; ++column)
            QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
        QCOMPARE(table.textElideMode(), Qt::ElideRight);
        // The last one stretches to the table's edge.
        for (int column = 0; column < ItemViews::ColumnCount; ++column)
            QVERIFY(qAbs(table.columnWidth(column) - (431 - 2) / 4) <= 2);

        Item folder;
        Item child;
        child.path = QStringLiteral("a name much too long for the column it is shown in.bin");
        child.size = QStringLiteral("2048");
        child.time = QStringLiteral("2026-12-12 21:59:07");
        folder.children.Append(child);
        ItemViews::FillTable(&table, &folder);
        QCOMPARE(table.item(0, ItemViews::NameColumn)->toolTip(), child.path);
        QCOMPARE(table.item(0, ItemViews::TimeColumn)->text(),
                 QStringLiteral("2026-12-12 21:59:07"));
    }

    // A big folder's rows are made in slices with the event loop running; the
    // table takes no input meanwhile; a new fill, a clear or "tick all" end it.
    void bigFolderFillsInSlices()
    {
        Item folder;
        for (int i = 0; i < 60000; ++i) {
            Item child;
            child.isDir = false;
            child.path = QStringLiteral("f%1.txt").arg(i);
            folder.children.Append(child);
        }
        QTableWidget table;
        ItemViews::SetUpTable(&table);
        QList<QPair<int, int>> slices;
        const auto record = [&slices](int first, int last) { slices.append({first, last}); };

        ItemViews::FillTable(&table, &folder, {}, record);
        QCOMPARE(table.rowCount(), 60000);
        QVERIFY(TableFill::IsFilling(&table));
        QVERIFY(!table.isEnabled());
        QVERIFY(table.item(0, ItemViews::NameColumn));
        QVERIFY(!table.item(59999, ItemViews::NameColumn));
        QTRY_VERIFY_WITH_TIMEOUT(!TableFill::IsFilling(&table), 60000);
        QVERIFY(table.isEnabled());
        QVERIFY(slices.size() > 1);
        QCOMPARE(slices.constFirst().first, 0);
        for (qsizetype i = 1; i < slices.size(); ++i)
            QCOMPARE(slices.at(i).first, slices.at(i - 1).second + 1);
        QCOMPARE(slices.constLast().second, 59999);
        QCOMPARE(ItemViews::ItemOfRow(&table, 59999), &*std::prev(folder.children.end()));

        // A refill while one runs: only the new rows, and the table takes input again.
        ItemViews::FillTable(&table, &folder);
        ItemViews::FillTable(&table, &folder,
                             [](const Item& item) { return item.path.endsWith("77.txt"); });
        QVERIFY(!TableFill::IsFilling(&table));
        QCOMPARE(table.rowCount(), 600);
        QVERIFY(table.isEnabled());

        ItemViews::FillTable(&table, &folder);
        ItemViews::SetAllChecked(&table, true);
        QVERIFY(!TableFill::IsFilling(&table));
        QCOMPARE(ItemViews::CheckedRows(&table).size(), 60000);
        QCOMPARE(ItemViews::ItemOfRow(&table, 59999), &*std::prev(folder.children.end()));
        QVERIFY(table.isEnabled());

        ItemViews::FillTable(&table, &folder);
        QTreeWidget tree;
        ItemViews::ClearViews(&tree, &table);
        QVERIFY(!TableFill::IsFilling(&table));
        QCOMPARE(table.rowCount(), 0);
        QVERIFY(table.isEnabled());
    }
};

QTEST_MAIN(TestItemTables)
#include "tst_itemtables.moc"
