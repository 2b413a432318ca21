#include "runtime/items/ItemDisposal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <deque>

namespace {

// Time a slice may take; the window's thread stays free for its events.
constexpr qint64 kSliceNs = 4 * 1000 * 1000;

struct Waiting
{
    std::deque<ItemChildren::Storage> lists;
    QPointer<QTimer> timer;
};

Waiting& TheWaiting()
{
    static Waiting waiting;
    return waiting;
}

// Frees one entry: its children join the waiting lists first, so that a
// folder of fifty thousand files is freed in slices too.
void FreeFront(std::deque<ItemChildren::Storage>& lists)
{
    ItemChildren::Storage& list = lists.front();
    ItemChildren::Storage one;
    one.splice(one.begin(), list, list.begin());
    if (list.empty())
        lists.pop_front();
    if (!one.front().children.isEmpty())
        lists.push_back(one.front().children.TakeAll());
}

void FreeSlice()
{
    Waiting& waiting = TheWaiting();
    QElapsedTimer clock;
    clock.start();
    int freed = 0;
    while (!waiting.lists.empty()) {
        FreeFront(waiting.lists);
        if (++freed % 64 == 0 && clock.nsecsElapsed() > kSliceNs)
            break;
    }
    if (waiting.lists.empty() && waiting.timer)
        waiting.timer->stop();
}

} // namespace

namespace ItemDisposal {

void Dispose(ItemChildren&& children)
{
    if (children.isEmpty())
        return;
    ItemChildren::Storage list = children.TakeAll();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return; // freed here, on leaving
    Waiting& waiting = TheWaiting();
    waiting.lists.push_back(std::move(list));
    if (!waiting.timer) {
        waiting.timer = new QTimer(app);
        waiting.timer->setInterval(0);
        QObject::connect(waiting.timer, &QTimer::timeout, waiting.timer, &FreeSlice);
    }
    if (!waiting.timer->isActive())
        waiting.timer->start();
}

int Pending()
{
    int count = 0;
    for (const ItemChildren::Storage& list : TheWaiting().lists)
        count += static_cast<int>(list.size());
    return count;
}

void Flush()
{
    Waiting& waiting = TheWaiting();
    while (!waiting.lists.empty())
        FreeFront(waiting.lists);
    if (waiting.timer)
        waiting.timer->stop();
}

} // namespace ItemDisposal
