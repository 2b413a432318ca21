#include "runtime/edit/StagingWait.h"

#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/StagingArea.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

constexpr int kPollMs = 20;
constexpr int kCountMs = 100;

// Kilobytes as the progress dialog counts them.
qint64 KiB(qint64 bytes)
{
    return std::clamp<qint64>(bytes / 1024, 0, std::numeric_limits<int>::max());
}

} // namespace

StagingWait::StagingWait(CFileCopy& copier, StagingArea& staging, Unpacking unpacking,
                         QObject* parent)
    : QObject(parent), m_copier(copier), m_staging(staging), m_unpacking(std::move(unpacking))
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &StagingWait::Poll);
}

StagingWait::~StagingWait()
{
    Stop();
}

void StagingWait::Start(const QString& logLabel)
{
    Stop();
    m_label = logLabel;
    m_total = 0;
    m_counted.start();
    m_poll.start();
    Poll();
}

void StagingWait::Stop()
{
    m_poll.stop();
    // The copier's queue may be cleared before it comes to the marker.
    if (!m_barrier.isEmpty())
        QFile::remove(m_barrier);
    m_barrier.clear();
}

QStringList StagingWait::TakeLogLines()
{
    QStringList lines;
    lines.swap(m_log);
    return lines;
}

void StagingWait::Poll()
{
    if (!m_poll.isActive())
        return;
    if (m_unpacking.running()) {
        emit stepChanged(QStringLiteral("Extracting iso..."));
        emit progressChanged(m_unpacking.percent(), 100);
        return;
    }
    if (m_barrier.isEmpty()) {
        m_unpacking.release();
        emit stepChanged(QStringLiteral("Copy files and directories..."));
        // Gone once every task queued before it has run.
        m_barrier = m_staging.NewBarrier();
        if (m_barrier.isEmpty()) {
            m_log << m_label + QStringLiteral(": no room beside ") + m_staging.Path();
            End(Incomplete);
            return;
        }
        m_copier.AddTask(m_barrier, QString(), CopyTask::Delete);
        m_total = m_copier.RemainingBytes();
        if (m_total > 0)
            emit progressChanged(0, std::max<qint64>(1, KiB(m_total)));
        m_counted.restart();
    }
    if (!QFileInfo::exists(m_barrier)) {
        m_barrier.clear();
        const bool failed = m_unpacking.failed() || m_copier.HasFailures();
        // Kept: a failed change is missing from every later export and save;
        // only loading another image forgets it.
        for (const QString& failure : m_copier.Failures())
            m_log << m_label + QStringLiteral(": task failed: ") + failure;
        End(failed ? Incomplete : Staged);
        return;
    }
    // Bytes are counted by walking the queued trees: not on every step.
    if (m_total > 0 && m_counted.elapsed() >= kCountMs) {
        emit progressChanged(KiB(m_total - m_copier.RemainingBytes()),
                             std::max<qint64>(1, KiB(m_total)));
        m_counted.restart();
    }
}

void StagingWait::End(Result result)
{
    m_poll.stop();
    emit ended(result);
}
