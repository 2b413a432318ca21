#pragma once

#include <QEventLoop>
#include <QThread>

#include <functional>

// Runs a blocking step (formatting, a boot sector, a listing) on a thread of
// its own and waits for it while the window keeps painting and the progress
// dialog's Stop button keeps working; the dialog is application-modal, so
// nothing else of the window takes input meanwhile.
template <typename Result> Result CallAside(const std::function<Result()>& work)
{
    Result result{};
    QEventLoop loop;
    QThread* thread = QThread::create([&result, &work] { result = work(); });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
    return result;
}
