#pragma once

#include <QEventLoop>
#include <QThread>

#include <functional>

// Runs a blocking step (formatting, a boot sector, a listing) on a thread of
// its own and waits for it while the window keeps painting. User input is
// held back meanwhile: the step cannot be cancelled.
template <typename Result> Result CallAside(const std::function<Result()>& work)
{
    Result result{};
    QEventLoop loop;
    QThread* thread = QThread::create([&result, &work] { result = work(); });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    delete thread;
    return result;
}
