/*
 * Builds the edit page's save image with one xorriso run on a CRunCommandThread and commits it
 * only when the run left an image. Start and StartOnImage both hand Run a lambda that builds the
 * command; Run picks a part-file path beside the output, passes it to the lambda and starts the
 * runner. Output lines go to OnCreateOutput, which moves the progress bar, keeps up to 200 other
 * lines and, for image saves, fails the run once a line falls outside the node bound.
 * OnCreateFinished turns the outcome into a message with FailureText, asks the optional source
 * check, then commits the part file to the output, emitting sigended either way.
 */
#include "pages/edit/EditSave.h"

#include "runtime/build/OutputTarget.h"
#include "runtime/edit/XorrisoOutput.h"
#include "runtime/files/Log.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/DebugCategories.h"
#include "runtime/tools/RunBounds.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/CProgressDialog.h"
#include "widgets/Messages.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Enough of the tool's own words to tell why it failed.
constexpr int kToolLinesKept = 200;
// Progress reports hundredths of a percent, so 46.76% becomes 4676 out of 10000.
constexpr int kProgressRange = 10000;

// The message for a build that did not leave an image; empty when it did.
QString FailureText(const RunOutcome& outcome, const QStringList& lines, qint64 imageSize,
                    const QString& folder)
{
    const QString failed = QStringLiteral("Saving the ISO file failed: ");
    // Every kind but a normal exit has a fixed message; only Exited reaches the checks on the
    // tool's lines.
    switch (outcome.kind) {
    case RunOutcome::FailedToStart:
        return failed + QStringLiteral("the image tool (xorriso) could not be started. Install "
                                       "the xorriso package and try again.");
    case RunOutcome::Crashed:
        return failed + QStringLiteral("the image tool (xorriso) stopped unexpectedly.");
    case RunOutcome::NotEnded:
    case RunOutcome::Cancelled:
        return failed + QStringLiteral("the image tool (xorriso) did not end.");
    case RunOutcome::Bounded:
        return failed + outcome.BoundText(QStringLiteral("xorriso"));
    case RunOutcome::Exited:
        break;
    }
    const QString reason = EditSave::ToolReason(lines);
    // Success needs exit code 0 and a part file of at least one byte; imageSize is -1 when the
    // part file does not exist.
    if (outcome.exitCode == 0 && imageSize > 0)
        return {};
    // Full disk is tested before the tool's reason so the message names the folder. For example,
    // exit 32 with a "No space left on device" line gives the free-space text even when a SORRY
    // reason was also found.
    if (lines.filter(QStringLiteral("No space left on device")).size() > 0)
        return failed + QStringLiteral("there is not enough free space in %1.").arg(folder);
    if (!reason.isEmpty())
        return failed + QStringLiteral("xorriso reported: %1").arg(reason);
    // Exit 0 but no part file, or an empty one.
    if (outcome.exitCode == 0)
        return failed + QStringLiteral("the image tool (xorriso) wrote no image.");
    return failed +
           QStringLiteral("the image tool (xorriso) ended with code %1.").arg(outcome.exitCode);
}

} // namespace

QStringList EditSave::Command(const QStringList& bootArguments, bool joliet, const QString& part,
                              const QString& stagingRoot)
{
    QStringList command{QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-R"),
                        QStringLiteral("-iso-level"), QStringLiteral("3")};
    if (joliet)
        command << QStringLiteral("-J") << QStringLiteral("-joliet-long");
    // The output and the source come last: -o part, then the staged root.
    return command + bootArguments + QStringList{QStringLiteral("-o"), part, stagingRoot};
}

QStringList EditSave::ImageCommand(const QString& imagePath, const QStringList& changes,
                                   const QStringList& bootArguments, bool joliet,
                                   const QString& part)
{
    // -abort_on SORRY stops at the first refused change and -return_with SORRY 32 makes that a
    // non-zero exit; both pattern settings off make names in changes literal, wildcards included.
    // The stdio: prefix lets xorriso use plain files as drives.
    QStringList command{QStringLiteral("-no_rc"),          QStringLiteral("-abort_on"),
                        QStringLiteral("SORRY"),           QStringLiteral("-return_with"),
                        QStringLiteral("SORRY"),           QStringLiteral("32"),
                        QStringLiteral("-iso_rr_pattern"), QStringLiteral("off"),
                        QStringLiteral("-disk_pattern"),   QStringLiteral("off"),
                        QStringLiteral("-indev"),          QStringLiteral("stdio:") + imagePath,
                        QStringLiteral("-outdev"),         QStringLiteral("stdio:") + part};
    QStringList boot = bootArguments;
    // Only the first -V pair moves. For example, {-V, MYDISK, -b, x} gives -volid MYDISK and
    // leaves {-b, x}; a trailing -V without a value stays in the mkisofs part.
    const qsizetype volumeId = boot.indexOf(QStringLiteral("-V"));
    if (volumeId >= 0 && volumeId + 1 < boot.size()) {
        command << QStringLiteral("-volid") << boot.at(volumeId + 1);
        boot.remove(volumeId, 2);
    }
    command += changes;
    // The boot setup as read at the load, with the page's renames: the image's
    // own would name boot files that were moved or deleted since.
    command << QStringLiteral("-boot_image") << QStringLiteral("any") << QStringLiteral("discard")
            << QStringLiteral("-as") << QStringLiteral("mkisofs");
    command += boot;
    // This ends the -as mkisofs part, so the commands after it are xorriso's native ones again.
    command << QStringLiteral("--");
    // Level 3: files of 4 GiB or more in several extents, as the load kept
    // them. The image starts at block 0 as the loaded one did: without
    // no_emul_toc xorriso puts it at block 32 on a new file, which moves every
    // boot address and breaks GRUB's hybrid partition tables.
    command << QStringLiteral("-compliance")
            << (joliet ? QStringLiteral("iso_9660_level=3:no_emul_toc:joliet_long_names")
                       : QStringLiteral("iso_9660_level=3:no_emul_toc"))
            << QStringLiteral("-joliet") << (joliet ? QStringLiteral("on") : QStringLiteral("off"))
            << QStringLiteral("-rockridge")
            << QStringLiteral("on")
            // A save without changes still writes the image.
            << QStringLiteral("-changes_pending") << QStringLiteral("yes")
            << QStringLiteral("-commit");
    return command;
}

std::optional<int> EditSave::Progress(const QString& line)
{
    return XorrisoOutput::Progress(line);
}

QString EditSave::ToolReason(const QStringList& lines)
{
    return XorrisoOutput::ToolReason(lines);
}

EditSave::EditSave(CProgressDialog& progress, QObject* parent)
    : QObject(parent), m_progress(progress)
{
}

EditSave::~EditSave()
{
    // The runner is waited for before its part file is removed, so the tool no longer writes to
    // it.
    if (m_runner) {
        m_runner->terminate();
        m_runner->wait();
        OutputTarget::DropPart(m_partPath);
    }
}

void EditSave::Start(const QStringList& bootArguments, bool joliet, const QString& stagingRoot,
                     const QString& output)
{
    // The node bound and the source check belong to image saves only; clearing them keeps a
    // previous StartOnImage from applying here.
    m_nodes.reset();
    m_sourceChange = {};
    // The lambda captures by reference, which holds because Run calls it at once, while the
    // arguments still exist.
    Run([&](const QString& part) { return Command(bootArguments, joliet, part, stagingRoot); },
        output);
}

void EditSave::StartOnImage(const QString& readPath, int descriptor, const QStringList& changes,
                            const QStringList& bootArguments, bool joliet, const QString& output,
                            const NodeBound& nodes, const std::function<QString()>& sourceChange)
{
    m_nodes = nodes;
    m_sourceChange = sourceChange;
    Run(
        [&](const QString& part) {
            return ImageCommand(readPath, changes, bootArguments, joliet, part);
        },
        output, descriptor);
}

void EditSave::Run(const std::function<QStringList(const QString& part)>& command,
                   const QString& output, int descriptor)
{
    m_progress.SetText(QStringLiteral("Saving ISO file..."));
    m_progress.SetRange(0, kProgressRange);
    m_progress.SetValue(0);
    m_outputPath = output;
    QString error;
    // An empty path means no part file place could be made, and error holds why; sigended(false)
    // goes out before the message is shown.
    m_partPath = OutputTarget::NewPartPlace(output, &error);
    if (m_partPath.isEmpty()) {
        m_progress.hide();
        emit sigended(false);
        ShowMessage(error);
        return;
    }
    // Lines of an earlier run must not feed this run's failure message.
    m_toolLines.clear();
    m_runner = std::make_unique<CRunCommandThread>();
    m_runner->SetCommand(ToolPaths::Resolve(ToolPaths::Xorriso), command(m_partPath));
    m_runner->SetBounds(RunBounds::Image());
    m_runner->SetInheritedDescriptor(descriptor);
    connect(m_runner.get(), &CRunCommandThread::standoutputline, this, &EditSave::OnCreateOutput);
    connect(m_runner.get(), &CRunCommandThread::sigfinished, this, &EditSave::OnCreateFinished);
    m_runner->Start(QThread::InheritPriority);
}

void EditSave::OnCreateOutput(QString line)
{
    // Lines from a runner already retired or replaced are ignored; a direct call without a sender
    // is let through.
    if (!m_runner || (sender() && sender() != m_runner.get()))
        return;
    // Each trimmed line of an image save is checked against the node bound; one outside it ends
    // the run as if the progress bound were reached.
    if (m_nodes && !m_nodes->Within(line.trimmed())) {
        // The tree xorriso reads is not the one the page read: it loops.
        RunOutcome bounded;
        bounded.kind = RunOutcome::Bounded;
        bounded.bound = RunOutcome::Progress;
        Fail(QStringLiteral("Saving the ISO file failed: ") +
             bounded.BoundText(QStringLiteral("xorriso")));
        return;
    }
    // Progress lines move the bar; other non-blank lines are kept, up to 200, for FailureText and
    // the log.
    if (const std::optional<int> value = Progress(line))
        m_progress.SetValue(*value);
    else if (!line.trimmed().isEmpty() && m_toolLines.size() < kToolLinesKept)
        m_toolLines << line;
    qCDebug(lcToolOutput) << "CPage4::OnCreateOutput" << line;
}

void EditSave::OnCreateFinished()
{
    if (!m_runner || (sender() && sender() != m_runner.get()))
        return;
    const RunOutcome outcome = m_runner->Outcome();
    // Moving the runner to m_retired makes IsRunning false while its thread object is kept.
    m_retired.Add(std::move(m_runner));
    m_progress.hide();
    const QFileInfo part(m_partPath);
    const QString folder = QFileInfo(m_outputPath).absolutePath();
    // A missing part file is passed as -1, which FailureText treats as no image.
    const QString failure =
        FailureText(outcome, m_toolLines, part.exists() ? part.size() : -1, folder);
    if (!failure.isEmpty()) {
        OutputTarget::DropPart(m_partPath);
        Util::WriteLog(QStringLiteral("CPage4: xorriso failed, exit code %1: %2")
                           .arg(outcome.exitCode)
                           .arg(m_toolLines.join(QLatin1Char('\n'))));
        emit sigended(false);
        ShowMessage(failure);
        return;
    }
    // A non-empty answer stops the commit, and the finished part file is dropped instead.
    const QString changed = m_sourceChange ? m_sourceChange() : QString();
    if (!changed.isEmpty()) {
        OutputTarget::DropPart(m_partPath);
        emit sigended(false);
        ShowMessage(changed);
        return;
    }
    QString problem;
    // Commit makes the part file the output; on failure, problem carries the reason.
    if (!OutputTarget::Commit(m_partPath, m_outputPath, &problem)) {
        emit sigended(false);
        ShowMessage(problem);
        return;
    }
    Util::WriteLog(QStringLiteral("Save ISO file successfully :") + m_outputPath);
    emit sigended(true);
    ShowFolderMessage(QStringLiteral("Save ISO file successfully!"), folder);
}

void EditSave::Fail(const QString& text)
{
    // Stop ends the run and removes the part without a word; Fail adds the log line,
    // sigended(false) and the message.
    Stop();
    m_progress.hide();
    Util::WriteLog(text);
    emit sigended(false);
    ShowMessage(text);
}

void EditSave::Stop()
{
    // Without a runner there is nothing to end, so a repeated call does nothing.
    if (!m_runner)
        return;
    m_runner->terminate();
    m_runner->wait();
    m_retired.Add(std::move(m_runner));
    OutputTarget::DropPart(m_partPath);
}
