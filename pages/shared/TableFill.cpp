/*
 * Fills a QTableWidget with one row per Item in timed slices, driven by a zero-interval QTimer so
 * the event loop runs between slices. A fill is a child QObject of the table and is found again by
 * its object name, so each static call needs only the table. Start ends any earlier fill, sizes
 * the table and makes the first slice at once. Step makes rows and reports them through RowsMade.
 * Once all rows are made, Finish restores the table's enabled state and removes the fill.
 */
#include "pages/shared/TableFill.h"

#include "pages/shared/ItemViews.h"
#include "runtime/files/TextFormat.h"
#include "runtime/items/Item.h"
#include "runtime/items/ItemPaths.h"
#include "widgets/FileIcons.h"

#include <QElapsedTimer>
#include <QTableWidget>

namespace {

// Rows made at once whatever the time: a folder of this size fills in a few
// milliseconds, and a page (or a test) may read every row right away.
constexpr int kRowsAtOnce = 2000;
// Past kRowsAtOnce rows, a slice ends once about 8 ms have passed; the time is checked every 64
// rows.
constexpr qint64 kSliceNs = 8 * 1000 * 1000;
// This is the object name that Of looks for. Finish clears it so that a finished fill is not found
// again.
const char* const kName = "orvane-table-fill";

} // namespace

void TableFill::MakeRow(QTableWidget* table, int row, Item* item)
{
    const QString name = LastComponent(item->path);
    auto* nameCell =
        new QTableWidgetItem(item->isDir ? ItemViews::FolderIcon() : Util::FileIcon(name), name);
    nameCell->setCheckState(Qt::Unchecked);
    nameCell->setToolTip(name);
    nameCell->setData(ItemViews::kItemRole, QVariant::fromValue(item));
    table->setItem(row, ItemViews::NameColumn, nameCell);
    // A link has no content of its own to size.
    const bool link = !item->isDir && item->tag == ItemTag::Link;
    // Folders and links get an empty size cell. A file's size is stored as text and converted to a
    // number for SizeText.
    const QString size = item->isDir || link
                             ? QString()
                             : Util::SizeText(static_cast<qint64>(item->size.toULongLong()));
    table->setItem(row, ItemViews::SizeColumn, new QTableWidgetItem(size));
    table->setItem(row, ItemViews::TypeColumn,
                   new QTableWidgetItem(item->isDir ? QStringLiteral("Folder")
                                        : link      ? QStringLiteral("Link")
                                                    : Util::FileType(name)));
    table->setItem(row, ItemViews::TimeColumn, new QTableWidgetItem(item->time));
}

// The fill is a child of the table and so is deleted with it. m_wasEnabled records the state that
// Cancel and Finish restore.
TableFill::TableFill(QTableWidget* table, const QList<Item*>& items, int next, const RowsMade& made)
    : QObject(table), m_table(table), m_items(items), m_next(next), m_made(made),
      m_wasEnabled(table->isEnabled())
{
    setObjectName(QLatin1String(kName));
    m_timer.setInterval(0);
    // With an interval of 0, the next slice runs as soon as the event loop has handled its pending
    // events.
    connect(&m_timer, &QTimer::timeout, this, [this]() { Step(false); });
}

TableFill* TableFill::Of(const QTableWidget* table)
{
    return table ? table->findChild<TableFill*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void TableFill::Start(QTableWidget* table, const QList<Item*>& items, const RowsMade& made)
{
    Cancel(table);
    table->setRowCount(0);
    if (items.isEmpty())
        return;
    auto* fill = new TableFill(table, items, 0, made);
    // Every row exists from the start, empty until it is made, so a page can count the rows at
    // once.
    table->setRowCount(static_cast<int>(items.size()));
    fill->Step(false);
    // A list of at most kRowsAtOnce items is always finished by this first Step, because Step
    // never breaks before row 2000. No timer and no disabled table are then needed, and since the
    // timer never ran, Finish did not run either.
    if (fill->m_next >= fill->m_items.size()) {
        delete fill;
        return;
    }
    table->setEnabled(false);
    fill->m_timer.start();
}

void TableFill::Cancel(QTableWidget* table)
{
    // The table gets back the enabled state it had before the fill. Rows not yet made stay empty.
    if (TableFill* fill = Of(table)) {
        table->setEnabled(fill->m_wasEnabled);
        delete fill;
    }
}

void TableFill::Complete(QTableWidget* table)
{
    // Step(true) makes every remaining row; because the timer of a running fill is active, it then
    // finishes the fill.
    if (TableFill* fill = Of(table))
        fill->Step(true);
}

bool TableFill::IsFilling(const QTableWidget* table)
{
    return Of(table) != nullptr;
}

void TableFill::Step(bool limitless)
{
    QElapsedTimer slice;
    slice.start();
    const int first = m_next;
    // Filling with updates off keeps the cells from being laid out one by one.
    const bool updates = m_table->updatesEnabled();
    m_table->setUpdatesEnabled(false);
    while (m_next < m_items.size()) {
        MakeRow(m_table, m_next, m_items.at(m_next));
        ++m_next;
        // Example: with 5000 items the first Step makes at least rows 0 to 1999. After that it
        // stops at the first multiple of 64 reached once 8 ms have passed.
        if (!limitless && m_next >= kRowsAtOnce && m_next % 64 == 0 &&
            slice.nsecsElapsed() >= kSliceNs)
            break;
    }
    m_table->setUpdatesEnabled(updates);
    // The callback gets only this slice's rows, for example (0, 2047) and then (2048, ...).
    if (m_made && m_next > first)
        m_made(first, m_next - 1);
    // Only a timer-driven fill finishes here. A fill that completes inside Start is deleted by
    // Start instead.
    if (m_next >= m_items.size() && m_timer.isActive())
        Finish();
}

void TableFill::Finish()
{
    m_timer.stop();
    m_table->setEnabled(m_wasEnabled);
    // deleteLater is used rather than delete because Step runs from this object's own timer
    // signal.
    deleteLater();
    // Found no more: a new fill may start before the deferred delete.
    setObjectName(QString());
}
