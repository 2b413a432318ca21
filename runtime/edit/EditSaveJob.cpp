/*
 * Saves the edited image by running xorriso with the loaded image as input and a new file as
 * output. Run checks that the session is loaded, that the output is not the image and that the
 * target can take the size. It waits for the boot report if that is still running. BootSetupRead
 * refuses a boot setup it cannot read or a changed source. It takes the session's commands, boot
 * arguments and node bound into m_image, and asks about lost boot entries and UDF. Build then
 * hands BuildJob the command. While xorriso runs, TakeLine checks each path it lists, and
 * ToolEnded turns the end into a failure or a commit.
 */
#include "runtime/edit/EditSaveJob.h"

#include "runtime/build/OutputTarget.h"
#include "runtime/edit/EditBootSetup.h"
#include "runtime/edit/EditImageTree.h"
#include "runtime/edit/EditSession.h"
#include "runtime/edit/XorrisoOutput.h"
#include "runtime/tools/ToolPaths.h"

#include <QFileInfo>

namespace {

// The message for a build that did not leave an image; empty when it did.
QString FailureText(const RunOutcome& outcome, const QStringList& lines, qint64 imageSize,
                    const QString& folder)
{
    const QString failed = QStringLiteral("Saving the ISO file failed: ");
    // Each way the run can end other than exiting gets a fixed text. Only an exit is judged
    // further.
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
    const QString reason = XorrisoOutput::ToolReason(lines);
    // A save counts only with exit code 0 and a written image larger than zero bytes.
    if (outcome.exitCode == 0 && imageSize > 0)
        return {};
    // A full disk is checked before xorriso's reason, so it is told as such even when other lines
    // give a reason.
    if (lines.filter(QStringLiteral("No space left on device")).size() > 0)
        return failed + QStringLiteral("there is not enough free space in %1.").arg(folder);
    if (!reason.isEmpty())
        return failed + QStringLiteral("xorriso reported: %1").arg(reason);
    if (outcome.exitCode == 0)
        return failed + QStringLiteral("the image tool (xorriso) wrote no image.");
    return failed +
           QStringLiteral("the image tool (xorriso) ended with code %1.").arg(outcome.exitCode);
}

// True when output names the file at imagePath (or is it, under another name).
bool SameFile(const QString& output, const QString& imagePath)
{
    // Equal strings need no disk access. Otherwise the canonical paths are compared, which catches
    // a link to the loaded image. An output that does not exist cannot be the image.
    if (output == imagePath)
        return true;
    const QFileInfo target(output);
    return target.exists() &&
           target.canonicalFilePath() == QFileInfo(imagePath).canonicalFilePath();
}

} // namespace

QStringList EditSaveJob::ImageCommand(const QString& imagePath, const QStringList& changes,
                                      const QStringList& bootArguments, bool joliet,
                                      const QString& part)
{
    // Patterns are off for both trees, so names holding "*" or "?" are taken as written.
    QStringList command{QStringLiteral("-no_rc"),          QStringLiteral("-abort_on"),
                        QStringLiteral("SORRY"),           QStringLiteral("-return_with"),
                        QStringLiteral("SORRY"),           QStringLiteral("32"),
                        QStringLiteral("-iso_rr_pattern"), QStringLiteral("off"),
                        QStringLiteral("-disk_pattern"),   QStringLiteral("off"),
                        QStringLiteral("-indev"),          QStringLiteral("stdio:") + imagePath,
                        QStringLiteral("-outdev"),         QStringLiteral("stdio:") + part};
    // Example: boot arguments "-V X -b y" give "-volid X" here and leave "-b y". A "-V" with no
    // value after it stays in the boot arguments.
    QStringList boot = bootArguments;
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
    // "--" ends the mkisofs-style arguments, so the options after it are xorriso's own.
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

EditSaveJob::EditSaveJob(EditSession& session, const QString& output, QObject* parent)
    : BuildJob(parent), m_session(&session), m_output(QFileInfo(output).absoluteFilePath())
{
    Init();
}

// With no session, m_image is given whole, and Run goes straight to Build.
EditSaveJob::EditSaveJob(const Image& image, const QString& output, QObject* parent)
    : BuildJob(parent), m_output(QFileInfo(output).absoluteFilePath()), m_image(image)
{
    Init();
}

void EditSaveJob::Init()
{
    // Connected first: the line is in the log before anyone shows the outcome.
    connect(this, &Job::finished, this, [this] {
        // Only a Done outcome is logged and reported to the session as saved.
        if (!Outcome().IsDone())
            return;
        AddLog(QStringLiteral("Save ISO file successfully :") + m_output);
        if (m_session)
            m_session->Saved();
    });
}

void EditSaveJob::Run()
{
    SetStep(QStringLiteral("Saving ISO file..."));
    SetProgress(0, XorrisoOutput::kRange);
    if (!m_session) {
        Build();
        return;
    }
    if (!m_session->IsLoaded()) {
        Fail(QStringLiteral("The image could not be read, so it cannot be saved. Load it "
                            "again."));
        return;
    }
    if (SameFile(m_output, m_session->ImagePath())) {
        Fail(QStringLiteral("The ISO file cannot be saved over the loaded image or inside the "
                            "staging folder. Choose another file."));
        return;
    }
    // The target is checked against the total size of the edited tree.
    const QString problem = OutputTarget::Problem(m_output, m_session->Tree().TotalSize());
    if (!problem.isEmpty()) {
        Fail(problem);
        return;
    }
    EditBootReport& report = m_session->BootReport();
    if (!report.IsRunning()) {
        BootSetupRead();
        return;
    }
    SetStep(QStringLiteral("Reading the image's boot setup..."));
    SetProgress(0, 100);
    // The connection is kept so Halt can drop it. It disconnects itself, so BootSetupRead runs
    // once.
    m_reportWait = connect(&report, &EditBootReport::sigfinished, this, [this] {
        disconnect(m_reportWait);
        BootSetupRead();
    });
}

void EditSaveJob::Halt()
{
    disconnect(m_reportWait);
}

void EditSaveJob::BootSetupRead()
{
    const EditBootReport& report = m_session->BootReport();
    QString error = report.ErrorText();
    // A report with no error but with lines it could not read is refused too, and the first such
    // line is quoted.
    if (error.isEmpty() && !report.Setup().uncertain.isEmpty())
        error = QStringLiteral("xorriso's report of it holds a line the page cannot read for "
                               "certain: %1")
                    .arg(EditImageTree::Shown(report.Setup().uncertain.first()));
    if (!error.isEmpty()) {
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1); // it stands in parentheses
        Fail(QStringLiteral("Saving the ISO file failed: how the loaded image boots could not be "
                            "read (%1). Nothing was saved, so that no boot entry is lost.")
                 .arg(error));
        return;
    }
    // Files, boot images and partitions come from the loaded image: it must be as it was.
    const QString changed = m_session->ImageChanged();
    if (!changed.isEmpty()) {
        Fail(changed);
        return;
    }
    const EditSession& session = *m_session;
    const EditBootSetup boot = session.CurrentBootSetup();
    // These let the boot setup ask the session which files stay in the saved tree and which
    // top-level names are taken.
    const auto savedFile = [&session](const QString& path) { return session.IsSavedFile(path); };
    const auto taken = [&session](const QString& name) { return session.HasTopEntry(name); };
    const HeldImage& held = *session.Held();
    // From here m_image holds the read path, descriptor, commands, boot arguments and node bound,
    // and Build and the checks during the run use only these.
    m_image.readPath = held.DescriptorPath();
    m_image.descriptor = held.Descriptor();
    m_image.changes = session.Commands();
    m_image.bootArguments = EditBootSetup::ReadingFrom(boot.Arguments(savedFile, taken),
                                                       session.ImagePath(), m_image.readPath);
    m_image.joliet = session.Joliet();
    m_image.nodes = session.Nodes();
    EditSession* source = m_session;
    // ToolEnded calls this to see whether the loaded image changed while xorriso wrote.
    m_image.sourceChange = [source] { return source->ImageChanged(); };
    // The user is asked about boot images that will be lost. Declining ends the job as cancelled,
    // with nothing run.
    const QStringList lost = boot.LostEntries(savedFile);
    if (!lost.isEmpty() &&
        !Ask(QStringLiteral("These boot images of the loaded image were deleted or renamed "
                            "away: %1. Save the ISO file without their boot entries? It may then "
                            "not start the way the loaded image did.")
                 .arg(lost.join(QStringLiteral(", "))))) {
        EndCancelled();
        return;
    }
    // xorriso writes no UDF: said before the save, which goes on only if agreed.
    if (session.HasUdf() &&
        !Ask(QStringLiteral("The loaded image also holds a UDF file system (as Windows "
                            "installer images do), which the saved image cannot keep: it keeps "
                            "its ISO 9660 and Joliet trees and every boot record, but not the "
                            "UDF tree%1. Save the ISO file without it?")
                 .arg(session.UdfOnlyFiles() > 0
                          ? QStringLiteral(", nor the %1 files only that tree holds")
                                .arg(session.UdfOnlyFiles())
                          : QString()))) {
        EndCancelled();
        return;
    }
    Build();
}

void EditSaveJob::Build()
{
    SetStep(QStringLiteral("Saving ISO file..."));
    // The command builder captures its own Image copy and does not read the job when called. part
    // is the file xorriso writes, as -outdev.
    const Image image = m_image;
    BuildJob::Build build;
    build.output = m_output;
    build.program = ToolPaths::Resolve(ToolPaths::Xorriso);
    build.arguments = [image](const QString& part) {
        return ImageCommand(image.readPath, image.changes, image.bootArguments, image.joliet, part);
    };
    build.bounds = RunBounds::Image();
    // The held image's descriptor is passed to xorriso, which reads the image through readPath.
    build.inheritedDescriptor = image.descriptor;
    build.progress = [](const QString& line) { return XorrisoOutput::Progress(line); };
    build.range = XorrisoOutput::kRange;
    StartBuild(build);
}

bool EditSaveJob::TakeLine(const QString& line, QString* failure)
{
    // A listed path outside the tree the load read is told as a progress bound. It is logged, and
    // false stops the run.
    if (m_image.nodes.Within(line.trimmed()))
        return true;
    // The tree xorriso reads is not the one the load read: it loops.
    RunOutcome bounded;
    bounded.kind = RunOutcome::Bounded;
    bounded.bound = RunOutcome::Progress;
    *failure = QStringLiteral("Saving the ISO file failed: ") +
               bounded.BoundText(QStringLiteral("xorriso"));
    AddLog(*failure);
    return false;
}

void EditSaveJob::ToolEnded(const RunOutcome& end, qint64 imageSize)
{
    const QString failure =
        FailureText(end, ToolLines(), imageSize, QFileInfo(m_output).absolutePath());
    if (!failure.isEmpty()) {
        AddLog(QStringLiteral("CPage4: xorriso failed, exit code %1: %2")
                   .arg(end.exitCode)
                   .arg(ToolLines().join(QLatin1Char('\n'))));
        DropAndFail(failure);
        return;
    }
    // A save whose source changed meanwhile drops the written file and fails with the session's
    // text.
    const QString changed = m_image.sourceChange ? m_image.sourceChange() : QString();
    if (!changed.isEmpty()) {
        DropAndFail(changed);
        return;
    }
    Commit(QStringLiteral("Save ISO file successfully!"));
}
