/*
 * Unpacks the loaded image into the staging folder for an export. Run queues the removal of the
 * old staged tree on the copier, then a barrier file behind it. A 20 ms timer runs ClearStep until
 * the barrier is gone, and only then does StartTool run xorriso. Each output line is checked
 * against the node bound, turned into progress and searched for problem reasons. ToolEnded accepts
 * success, or exit code 32 for an image with unsafe names, then tidies the tree on another thread
 * and succeeds with notes.
 */
#include "runtime/edit/EditUnpackJob.h"

#include "runtime/edit/EditImageTree.h"
#include "runtime/edit/UnpackedTree.h"
#include "runtime/edit/XorrisoOutput.h"
#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/StagingArea.h"
#include "runtime/tools/RunBounds.h"
#include "runtime/tools/ToolPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace {

// Polling keeps the event loop free while the copier clears the old tree.
constexpr int kClearPollMs = 20;
// Reasons past the first 20 are dropped; FailureText shows at most five of them.
constexpr int kProblemsKept = 20;

} // namespace

const QString EditUnpackJob::kBootEntry = QStringLiteral("[BOOT]");

EditUnpackJob::EditUnpackJob(CFileCopy& copier, StagingArea& staging, const Image& image,
                             QObject* parent)
    : Job(parent), m_copier(copier), m_staging(staging), m_image(image)
{
    m_clearTimer.setInterval(kClearPollMs);
    connect(&m_clearTimer, &QTimer::timeout, this, &EditUnpackJob::ClearStep);
}

QStringList EditUnpackJob::Arguments(const QString& readPath, const QString& stagingRoot)
{
    // -abort_on NEVER lets xorriso go on past every problem, and -return_with SORRY 32 makes any
    // event of SORRY or worse end it with code 32, which ToolEnded tells apart from other
    // failures. The "stdio:" prefix makes xorriso take readPath as a plain file.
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

int EditUnpackJob::PercentOf(const QString& line, qint64 entries)
{
    static const QRegularExpression restored(
        QStringLiteral("^xorriso : UPDATE :\\s*([0-9]+) files restored"));
    const QRegularExpressionMatch match = restored.match(line.trimmed());
    if (!match.hasMatch() || entries <= 0)
        return -1;
    // Example: "150 files restored" with 600 entries gives 150 * 100 / 600 = 25, and 700 of 600
    // gives 116, clamped to 100. With no entries the result is -1, so nothing is divided by zero.
    return int(std::clamp<qint64>(match.captured(1).toLongLong() * 100 / entries, 0, 100));
}

void EditUnpackJob::Run()
{
    m_percent = 0;
    m_problems.clear();
    SetStep(QStringLiteral("Extracting iso..."));
    SetProgress(0, 100);
    // The image before and its changes are void. The copier removes its tree
    // after the task it executes; the barrier behind tells when that is done.
    m_copier.ClearTasks();
    m_copier.AddTask(m_staging.Path(), QString(), CopyTask::Delete);
    m_barrier = m_staging.NewBarrier();
    if (m_barrier.isEmpty()) {
        Failed(QStringLiteral("The image cannot be edited: there is no room for the program's "
                              "files in %1.")
                   .arg(QFileInfo(m_staging.Path()).path()));
        return;
    }
    // Queued behind the delete, the barrier goes only after the staging tree has.
    m_copier.AddTask(m_barrier, QString(), CopyTask::Delete);
    m_clearTimer.start();
    // Called at once, so a fast clear does not wait a full interval.
    ClearStep();
}

void EditUnpackJob::Halt()
{
    m_clearTimer.stop();
}

// An inactive timer means Halt ran or the tool has already started; then nothing is done.
void EditUnpackJob::ClearStep()
{
    // Entries are still being removed for the image before.
    if (!m_clearTimer.isActive() || QFileInfo::exists(m_barrier))
        return;
    m_clearTimer.stop();
    // What failed so far belonged to the image before.
    m_copier.ResetFailures();
    StartTool();
}

void EditUnpackJob::StartTool()
{
    const QDir staging(m_staging.Path());
    // mkpath remakes the folder the delete removed; any entry still in it, hidden ones included,
    // would mix into the unpacked tree.
    if (!QDir().mkpath(staging.path()) ||
        !staging.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        Failed(QStringLiteral("The image cannot be edited: the staging folder %1 could not be "
                              "emptied.")
                   .arg(staging.path()));
        return;
    }
    Tool tool;
    tool.program = ToolPaths::Resolve(ToolPaths::Xorriso);
    tool.arguments = Arguments(m_image.readPath, m_staging.Path());
    tool.bounds = RunBounds::Image();
    tool.inheritedDescriptor = m_image.descriptor;
    RunTool(
        tool,
        [this](const QString& line) {
            if (!m_image.nodes.Within(line.trimmed())) {
                // The tree xorriso reads is not the image's: it loops.
                RunOutcome bounded;
                // A Bounded outcome of kind Progress is built only for FailureText's wording;
                // Abort then ends the run.
                bounded.kind = RunOutcome::Bounded;
                bounded.bound = RunOutcome::Progress;
                const QString failure = FailureText(bounded);
                AddLog(failure);
                Abort(failure);
                return;
            }
            const int percent = PercentOf(line, m_image.entries);
            if (percent >= 0) {
                m_percent = percent;
                SetProgress(percent, 100);
            }
            // Given one line, ToolReason returns its message when it is a SORRY, FAILURE, FATAL or
            // ABORT line, and empty text otherwise.
            const QString reason = XorrisoOutput::ToolReason({line});
            if (!reason.isEmpty() && m_problems.size() < kProblemsKept)
                m_problems << reason;
        },
        [this](const RunOutcome& end) { ToolEnded(end); });
}

void EditUnpackJob::ToolEnded(const RunOutcome& end)
{
    // Entries no file can be named as are left in the image; the rest is kept.
    const bool partly = end.kind == RunOutcome::Exited && end.exitCode == 32 && m_image.unsafeNames;
    if (!end.Succeeded() && !partly) {
        Failed(FailureText(end));
        return;
    }
    // The list is shared so the worker fills the list that the finishing callback reads; root is
    // copied so the worker never touches the job.
    auto removed = std::make_shared<QStringList>();
    const QString root = m_staging.Path();
    RunAside([removed, root] { *removed = UnpackedTree::Tidy(root); },
             [this, removed, partly] {
                 QStringList notes;
                 if (partly)
                     notes << QStringLiteral("Some entries of the image could not be unpacked "
                                             "for an export: %1")
                                  .arg(m_problems.value(0));
                 if (!removed->isEmpty()) {
                     QStringList shown;
                     for (const QString& path : std::as_const(*removed))
                         shown << EditImageTree::Shown(path);
                     notes << QStringLiteral("These entries are pipes, sockets or devices and "
                                             "cannot be exported: %1")
                                  .arg(shown.join(QStringLiteral(", ")));
                 }
                 Succeed(notes.join(QLatin1Char('\n')));
             });
}

QString EditUnpackJob::FailureText(const RunOutcome& end) const
{
    QString failure;
    // For a crash, exitCode holds the signal; the last branch is an exit with a failing code.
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
    if (!m_problems.isEmpty())
        failure += QLatin1Char('\n') + m_problems.mid(0, 5).join(QLatin1Char('\n'));
    return failure;
}

void EditUnpackJob::Failed(const QString& failure)
{
    AddLog(failure);
    Fail(failure);
}
