/*
 * Unpacks the whole loaded image with xorriso into the staging folder so an export can copy from
 * it. Start queues a delete of the old staging tree and then of a barrier path on the shared
 * copier, and polls every 20 ms until the barrier is gone; only then does StartTool run xorriso
 * into the emptied folder. A run counter, m_run, ties each runner's callbacks to the start that
 * made them, so output and ends from abandoned or restarted runs are ignored. When the tool ends,
 * OnToolFinished tidies the tree, gathers notes for the user, and Finish records the result and
 * emits sigfinished.
 */
#include "pages/edit/EditUnpack.h"

#include "runtime/edit/EditImageTree.h"
#include "pages/edit/EditSave.h"
#include "runtime/edit/UnpackedTree.h"
#include "pages/shared/CallAside.h"
#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/Log.h"
#include "runtime/files/StagingArea.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/RunBounds.h"
#include "runtime/tools/ToolPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr int kClearPollMs = 20;
constexpr int kProblemsKept = 20;

} // namespace

const QString EditUnpack::kBootEntry = QStringLiteral("[BOOT]");

EditUnpack::EditUnpack(CFileCopy& copier, StagingArea& staging, QObject* parent)
    : QObject(parent), m_copier(copier), m_staging(staging), m_clearTimer(new QTimer(this))
{
    m_clearTimer->setInterval(kClearPollMs);
    connect(m_clearTimer, &QTimer::timeout, this, &EditUnpack::OnClearStep);
}

EditUnpack::~EditUnpack()
{
    // The runner is only asked to end, with no wait; the callbacks connected with this object as
    // context go away with it.
    if (m_runner)
        m_runner->terminate();
}

QStringList EditUnpack::Arguments(const QString& readPath, const QString& stagingRoot)
{
    // -abort_on NEVER lets extraction go on past errors, while -return_with SORRY 32 still turns
    // any SORRY into exit code 32. -osirrox on allows copying from the image to disk, and -extract
    // / copies the whole tree into stagingRoot.
    return {QStringLiteral("-no_rc"),
            QStringLiteral("-abort_on"),
            QStringLiteral("NEVER"),
            QStringLiteral("-return_with"),
            QStringLiteral("SORRY"),
            QStringLiteral("32"),
            QStringLiteral("-indev"),
            QStringLiteral("stdio:") + readPath,
            QStringLiteral("-osirrox"),
            QStringLiteral("on"),
            QStringLiteral("-extract"),
            QStringLiteral("/"),
            stagingRoot};
}

int EditUnpack::PercentOf(const QString& line, qint64 entries)
{
    static const QRegularExpression restored(
        QStringLiteral("^xorriso : UPDATE :\\s*([0-9]+) files restored"));
    // For example, "xorriso : UPDATE : 150 files restored" with 600 entries gives 25. Counts
    // beyond entries clamp to 100, and -1 means the line holds no count or entries is 0 or less.
    const QRegularExpressionMatch match = restored.match(line.trimmed());
    if (!match.hasMatch() || entries <= 0)
        return -1;
    return int(std::clamp<qint64>(match.captured(1).toLongLong() * 100 / entries, 0, 100));
}

void EditUnpack::Start(const QString& readPath, int descriptor, const NodeBound& nodes,
                       qint64 entries, bool unsafeNames)
{
    m_readPath = readPath;
    m_descriptor = descriptor;
    m_nodes = nodes;
    m_entries = entries;
    m_unsafeNames = unsafeNames;
    m_succeeded = false;
    m_percent = 0;
    m_failure.clear();
    m_notes.clear();
    m_problems.clear();
    // The old runner is retired and m_run is raised, so its late output and its end are ignored.
    if (m_runner) {
        m_runner->terminate();
        m_retired.Add(std::move(m_runner));
    }
    ++m_run;
    // The image before and its changes are void. The copier removes its tree
    // after the task it executes; the barrier behind tells when that is done.
    m_copier.ClearTasks();
    m_copier.AddTask(m_staging.Path(), QString(), CopyTask::Delete);
    m_barrier = m_staging.NewBarrier();
    // An empty barrier path means no barrier could be made, which is reported as lack of room
    // beside the staging folder.
    if (m_barrier.isEmpty()) {
        Finish(false, QStringLiteral("The image cannot be edited: there is no room for the "
                                     "program's files in %1.")
                          .arg(QFileInfo(m_staging.Path()).path()));
        return;
    }
    m_copier.AddTask(m_barrier, QString(), CopyTask::Delete);
    m_clearing = true;
    m_clearTimer->start();
    // One step at once starts the tool without waiting a tick when the barrier is already gone.
    OnClearStep();
}

void EditUnpack::Abandon()
{
    // Raising m_run voids pending callbacks and any tidy still under way; unlike Start, nothing is
    // queued for deletion here.
    ++m_run;
    m_clearTimer->stop();
    m_clearing = false;
    if (m_runner) {
        m_runner->terminate();
        m_retired.Add(std::move(m_runner));
    }
}

void EditUnpack::OnClearStep()
{
    // Entries are still being removed for the image before.
    if (!m_clearing || m_finishing || QFileInfo::exists(m_barrier))
        return;
    m_clearTimer->stop();
    m_clearing = false;
    // What failed so far belonged to the image before.
    m_copier.ResetFailures();
    StartTool();
}

void EditUnpack::StartTool()
{
    const QDir staging(m_staging.Path());
    // The folder must exist and be wholly empty, hidden entries included; a leftover entry means
    // the earlier delete did not complete.
    if (!QDir().mkpath(staging.path()) ||
        !staging.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        Finish(false, QStringLiteral("The image cannot be edited: the staging folder %1 could "
                                     "not be emptied.")
                          .arg(staging.path()));
        return;
    }
    m_overBound = false;
    m_runner = std::make_unique<CRunCommandThread>();
    // Each callback captures the run it belongs to; a later Start or Abandon changes m_run and
    // silences it.
    const int run = m_run;
    connect(m_runner.get(), &CRunCommandThread::standoutputlines, this,
            [this, run](const QStringList& lines) {
                for (const QString& line : lines) {
                    if (run != m_run || !m_runner)
                        return;
                    // On an overrun the runner is retired first, so OnToolFinished, finding no
                    // runner, learns the end from m_overBound.
                    if (!m_nodes.Within(line.trimmed())) {
                        // The tree xorriso reads is not the image's: it loops.
                        m_overBound = true;
                        m_runner->terminate();
                        m_retired.Add(std::move(m_runner));
                        OnToolFinished();
                        return;
                    }
                    const int percent = PercentOf(line, m_entries);
                    if (percent >= 0)
                        m_percent = percent;
                    // Each line is checked on its own for a tool reason; at most 20 are kept.
                    const QString reason = EditSave::ToolReason({line});
                    if (!reason.isEmpty() && m_problems.size() < kProblemsKept)
                        m_problems << reason;
                }
            });
    connect(m_runner.get(), &CRunCommandThread::sigfinished, this, [this, run]() {
        if (run == m_run)
            OnToolFinished();
    });
    m_runner->SetCommand(ToolPaths::Resolve(ToolPaths::Xorriso),
                         Arguments(m_readPath, m_staging.Path()));
    m_runner->SetBounds(RunBounds::Image());
    m_runner->SetInheritedDescriptor(m_descriptor);
    m_runner->Start(QThread::InheritPriority);
}

void EditUnpack::OnToolFinished()
{
    RunOutcome end;
    if (m_overBound) {
        end.kind = RunOutcome::Bounded;
        end.bound = RunOutcome::Progress;
    } else if (m_runner) {
        end = m_runner->Outcome();
        m_retired.Add(std::move(m_runner));
    } else {
        // No overrun and no runner means this end was already handled.
        return;
    }
    // Entries no file can be named as are left in the image; the rest is kept.
    const bool partly = end.kind == RunOutcome::Exited && end.exitCode == 32 && m_unsafeNames;
    if (end.Succeeded() || partly) {
        const QString root = m_staging.Path();
        const int run = m_run;
        QPointer<EditUnpack> self(this);
        m_finishing = true;
        // CallAside may let this object be destroyed or abandoned before it returns, which the
        // QPointer and the run check below handle.
        const QStringList removed =
            CallAside<QStringList>([root]() { return UnpackedTree::Tidy(root); });
        if (!self)
            return;
        m_finishing = false;
        // Abandoned meanwhile: the page has closed and its folder is removed.
        if (run != m_run) {
            // When nothing newer has started, the unpacked tree is queued for deletion.
            if (!m_clearing && !m_runner)
                m_copier.AddTask(root, QString(), CopyTask::Delete);
            return;
        }
        if (partly)
            m_notes << QStringLiteral("Some entries of the image could not be unpacked for an "
                                      "export: %1")
                           .arg(m_problems.value(0));
        if (!removed.isEmpty()) {
            QStringList shown;
            for (const QString& path : removed)
                shown << EditImageTree::Shown(path);
            m_notes << QStringLiteral("These entries are pipes, sockets or devices and cannot "
                                      "be exported: %1")
                           .arg(shown.join(QStringLiteral(", ")));
        }
        Finish(true, QString());
        return;
    }
    QString failure;
    if (end.kind == RunOutcome::FailedToStart)
        failure = QStringLiteral("The image could not be unpacked: xorriso could not be started. "
                                 "Install the xorriso package.");
    else if (end.kind == RunOutcome::Crashed)
        failure = QStringLiteral("The image could not be unpacked: xorriso crashed (signal %1).")
                      .arg(end.exitCode);
    else if (end.kind == RunOutcome::Bounded)
        failure = QStringLiteral("The image could not be unpacked: ") +
                  end.BoundText(QStringLiteral("xorriso"));
    else
        failure = QStringLiteral("The image could not be unpacked completely, so it cannot be "
                                 "exported: it is damaged or the disk is full.");
    // At most five of the up to 20 kept reasons are appended.
    if (!m_problems.isEmpty())
        failure += QLatin1Char('\n') + m_problems.mid(0, 5).join(QLatin1Char('\n'));
    Finish(false, failure);
}

void EditUnpack::Finish(bool succeeded, const QString& failure)
{
    // The result is kept for later reading, failures are logged, and sigfinished is emitted in
    // every case.
    m_succeeded = succeeded;
    m_failure = failure;
    if (!succeeded)
        Util::WriteLog(failure);
    emit sigfinished();
}
