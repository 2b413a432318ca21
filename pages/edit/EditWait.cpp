/*
 * Waits for the page's unpacking and then for the copier's queue, pumping the event loop in 20 ms
 * steps so the GUI keeps running. The unpacking is watched only through the Unpacking callbacks.
 * The copier is watched through a barrier file queued as a Delete task: once it is gone, every
 * task queued before it has run. Stop() and the destructor quit the nested loop of the current
 * step, and QPointer checks notice when the object was deleted during a step. Begin() clears an
 * earlier Stop() before the next wait.
 */
#include "pages/edit/EditWait.h"

#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/Log.h"
#include "runtime/files/StagingArea.h"
#include "widgets/CProgressDialog.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

constexpr int kPollMs = 20;
constexpr int kCountMs = 100;

// Kilobytes as the progress dialog counts them.
int KiB(qint64 bytes)
{
    // Negative counts become 0 and huge ones int's maximum; 5 GiB gives 5242880 KiB, which still
    // fits.
    return int(std::clamp<qint64>(bytes / 1024, 0, std::numeric_limits<int>::max()));
}

} // namespace

EditWait::EditWait(CProgressDialog& progress, CFileCopy& copier, StagingArea& staging,
                   Unpacking unpacking)
    : m_progress(progress), m_copier(copier), m_staging(staging), m_unpacking(std::move(unpacking))
{
}

EditWait::~EditWait()
{
    // Quitting the loop lets Pump() return; its QPointer is then null, so ForStaging returns Gone.
    if (m_loop)
        m_loop->quit();
}

void EditWait::Begin()
{
    m_stopped = false;
}

void EditWait::Stop()
{
    m_stopped = true;
    if (m_loop)
        m_loop->quit();
}

EditWait::Result EditWait::ForStaging(const QString& logLabel)
{
    // Pump() can run the destructor, so only this guard tells whether members may still be
    // touched.
    QPointer<EditWait> self(this);
    QString barrier;
    qint64 total = 0;
    QElapsedTimer counted;
    counted.start();
    for (;;) {
        if (m_stopped)
            return Stopped;
        if (m_unpacking.running()) {
            m_progress.SetText(QStringLiteral("Extracting iso..."));
            m_progress.SetValue(m_unpacking.percent());
        } else {
            // An empty barrier means the unpacking has just been seen ending. The held changes are
            // released first, so they are queued ahead of the barrier.
            if (barrier.isEmpty()) {
                m_unpacking.release();
                m_progress.SetText(QStringLiteral("Copy files and directories..."));
                // Gone once every task queued before it has run.
                barrier = m_staging.NewBarrier();
                if (barrier.isEmpty()) {
                    Util::WriteLog(logLabel + QStringLiteral(": no room beside ") +
                                   m_staging.Path());
                    return Incomplete;
                }
                m_copier.AddTask(barrier, QString(), CopyTask::Delete);
                total = m_copier.RemainingBytes();
                if (total > 0) {
                    // max(1, …) keeps the range from being empty: 500 bytes give KiB 0, so the
                    // range becomes 0..1.
                    m_progress.SetRange(0, std::max(1, KiB(total)));
                    m_progress.SetValue(0);
                }
            }
            // The copier deleting the marker means everything queued before it is done.
            if (!QFileInfo::exists(barrier))
                break;
            // Bytes are counted by walking the queued trees: not on every step.
            if (total > 0 && counted.elapsed() >= kCountMs) {
                m_progress.SetValue(KiB(total - m_copier.RemainingBytes()));
                counted.restart();
            }
        }
        if (!Pump()) {
            if (!self)
                return Gone;
            // The copier's queue may be cleared before it comes to the marker.
            if (!barrier.isEmpty())
                QFile::remove(barrier);
            return Stopped;
        }
    }
    // The copier's failures are not reset here, so one failed task makes every later wait
    // Incomplete too.
    const bool failed = m_unpacking.failed() || m_copier.HasFailures();
    // Kept: a failed change is missing from every later export and save; only
    // loading another image forgets it.
    for (const QString& failure : m_copier.Failures())
        Util::WriteLog(logLabel + QStringLiteral(": task failed: ") + failure);
    return failed ? Incomplete : Staged;
}

bool EditWait::Pump()
{
    QPointer<EditWait> self(this);
    QEventLoop loop;
    m_loop = &loop;
    // The timer belongs to the loop, so it cannot fire into a later step.
    QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
    loop.exec();
    // When this object was deleted during exec, m_loop and m_stopped no longer exist and must not
    // be read.
    if (!self)
        return false;
    m_loop = nullptr;
    return !m_stopped;
}
