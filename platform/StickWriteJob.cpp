/*
 * Runs one USB write as a chain of steps, each started by the previous step's finish handler. The
 * steps are: read the image, refuse names and sizes the stick cannot hold, check 7-Zip's listing,
 * plan the BIOS start on MBR, ask the platform, format, unpack with 7-Zip, restore the image's own
 * names, check and optionally verify, add boot files, unmount and, on MBR, write the boot sector.
 * Work runs aside through RunAside and leaves its results in members that the next step reads.
 * Three flags (m_formatBegan, m_mayBeMounted, m_stillMounted) record how far the stick was
 * changed, so that stop messages and cleanup fit. Failures after formatting go through
 * FailMounted.
 */
#include "platform/StickWriteJob.h"

#include "platform/IPlatform.h"
#include "platform/StickCheck.h"
#include "runtime/disc/BurnProgress.h"
#include "runtime/extract/ExtractFixUp.h"
#include "runtime/files/StagedTree.h"
#include "runtime/stick/ListingCheck.h"
#include "runtime/stick/UsbWritePlan.h"
#include "runtime/tools/ToolPaths.h"

#include <QHash>
#include <QTimer>

namespace {

constexpr int kPercent = 100;

// Prefix for failures found before formatting, telling the user the stick is untouched.
const QString kUnreadable =
    QStringLiteral("The image could not be read, so the USB disk was left as it was. ");

// Why 7-Zip's unpacking failed, in the user's words.
QString UnpackFailure(const ExtractOutcome& outcome, const RunOutcome& end)
{
    QString why;
    switch (outcome.Reason()) {
    case ExtractOutcome::DiskFull:
        why = QStringLiteral("the USB disk is full.");
        break;
    case ExtractOutcome::NotWritable:
        why = QStringLiteral("the USB disk cannot be written to.");
        break;
    case ExtractOutcome::NotAnImage:
        why = QStringLiteral("the file could not be opened as an ISO image.");
        break;
    case ExtractOutcome::Damaged:
        why = QStringLiteral("the image is damaged, some files could not be read.");
        break;
    case ExtractOutcome::NotStarted:
        why = QStringLiteral("7-Zip could not be started.");
        break;
    case ExtractOutcome::Crashed:
        why = QStringLiteral("7-Zip stopped unexpectedly.");
        break;
    // The run ended at one of its RunBounds limits; RunOutcome words which one, naming 7-Zip.
    case ExtractOutcome::Bounded:
        why = end.BoundText(QStringLiteral("7-Zip"));
        break;
    // Any other reason falls back to 7-Zip's exit code.
    default:
        why = QStringLiteral("7-Zip reported an error (code %1).").arg(end.exitCode);
        break;
    }
    return QStringLiteral("Copying the image onto the USB disk failed: ") + why;
}

} // namespace

// Every way the job finishes releases what the platform set up for the write.
StickWriteJob::StickWriteJob(IPlatform& platform, const Choice& choice, QObject* parent)
    : Job(parent), m_platform(platform), m_choice(choice)
{
    // What the platform obtained for the write is let go of at its end.
    connect(this, &Job::finished, this, [this] { m_platform.EndStickWrite(); });
}

// IsRunning is read before EndNow ends the run, so EndStickWrite is called here only for a job
// that was still running.
StickWriteJob::~StickWriteJob()
{
    const bool running = IsRunning();
    EndNow();
    if (running)
        m_platform.EndStickWrite();
}

QString StickWriteJob::SuccessText()
{
    return QStringLiteral("Burning Successfully...");
}

QString StickWriteJob::StoppedBeforeFormatting()
{
    return QStringLiteral("The write was stopped before anything was formatted; the USB disk "
                          "was left as it was.");
}

QString StickWriteJob::StoppedAfterFormatting()
{
    return QStringLiteral("The write was stopped. The USB disk was formatted and holds only part "
                          "of the image, so it will not start; write the image again before you "
                          "use it.");
}

// Before formatting, the stick is untouched. After it, the stick holds part of the image, and if
// the unmount in CleanUpStopped failed, the user is told not to pull it out.
QString StickWriteJob::StoppedText() const
{
    if (!m_formatBegan)
        return StoppedBeforeFormatting();
    return m_stillMounted ? StoppedAfterFormatting() +
                                QStringLiteral("\nThe USB disk is still mounted; do not remove it "
                                               "yet.")
                          : StoppedAfterFormatting();
}

// Nothing is cut short here: the running step finishes and later steps check IsStopping. Stop is
// disabled so it is not asked for twice.
void StickWriteJob::Halt()
{
    // The step that runs still ends and the stick is unmounted meanwhile.
    SetStep(QStringLiteral("Stopping..."));
    SetCanStop(false);
}

// Only a stick that formatting may have left mounted is unmounted. A failed unmount is kept in
// m_stillMounted for StoppedText.
void StickWriteJob::CleanUpStopped()
{
    if (!m_mayBeMounted)
        return;
    QString error;
    m_stillMounted = !m_platform.UnmountVolume(m_choice.node, &error);
    m_mayBeMounted = false;
}

// The flags are reset so that a rerun of the same job starts as untouched.
void StickWriteJob::Run()
{
    m_formatBegan = false;
    m_mayBeMounted = false;
    m_stillMounted = false;
    SetStep(QStringLiteral("Checking the image..."));
    SetProgress(0, 0);
    RunAside(
        [this] {
            // Two listings are made: 7-Zip's (m_scan), which later steps size-check and verify,
            // and the image's own ISO reading, whose names the stick finally gets.
            m_scan = UsbImageScan::List(m_choice.image, StopRequested());
            auto contents =
                std::make_shared<ImageContents::Result>(ImageContents::Read(m_choice.image));
            m_shown.clear();
            for (const Iso9660Reader::Entry& entry : std::as_const(contents->volume.entries)) {
                UsbWritePlan::ListedEntry shown;
                shown.path = entry.path;
                shown.size = entry.size;
                shown.folder = entry.isDir;
                shown.link = entry.isLink;
                m_shown << shown;
            }
            m_contents = std::move(contents);
        },
        [this] { ImageListed(); });
}

// Refusals come in order: unreadable image, names that clash, names the stick cannot hold, and
// files too large for FAT. All come before anything is formatted.
void StickWriteJob::ImageListed()
{
    if (!m_scan.ok) {
        Fail(kUnreadable + m_scan.error);
        return;
    }
    if (!m_contents->Ok()) {
        Fail(kUnreadable + m_contents->error);
        return;
    }
    // The stick gets the image's own names: they are the ones to check.
    const QStringList clashes =
        UsbWritePlan::NameClashes(m_shown, UsbWritePlan::IgnoresCase(m_choice.fileSystem));
    if (!clashes.isEmpty()) {
        Fail(UsbWritePlan::NameClashRefusal(clashes, m_choice.fileSystem, m_choice.mbr));
        return;
    }
    const QStringList unholdable = UsbWritePlan::UnholdableNames(m_shown);
    if (!unholdable.isEmpty()) {
        Fail(UsbWritePlan::UnholdableRefusal(unholdable, m_choice.fileSystem));
        return;
    }
    if (UsbWritePlan::IsFatFamily(m_choice.fileSystem)) {
        // The size limit is checked on 7-Zip's listing, whose sizes are what gets written. The
        // refusal is told whether the stick is GPT (not mbr).
        const QString large =
            UsbWritePlan::FirstFileAtLeast(m_scan.entries, UsbWritePlan::kFatFileLimit);
        if (!large.isEmpty()) {
            Fail(UsbWritePlan::LargeFileRefusal(large, m_choice.fileSystem, !m_choice.mbr));
            return;
        }
    }
    // An exit code of 0 proves nothing: the listing must be the image's own
    // tree, or the unpacking that follows it would leave the stick without
    // the files.
    RunAside(
        [this] { m_problem = ListingCheck::Problem(m_choice.image, m_scan.type, m_scan.entries); },
        [this] { ListingChecked(); });
}

// A GPT stick has no BIOS start to plan and goes straight to the platform check.
void StickWriteJob::ListingChecked()
{
    if (!m_problem.isEmpty()) {
        Fail(m_problem);
        return;
    }
    if (!m_choice.mbr) {
        AskPlatform();
        return;
    }
    // An image that starts on a BIOS from a disc says now whether the stick can too.
    RunAside(
        [this] {
            QStringList paths;
            for (const UsbWritePlan::ListedEntry& entry : std::as_const(m_scan.entries))
                paths << entry.path;
            // The plan is reset first, so a failed plan never leaves an earlier run's kind behind.
            m_start = StickBootFiles::BiosStart();
            m_stepError.clear();
            m_stepDone = StickBootFiles::PlanBios(paths, m_choice.image, m_choice.fileSystem,
                                                  &m_start, &m_stepError);
        },
        [this] { BiosPlanned(); });
}

void StickWriteJob::BiosPlanned()
{
    if (!m_stepDone) {
        Fail(kUnreadable + m_stepError);
        return;
    }
    if (m_start.kind == StickBootFiles::BiosStart::NotCarried) {
        const QString question =
            QStringLiteral("This image starts on BIOS computers, but not from this USB disk: %1. "
                           "Write it to the USB disk anyway?")
                .arg(m_start.reason);
        // Declining ends the job as cancelled. A stop requested while the question was open ends
        // it as stopped. Both happen before formatting.
        if (!Ask(question)) {
            EndCancelled();
            return;
        }
        if (IsStopping()) {
            EndStopped();
            return;
        }
    }
    AskPlatform();
}

// A refusal here still finds the stick untouched, which the message says.
void StickWriteJob::AskPlatform()
{
    // Rights, the system's services and polkit answer before anything is formatted.
    RunAside([this] { m_problem = m_platform.StickWriteRefusal(m_choice.node, m_choice.mbr); },
             [this] {
                 if (!m_problem.isEmpty()) {
                     Fail(m_problem + QStringLiteral(" Nothing was formatted."));
                     return;
                 }
                 Format();
             });
}

void StickWriteJob::Format()
{
    SetStep(QStringLiteral("The USB disk is formating..."));
    // The flags are set before the format starts. A stop during it is then reported as after
    // formatting, and CleanUpStopped unmounts whatever the format mounted.
    m_formatBegan = true;
    m_mayBeMounted = true;
    RunAside(
        [this] {
            m_format = m_platform.FormatVolume(m_choice.node, m_choice.fileSystem, m_choice.label,
                                               StopRequested());
        },
        [this] {
            // Even a failed format may have mounted the volume, so FailMounted unmounts first.
            if (!m_format.ok) {
                FailMounted(QStringLiteral("The USB disk could not be formatted. ") +
                            m_format.error);
                return;
            }
            Unpack();
        });
}

void StickWriteJob::Unpack()
{
    // The image's files go on first: a boot loader's file can then neither be
    // replaced by one of the image nor hold 7-Zip at a question.
    SetStep(QStringLiteral("Burning the USB disk..."));
    SetProgress(0, kPercent);
    // The outcome is started afresh for this mount point and collects 7-Zip's lines to judge the
    // end.
    m_unpack = ExtractOutcome(m_format.mountPoint);
    Tool tool;
    tool.program = ToolPaths::Resolve(ToolPaths::SevenZip);
    tool.arguments = UsbWritePlan::UnpackArguments(m_format.mountPoint, m_choice.image);
    tool.bounds = RunBounds::Image();
    RunTool(
        tool,
        [this](const QString& text) {
            emit line(text);
            m_unpack.AddLine(text);
            // A negative value means the line carries no percentage, and the bar stays where it
            // was.
            const int percent = BurnProgress::UnpackPercent(text);
            if (percent >= 0)
                SetProgress(percent, kPercent);
        },
        [this](const RunOutcome& end) { Unpacked(end); });
}

void StickWriteJob::Unpacked(const RunOutcome& end)
{
    SetProgress(kPercent, kPercent);
    m_unpack.SetEnd(end);
    // A cancelled run is not reported as an unpack failure here; the chain goes on, and later
    // steps see the stop.
    if (end.kind != RunOutcome::Cancelled && m_unpack.Failed()) {
        FailMounted(UnpackFailure(m_unpack, end));
        return;
    }
    GiveOwnNames();
}

void StickWriteJob::GiveOwnNames()
{
    // 7-Zip wrote Joliet's (cut) or UDF's names; the image's own go on the
    // stick. A name that could not be given is found missing by the check.
    RunAside(
        [this] {
            QStringList roots;
            // Only the top-level entries (no '/') are passed to ExtractFixUp as roots.
            for (const Iso9660Reader::Entry& entry : std::as_const(m_contents->volume.entries))
                if (!entry.path.contains(QLatin1Char('/')))
                    roots << entry.path;
            ExtractFixUp fixUp(*m_contents, roots);
            fixUp.InStaging(StagedTree(m_format.mountPoint), false, false);
            // Links the stick could not take are only logged; a file that ended up missing is
            // caught by CheckStick.
            m_problems = fixUp.LinksSkipped();
        },
        [this] {
            if (!m_problems.isEmpty())
                AddLog(QStringLiteral("Links left out, the USB disk cannot hold them: %1.")
                           .arg(m_problems.join(QStringLiteral(", "))));
            CheckStick();
        });
}

void StickWriteJob::CheckStick()
{
    SetStep(QStringLiteral("Checking the USB disk..."));
    RunAside(
        [this] {
            // The check uses m_shown, the image's own names, because GiveOwnNames has just put
            // those on the stick.
            m_problems = StickCheck::Problems(m_format.mountPoint, m_shown,
                                              UsbWritePlan::IgnoresCase(m_choice.fileSystem),
                                              StopRequested());
        },
        [this] {
            if (!m_problems.isEmpty()) {
                FailMounted(StickCheck::FailureText(m_problems));
                return;
            }
            if (m_choice.verify)
                Verify();
            else
                AddBootFiles();
        });
}

// Maps each image entry to the name 7-Zip used for it through ToolPath. Entries without such a
// name are left out of the map. 7-Zip's listing then gives the order and sizes, and each file is
// read back under the image's name when one is found.
QList<StickVerify::File> StickWriteJob::FilesToVerify() const
{
    // 7-Zip streams the files in its own order, under its own names; each is
    // read back under the name the stick got.
    QHash<QString, const Iso9660Reader::Entry*> shownFor;
    for (const Iso9660Reader::Entry& entry : std::as_const(m_contents->volume.entries)) {
        const QString tool = m_contents->ToolPath(entry.path);
        if (!tool.isEmpty())
            shownFor.insert(tool, &entry);
    }
    QList<StickVerify::File> files;
    for (const UsbWritePlan::ListedEntry& entry : std::as_const(m_scan.entries)) {
        // Folders, links and the boot images 7-Zip lists under "[BOOT]" have no file on the stick
        // to read back.
        if (entry.folder || entry.link || entry.path.startsWith(QLatin1String("[BOOT]")))
            continue;
        // A link Joliet shows as an empty file, or the stub of a folder Rock
        // Ridge moved: 7-Zip streams no bytes for it, and the stick holds no
        // such file.
        const Iso9660Reader::Entry* shown = shownFor.value(entry.path);
        // A 0-byte entry is dropped only when no image entry matches it or the match is a link or
        // folder. A real empty file is still compared.
        if (entry.size == 0 && (!shown || shown->isLink || shown->isDir))
            continue;
        files << StickVerify::File{shown ? shown->path : entry.path, qint64(entry.size)};
    }
    return files;
}

void StickWriteJob::Verify()
{
    SetStep(QStringLiteral("Verifying the USB disk..."));
    m_verified = 0;
    m_verifyTotal = 0;
    SetProgress(0, 0, true);
    // The comparison reports progress from its worker thread into atomics. The timer, created once
    // and reused on reruns, copies them to the bar every 100 ms on the job's thread.
    if (!m_verifyPoll) {
        m_verifyPoll = new QTimer(this);
        m_verifyPoll->setInterval(100);
        connect(m_verifyPoll, &QTimer::timeout, this, [this] {
            // The timer stops itself once a stop is asked for or the job has ended.
            if (IsStopping() || !IsRunning())
                m_verifyPoll->stop();
            else
                SetProgress(m_verified.load(), m_verifyTotal.load(), true);
        });
    }
    m_verifyPoll->start();
    RunAside(
        [this] {
            const QList<StickVerify::File> files = FilesToVerify();
            m_verify = StickVerify::Compare(m_choice.image, files, m_format.mountPoint,
                                            StopRequested(), [this](qint64 done, qint64 total) {
                                                m_verified = done;
                                                m_verifyTotal = total;
                                            });
        },
        [this] {
            m_verifyPoll->stop();
            // A last update after the worker ends, so the bar shows the final count even between
            // two ticks.
            SetProgress(m_verified.load(), m_verifyTotal.load(), true);
            if (!m_verify.error.isEmpty()) {
                FailMounted(QStringLiteral("The USB disk could not be verified: ") +
                            m_verify.error);
                return;
            }
            if (!m_verify.differences.isEmpty()) {
                AddLog(QStringLiteral("Verify: ") +
                       m_verify.differences.join(QStringLiteral("; ")));
                FailMounted(StickVerify::FailureText(m_verify.differences));
                return;
            }
            AddLog(QStringLiteral("Verify: %1 bytes of %2 files read back from the USB disk "
                                  "and found the same as in the image.")
                       .arg(StickVerify::Grouped(m_verify.comparedBytes))
                       .arg(m_scan.entries.size()));
            AddBootFiles();
        });
}

void StickWriteJob::AddBootFiles()
{
    // syslinux lives only on FAT: other file systems get no BIOS boot files.
    const bool biosBoot = m_choice.mbr && UsbWritePlan::IsFatFamily(m_choice.fileSystem);
    RunAside(
        [this, biosBoot] {
            m_stepError.clear();
            m_stepDone = StickBootFiles::Complete(m_format.mountPoint, m_choice.image, biosBoot,
                                                  &m_stepError, StopRequested());
        },
        [this] {
            if (!m_stepDone) {
                FailMounted(QStringLiteral("The boot files could not be written to the USB "
                                           "disk. ") +
                            m_stepError);
                return;
            }
            Unmount();
        });
}

void StickWriteJob::Unmount()
{
    // Only a stick whose data is out and whose file system is unmounted is
    // safe to pull out, and only an unmounted one gets its boot sector. The
    // unmount runs to its end; a stop is heeded after it.
    SetStep(QStringLiteral("Finishing the USB disk..."));
    RunAside(
        [this] {
            m_stepError.clear();
            m_stepDone = m_platform.UnmountVolume(m_choice.node, &m_stepError);
        },
        [this] {
            // The stick is still mounted here, so Fail is used directly. On MBR, the message also
            // says the boot sector was not written.
            if (!m_stepDone) {
                Fail(m_choice.mbr
                         ? QStringLiteral("The image was written, but the USB disk could not be "
                                          "unmounted, so it got no boot sector; do not remove it "
                                          "yet. ") +
                               m_stepError
                         : QStringLiteral("The image was written, but the USB disk could not be "
                                          "unmounted; do not remove it yet. ") +
                               m_stepError);
                return;
            }
            // Cleared so that CleanUpStopped does not unmount again.
            m_mayBeMounted = false;
            if (IsStopping()) {
                EndStopped();
                return;
            }
            // Only an MBR stick gets a boot sector; a GPT stick is finished here.
            if (m_choice.mbr)
                WriteBootSector();
            else
                Succeed(SuccessText());
        },
        false);
}

// Runs only on an unmounted MBR stick, as the last step. A failure here needs no unmount.
void StickWriteJob::WriteBootSector()
{
    SetStep(QStringLiteral("The USB disk is install bootsect..."));
    RunAside(
        [this] {
            m_stepError.clear();
            m_stepDone = m_platform.WriteBootSector(m_choice.node, m_choice.fileSystem,
                                                    &m_stepError, StopRequested());
        },
        [this] {
            if (!m_stepDone) {
                Fail(QStringLiteral("The boot sector could not be written to the USB disk. ") +
                     m_stepError);
                return;
            }
            Succeed(SuccessText());
        });
}

// Unmounts before reporting any failure after formatting. m_mayBeMounted is cleared whether or not
// the unmount worked, so a failed unmount is told only through the added line in the message.
void StickWriteJob::FailMounted(const QString& message)
{
    SetStep(QStringLiteral("Finishing the USB disk..."));
    RunAside(
        [this] {
            m_stepError.clear();
            m_stepDone = m_platform.UnmountVolume(m_choice.node, &m_stepError);
        },
        [this, message] {
            m_mayBeMounted = false;
            Fail(m_stepDone ? message
                            : message + QStringLiteral("\nThe USB disk is still mounted; do not "
                                                       "remove it yet."));
        },
        false);
}
