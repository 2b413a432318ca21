/*
 * Carries out a USB stick write as one blocking run: the image is listed and checked and the
 * platform asked first, then the stick is formatted, unpacked with 7-Zip, checked against the
 * listing, given boot files, unmounted and, on MBR, given a boot sector. Each blocking step runs
 * through CallAside with the shared stop flag, and after most steps that flag is read before the
 * step's own result, so a Stop outranks it. Ends before formatting go straight to Finish; ends
 * after formatting go through Fail, which also tries to unmount the stick first.
 */
#include "pages/burn/UsbStickWrite.h"

#include "pages/burn/ListingCheck.h"
#include "pages/burn/StickCheck.h"
#include "pages/burn/UsbImageScan.h"
#include "pages/shared/CallAside.h"
#include "platform/IPlatform.h"
#include "platform/Platform.h"
#include "platform/StickBootFiles.h"
#include "runtime/extract/ExtractOutcome.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/CProgressDialog.h"
#include "widgets/Messages.h"

#include <QScopeGuard>

UsbStickWrite::UsbStickWrite(CProgressDialog& progress, QObject* parent)
    : QObject(parent), m_progress(progress)
{
    // The progress dialog's cancel is this write's Stop; the dialog is held by reference, so it
    // has to outlive this object.
    connect(&m_progress, &CProgressDialog::SigCancel, this, &UsbStickWrite::Stop);
}

UsbStickWrite::~UsbStickWrite() = default;

QString UsbStickWrite::StoppedBeforeFormatting()
{
    return QStringLiteral("The write was stopped before anything was formatted; the USB disk "
                          "was left as it was.");
}

QString UsbStickWrite::StoppedAfterFormatting()
{
    return QStringLiteral("The write was stopped. The USB disk was formatted and holds only part "
                          "of the image, so it will not start; write the image again before you "
                          "use it.");
}

void UsbStickWrite::Stop()
{
    // Stop counts only while a write runs and only once; a second press finds the flag already set
    // and returns.
    if (!m_running || Stopped())
        return;
    m_stop = true;
    // m_runner is set only while Unpack's 7-Zip runs, so only that step is killed at once; the
    // other steps notice through the m_stop pointer they were given.
    if (m_runner)
        m_runner->terminate();
    // The step that runs still ends and the stick is unmounted meanwhile.
    m_progress.SetText(QStringLiteral("Stopping..."));
    // Cancel stays disabled until Finish hides the dialog, so the Stopping text cannot be pressed
    // again.
    m_progress.DisableCancel();
    m_progress.show();
}

void UsbStickWrite::Run(const Choice& choice)
{
    // The choice is kept in m_choice because Fail unmounts m_choice.node.
    m_choice = choice;
    m_stop = false;
    m_running = true;
    IPlatform& platform = Platform::Current();
    // The guard runs on every return below, so the platform is told the write ended and IsRunning
    // turns false even after an early refusal or a declined question.
    const auto ended = qScopeGuard([this, &platform] {
        platform.EndStickWrite();
        m_running = false;
    });
    m_progress.show();
    m_progress.EnableCancel();
    m_progress.SetRange(0, 0);
    m_progress.SetValue(0);

    bool declined = false;
    const QString refusal = CheckImage(choice, &declined);
    // A declined question ends quietly: the dialog hides and no message follows, as nothing was
    // formatted.
    if (declined) {
        m_progress.hide();
        return;
    }
    if (!refusal.isEmpty()) {
        Finish(refusal);
        return;
    }

    // Rights, the system's services and polkit answer before anything is formatted.
    const QString denied =
        CallAside<QString>([&] { return platform.StickWriteRefusal(choice.node, choice.mbr); });
    // The stop flag is read before the answer, so a Stop pressed while the platform was asked
    // still ends with the before-formatting message.
    if (Stopped()) {
        Finish(StoppedBeforeFormatting());
        return;
    }
    if (!denied.isEmpty()) {
        Finish(denied + QStringLiteral(" Nothing was formatted."));
        return;
    }

    m_progress.SetText(QStringLiteral("The USB disk is formating..."));
    const FormatOutcome format = CallAside<FormatOutcome>([&] {
        return platform.FormatVolume(choice.node, choice.fileSystem, choice.label, &m_stop);
    });
    // From here a stop may leave a formatted stick, so Fail unmounts it and the message warns that
    // the stick will not start.
    if (Stopped()) {
        Fail(StoppedAfterFormatting());
        return;
    }
    if (!format.ok) {
        Fail(QStringLiteral("The USB disk could not be formatted. ") + format.error);
        return;
    }

    // The image's files go on first: a boot loader's file can then neither be
    // replaced by one of the image nor hold 7-Zip at a question.
    const QString unpackFailure = Unpack(format.mountPoint, choice.image);
    if (Stopped()) {
        Fail(StoppedAfterFormatting());
        return;
    }
    // Unpack returns a null string on success and on a cancelled run; any failure carries text, so
    // isNull tells them apart.
    if (!unpackFailure.isNull()) {
        Fail(unpackFailure);
        return;
    }

    m_progress.SetText(QStringLiteral("Checking the USB disk..."));
    const bool ignoreCase = UsbWritePlan::IgnoresCase(choice.fileSystem);
    const QString mountPoint = format.mountPoint;
    const QStringList problems = CallAside<QStringList>(
        [&] { return StickCheck::Problems(mountPoint, m_entries, ignoreCase, &m_stop); });
    if (Stopped()) {
        Fail(StoppedAfterFormatting());
        return;
    }
    if (!problems.isEmpty()) {
        Fail(StickCheck::FailureText(problems));
        return;
    }

    // syslinux lives only on FAT: other file systems get no BIOS boot files.
    const bool biosBoot = choice.mbr && UsbWritePlan::IsFatFamily(choice.fileSystem);
    // error is shared by the boot file, unmount and boot sector steps, each of which writes its
    // reason into it.
    QString error;
    const bool bootFiles = CallAside<bool>([&] {
        return StickBootFiles::Complete(mountPoint, choice.image, biosBoot, &error, &m_stop);
    });
    if (Stopped()) {
        Fail(StoppedAfterFormatting());
        return;
    }
    if (!bootFiles) {
        Fail(QStringLiteral("The boot files could not be written to the USB disk. ") + error);
        return;
    }

    // Only a stick whose data is out and whose file system is unmounted is
    // safe to pull out, and only an unmounted one gets its boot sector.
    m_progress.SetText(QStringLiteral("Finishing the USB disk..."));
    const bool unmounted =
        CallAside<bool>([&] { return platform.UnmountVolume(choice.node, &error); });
    // The unmount's result is read before the stop flag, so a stick left mounted is reported even
    // after a Stop; this goes to Finish rather than Fail, so no second unmount is tried.
    if (!unmounted) {
        Finish(choice.mbr ? QStringLiteral("The image was written, but the USB disk could not be "
                                           "unmounted, so it got no boot sector; do not remove "
                                           "it yet. ") +
                                error
                          : QStringLiteral("The image was written, but the USB disk could not be "
                                           "unmounted; do not remove it yet. ") +
                                error);
        return;
    }
    if (Stopped()) {
        Finish(StoppedAfterFormatting());
        return;
    }
    // The boot sector is written only on MBR and only after the unmount succeeded above.
    if (choice.mbr) {
        m_progress.SetText(QStringLiteral("The USB disk is install bootsect..."));
        const bool bootSector = CallAside<bool>([&] {
            return platform.WriteBootSector(choice.node, choice.fileSystem, &error, &m_stop);
        });
        if (Stopped()) {
            Finish(StoppedAfterFormatting());
            return;
        }
        if (!bootSector) {
            Finish(QStringLiteral("The boot sector could not be written to the USB disk. ") +
                   error);
            return;
        }
    }
    // The success text is reached only when every step, the file check included, has passed.
    Finish(QStringLiteral("Burning Successfully..."));
}

QString UsbStickWrite::CheckImage(const Choice& choice, bool* declined)
{
    m_progress.SetText(QStringLiteral("Checking the image..."));
    const QString image = choice.image;
    const UsbImageScan::Result scan =
        CallAside<UsbImageScan::Result>([&] { return UsbImageScan::List(image, &m_stop); });
    if (Stopped())
        return StoppedBeforeFormatting();
    if (!scan.ok)
        return QStringLiteral("The image could not be read, so the USB disk was left as it was. ") +
               scan.error;
    // The entries stay on the object because Run later checks the stick's files against them.
    m_entries = scan.entries;

    const QStringList clashes =
        UsbWritePlan::NameClashes(m_entries, UsbWritePlan::IgnoresCase(choice.fileSystem));
    if (!clashes.isEmpty())
        return UsbWritePlan::NameClashRefusal(clashes, choice.fileSystem, choice.mbr);
    // A FAT family file system cannot hold a file at or above kFatFileLimit; the first such file
    // is named in the refusal.
    if (UsbWritePlan::IsFatFamily(choice.fileSystem)) {
        const QString large =
            UsbWritePlan::FirstFileAtLeast(m_entries, UsbWritePlan::kFatFileLimit);
        if (!large.isEmpty())
            return UsbWritePlan::LargeFileRefusal(large, choice.fileSystem, !choice.mbr);
    }

    // An exit code of 0 proves nothing: the listing must be the image's own tree,
    // or the unpacking that follows it would leave the stick without the files.
    const QString type = scan.type;
    const QList<UsbWritePlan::ListedEntry>& entries = m_entries;
    const QString mismatch =
        CallAside<QString>([&] { return ListingCheck::Problem(image, type, entries); });
    if (Stopped())
        return StoppedBeforeFormatting();
    if (!mismatch.isEmpty())
        return mismatch;
    // Without MBR no BIOS start is planned, so the image is accepted at this point.
    if (!choice.mbr)
        return {};

    // An image that starts on a BIOS from a disc says now whether the stick can too.
    QStringList paths;
    for (const UsbWritePlan::ListedEntry& entry : std::as_const(m_entries))
        paths << entry.path;
    StickBootFiles::BiosStart start;
    QString error;
    const bool planned = CallAside<bool>(
        [&] { return StickBootFiles::PlanBios(paths, image, choice.fileSystem, &start, &error); });
    if (Stopped())
        return StoppedBeforeFormatting();
    if (!planned)
        return QStringLiteral("The image could not be read, so the USB disk was left as it was. ") +
               error;
    // Any kind other than NotCarried lets the write go on without a question.
    if (start.kind != StickBootFiles::BiosStart::NotCarried)
        return {};
    const QString question = QStringLiteral("This image starts on BIOS computers, but not from "
                                            "this USB disk: %1. Write it to the USB disk anyway?")
                                 .arg(start.reason);
    // The dialog is hidden while the question is open and shown again only if the user agrees, so
    // a refusal leaves it hidden for Run's declined path.
    m_progress.hide();
    if (!AskInWords(question)) {
        *declined = true;
        // A declined write returns a null text with *declined set; Run reads the flag first, so
        // this empty text is not taken as leave to go on.
        return {};
    }
    m_progress.show();
    return {};
}

QString UsbStickWrite::Unpack(const QString& mountPoint, const QString& image)
{
    m_progress.SetText(QStringLiteral("Burning the USB disk..."));
    // The busy range set in Run gives way to 0..100 for the unpack, whose 7-Zip lines reach the
    // page through unpackOutput.
    m_progress.SetRange(0, 100);
    m_progress.SetValue(0);

    // The lambda below captures outcome by reference, so the runner has to be finished and deleted
    // before this frame ends, as it is below.
    ExtractOutcome outcome(mountPoint);
    auto* runner = new CRunCommandThread;
    m_runner = runner;
    connect(runner, &CRunCommandThread::standoutputline, this, &UsbStickWrite::unpackOutput);
    connect(runner, &CRunCommandThread::standoutputline, this,
            [&outcome](const QString& line) { outcome.AddLine(line); });
    // The arguments extract into the mount point with a trailing slash and leave out the [BOOT]
    // entries.
    runner->SetCommand(ToolPaths::Resolve(ToolPaths::SevenZip),
                       UsbWritePlan::UnpackArguments(mountPoint, image));
    runner->SetBounds(RunBounds::Image());
    runner->Start(QThread::InheritPriority);
    // A Stop pressed before the start reaches the runner through terminate().
    if (Stopped())
        runner->terminate();
    runner->WaitForFinish();
    const RunOutcome end = runner->Outcome();
    // m_runner is cleared before the delete, so a later Stop never reaches a freed runner.
    m_runner = nullptr;
    delete runner;
    m_progress.SetValue(100);

    outcome.SetEnd(end);
    // A cancelled run gives no failure text; Run's stop check right after the unpack reports it
    // instead.
    if (end.kind == RunOutcome::Cancelled || !outcome.Failed())
        return {};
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
    case ExtractOutcome::Bounded:
        why = end.BoundText(QStringLiteral("7-Zip"));
        break;
    // Any other reason reports 7-Zip's exit code.
    default:
        why = QStringLiteral("7-Zip reported an error (code %1).").arg(end.exitCode);
        break;
    }
    return QStringLiteral("Copying the image onto the USB disk failed: ") + why;
}

void UsbStickWrite::Fail(const QString& message)
{
    m_progress.SetText(QStringLiteral("Finishing the USB disk..."));
    QString error;
    const QString node = m_choice.node;
    const bool unmounted =
        CallAside<bool>([&] { return Platform::Current().UnmountVolume(node, &error); });
    // The given message is kept either way; only a failed unmount adds the warning on a new line.
    Finish(unmounted ? message
                     : message + QStringLiteral("\nThe USB disk is still mounted; do not "
                                                "remove it yet."));
}

void UsbStickWrite::Finish(const QString& message)
{
    // The dialog is hidden before the message box so it does not sit over it.
    m_progress.hide();
    ShowMessage(message);
}
