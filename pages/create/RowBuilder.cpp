/*
 * Builds row trees breadth first from a queue of Items paired with their parent rows. Each Step
 * makes rows until the queue empties or its time budget passes; Take hands the finished top row
 * over, and the destructor deletes a tree nobody took.
 */
#include "pages/create/RowBuilder.h"

#include "pages/create/CollectionView.h"

#include <QElapsedTimer>
#include <QTreeWidgetItem>

namespace {

// The clock is read once per this many rows: a row takes microseconds.
constexpr int kRowsBetweenChecks = 64;

} // namespace

RowBuilder::RowBuilder(const Item& item)
{
    m_pending.push_back({&item, nullptr});
}

RowBuilder::~RowBuilder()
{
    delete m_top; // rows never handed over, with their children
}

bool RowBuilder::Step(qint64 budgetNs)
{
    QElapsedTimer clock;
    clock.start();
    int made = 0;
    while (!m_pending.empty()) {
        const Pending next = m_pending.front();
        m_pending.pop_front();
        QTreeWidgetItem* row = CollectionView::MakeRow(*next.item);
        if (next.parent)
            next.parent->addChild(row);
        else
            m_top = row;
        for (const Item& child : next.item->children)
            m_pending.push_back({&child, row});
        // Since the clock is read only at 64, 128 and so on, a step makes at least 64 rows (or all
        // that remain), even with a budget of zero.
        if (++made % kRowsBetweenChecks == 0 && clock.nsecsElapsed() >= budgetNs)
            break;
    }
    return m_pending.empty();
}

QTreeWidgetItem* RowBuilder::Take()
{
    if (!m_pending.empty())
        return nullptr;
    QTreeWidgetItem* top = m_top;
    m_top = nullptr;
    return top;
}
