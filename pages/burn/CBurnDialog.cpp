#include "pages/burn/CBurnDialog.h"

#include "pages/burn/BurnCommand.h"
#include "pages/burn/BurnProgress.h"
#include "pages/burn/UsbImageScan.h"
#include "pages/burn/UsbWritePlan.h"
#include "pages/shared/CallAside.h"
#include "pages/shared/DriveMatcher.h"
#include "pages/shared/DriveRows.h"
#include "platform/IPlatform.h"
#include "platform/Platform.h"
#include "platform/StickBootFiles.h"
#include "runtime/extract/ExtractOutcome.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/DebugCategories.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/CImageButton.h"
#include "widgets/CMyComboBox.h"
#include "widgets/EmptyListText.h"
#include "widgets/FileDialogs.h"
#include "widgets/FormParts.h"
#include "widgets/Messages.h"

#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>

namespace {

// One text for all burn pages: the optical row that was current when the
// latest refresh started.
QString rememberedBurnDrive;

const QString kGpt = QStringLiteral("GPT(required for UEFI boot)");
constexpr int kGptIndex = 1;
constexpr int kPictureOkY = 123;

} // namespace

CBurnDialog::CBurnDialog(QWidget* parent) : ImageDialog(parent), m_progress(this)
{
    BuildForm();

    connect(m_browser, qOverload<>(&CImageButton::clicked), this, &CBurnDialog::onBrowser);
    connect(m_back, qOverload<>(&CImageButton::clicked), this, &CBurnDialog::onBack);
    connect(m_burn, qOverload<>(&CImageButton::clicked), this, &CBurnDialog::onBurn);
    connect(m_volumelab, &QLineEdit::textChanged, this, &CBurnDialog::OnVolumeLabTextChange);
    connect(m_ptlist, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CBurnDialog::OnMBRSelect);
    connect(m_rdvd, &QRadioButton::toggled, this, &CBurnDialog::OnRadioSelected);

    OnRadioSelected();

    if (parent)
        connect(parent, SIGNAL(sigdrivechange()), this, SLOT(InitializeUSBAndDVDComboBox()));
}

CBurnDialog::~CBurnDialog()
{
    // A burn still running when the program ends is stopped with it.
    delete m_runner;
}

void CBurnDialog::BuildForm()
{
    setObjectName(QStringLiteral("CBurnDialog"));
    SetBackgroundImage(QStringLiteral(":/nwu/page1"));
    setWindowTitle(QStringLiteral("Dialog"));

    m_isofile = MakeField<QLineEdit>(this, "isofile", 135, 26, 306, 23);
    m_isofile->setReadOnly(true);
    m_browser = MakeButton(this, "browser", QStringLiteral(":/nwu/Broswe"), 462, 26);

    const QString radioStyle = RadioIndicatorStyle();
    m_rdvd = new QRadioButton(this);
    m_rdvd->setObjectName(QStringLiteral("rdvd"));
    m_rdvd->setStyleSheet(radioStyle);
    m_rdvd->move(113, 83);
    m_rdvd->setChecked(true);
    m_dvdlist = MakeField<CMyComboBox>(this, "dvdlist", 135, 137, 371, 23);
    ShowWhenEmpty(m_dvdlist, QStringLiteral("No CD/DVD burner found"));

    m_rusb = new QRadioButton(this);
    m_rusb->setObjectName(QStringLiteral("rusb"));
    m_rusb->setStyleSheet(radioStyle);
    m_rusb->move(113, 179);
    m_usblist = MakeField<CMyComboBox>(this, "usblist", 135, 222, 371, 23);
    ShowWhenEmpty(m_usblist, QStringLiteral("No USB stick found"));

    m_ptlist = MakeField<QComboBox>(this, "ptlist", 260, 258, 246, 23);
    m_ptlist->addItems({QStringLiteral("MBR(for legacy BIOS/CSM boot)"), kGpt});
    m_ptlist->setCurrentIndex(0);
    m_sysfilelist = MakeField<QComboBox>(this, "sysfilelist", 135, 349, 180, 23);
    m_sysfilelist->addItems({QStringLiteral("FAT32"), QStringLiteral("NTFS"),
                             QStringLiteral("exFAT"), QStringLiteral("FAT")});
    m_sysfilelist->setCurrentIndex(0);
    m_volumelab = MakeField<QLineEdit>(this, "volumelab", 405, 351, 208, 23);
    m_volumelab->setMaxLength(11);

    m_back = MakeButton(this, "back", QStringLiteral(":/nwu/backwhite"), 145, 405);
    m_burn = MakeButton(this, "burn", QStringLiteral(":/nwu/burn"), 279, 405);
}

QString CBurnDialog::GetCDRNoToDriver(const QString& address, const QString& name)
{
    return FindOpticalDriveNode(address, name, Platform::Current());
}

bool CBurnDialog::carry_cdb(int handle, const unsigned char* cdb, int cdbLength,
                            unsigned char* data, int dataLength, ScsiDirection direction)
{
    return CarryCdb(Platform::Current(), handle, cdb, cdbLength, data, dataLength, direction);
}

void CBurnDialog::onBrowser()
{
    const QString path = Util::OpenFileDialog(this, QStringLiteral("ISO Files(*.ISO)"));
    if (!path.isEmpty() && QFileInfo::exists(path))
        m_isofile->setText(path);
}

void CBurnDialog::onBack()
{
    close();
}

void CBurnDialog::OnVolumeLabTextChange(const QString& text)
{
    const QString upper = text.toUpper();
    if (upper == text)
        return;
    const int cursor = m_volumelab->cursorPosition();
    m_volumelab->setText(upper);
    m_volumelab->setCursorPosition(qMin(cursor, m_volumelab->text().size()));
}

void CBurnDialog::OnMBRSelect()
{
    if (m_ptlist->currentIndex() == kGptIndex) {
        m_sysfilelist->setEnabled(false);
        m_sysfilelist->setCurrentIndex(0);
    } else {
        m_sysfilelist->setEnabled(true);
    }
}

void CBurnDialog::OnRadioSelected()
{
    const bool disc = m_rdvd->isChecked();
    m_dvdlist->setEnabled(disc);
    m_usblist->setEnabled(!disc);
    m_ptlist->setEnabled(!disc);
    m_volumelab->setEnabled(!disc);
    if (disc)
        m_sysfilelist->setEnabled(false);
    else
        OnMBRSelect();

    const QString dvd = m_dvdlist->currentText();
    const QString usb = m_usblist->currentText();
    InitializeUSBAndDVDComboBox(0);
    DriveRows::SelectText(m_dvdlist, dvd);
    DriveRows::SelectText(m_usblist, usb);
}

void CBurnDialog::InitializeUSBAndDVDComboBox()
{
    InitializeUSBAndDVDComboBox(0);
}

void CBurnDialog::InitializeUSBAndDVDComboBox(int type)
{
    if (type == 0 || type == 2) {
        const QString remembered = m_usblist->currentText();
        m_usblist->clear();
        const QStringList drives = Platform::Current().RemovableDrives();
        for (const QString& drive : drives) {
            m_usblist->addItem(drive);
            if (drive == remembered)
                m_usblist->setCurrentIndex(m_usblist->count() - 1);
        }
    }
    if (type == 0 || type == 1) {
        auto* runner = new CRunCommandThread;
        connect(runner, &CRunCommandThread::standoutputline, this, &CBurnDialog::onLineOutput);
        runner->SetCommand(ToolPaths::Resolve(ToolPaths::Cdrecord), BurnCommand::ScanArguments());
        rememberedBurnDrive = m_dvdlist->currentText();
        m_dvdlist->clear();
        runner->Start(QThread::InheritPriority);
        runner->WaitForFinish();
        delete runner;
    }
}

void CBurnDialog::onLineOutput(const QString& line)
{
    DriveRows::AddScanLine(m_dvdlist, line, rememberedBurnDrive);
}

void CBurnDialog::onBurn()
{
    // One write at a time: a second one would fight the first for the drive or stick.
    if (m_runner || m_usbWriting) {
        m_progress.show();
        return;
    }
    const QString image = m_isofile->text().trimmed();
    if (!BurnCommand::IsValidImage(image)) {
        ShowPictureNotice(QStringLiteral(":/nwu/burn-fails"), kPictureOkY);
        return;
    }
    if (m_rusb->isChecked()) {
        if (m_usblist->currentText().trimmed().isEmpty()) {
            ShowPictureNotice(QStringLiteral(":/nwu/insert_usb"), kPictureOkY);
            return;
        }
        WriteUsb(image);
        return;
    }
    BurnDisc(image);
}

void CBurnDialog::BurnDisc(const QString& image)
{
    if (m_dvdlist->currentIndex() < 0) {
        ShowMessage(m_dvdlist->count() == 0
                        ? QStringLiteral("No CD/DVD burner was found. Connect one, or write the "
                                         "image to a USB stick instead.")
                        : QStringLiteral("Please select the CD/DVD burner to write to."));
        return;
    }
    m_progress.show();
    m_progress.DisableCancel();
    m_progress.SetRange(0, 100);
    m_progress.SetValue(0);
    m_progress.SetText(QStringLiteral("Burning the disc..."));

    const QString address = m_dvdlist->currentData().toString();
    m_burnErrors = DiscToolErrors(DiscToolErrors::Burn);
    m_runner = new CRunCommandThread;
    connect(m_runner, &CRunCommandThread::sigfinished, this, &CBurnDialog::onDVDBurnFinished);
    connect(m_runner, &CRunCommandThread::standoutputline, this, &CBurnDialog::onDVDBurnOutput);
    m_runner->SetCommand(ToolPaths::Resolve(ToolPaths::Cdrecord),
                         BurnCommand::DiscBurnArguments(address, image));
    m_runner->Start(QThread::InheritPriority);
}

void CBurnDialog::onDVDBurnOutput(const QString& line)
{
    qCDebug(lcToolOutput) << "CBurnDialog::onDVDBurnOutput" << line;
    m_burnErrors.Feed(line);
    const int percent = BurnProgress::Percent(line);
    if (percent >= 0)
        m_progress.SetValue(percent);
}

void CBurnDialog::onDVDBurnFinished()
{
    auto* runner = qobject_cast<CRunCommandThread*>(sender());
    RunOutcome outcome;
    if (runner) {
        outcome = runner->Outcome();
        runner->deleteLater();
        if (runner == m_runner)
            m_runner = nullptr;
    }
    m_progress.hide();
    const QString failure = m_burnErrors.FailureText(outcome);
    ShowMessage(failure.isEmpty() ? QStringLiteral("Burning disc successfully.") : failure);
}

void CBurnDialog::onUSBBurnOutput(const QString& line)
{
    qCDebug(lcToolOutput) << "CBurnDialog::onUSBBurnOutput" << line;
    const int percent = BurnProgress::UnpackPercent(line);
    if (percent >= 0)
        m_progress.SetValue(percent);
}

void CBurnDialog::WriteUsb(const QString& image)
{
    const QString node = m_usblist->currentText().trimmed();
    if (AskWithImage(QStringLiteral(":/nwu/format_usb")) != 1)
        return;
    // The list follows plugged sticks; the answer was given for this one.
    if (m_usblist->currentText().trimmed() != node) {
        ShowMessage(QStringLiteral("The USB disks changed while you were asked. Nothing was "
                                   "formatted; choose the USB disk again."));
        return;
    }
    const QString scheme = m_ptlist->currentText().trimmed();
    const QString label = m_volumelab->text().trimmed();
    const quint64 capacity = Util::VolumeCapacity(node);
    const quint64 imageSize = quint64(QFileInfo(image).size());
    if (!UsbWritePlan::HasHeadroom(capacity, imageSize)) {
        ShowPictureNotice(QStringLiteral(":/nwu/insufficient_space"), kPictureOkY);
        return;
    }
    const QString fileSystem =
        UsbWritePlan::EffectiveFileSystem(scheme, m_sysfilelist->currentText().trimmed(), capacity);
    const bool mbr = UsbWritePlan::IsMbr(scheme);
    IPlatform& platform = Platform::Current();
    if (mbr) {
        const QString refusal = platform.BootSectorRefusal(node);
        if (!refusal.isEmpty()) {
            ShowMessage(QStringLiteral("The boot sector cannot be written to this USB disk, so it "
                                       "was left as it was: ") +
                        refusal);
            return;
        }
    }

    m_usbWriting = true;
    const auto writing = qScopeGuard([this] { m_usbWriting = false; });
    m_progress.show();
    m_progress.DisableCancel();
    m_progress.SetRange(0, 0);
    m_progress.SetValue(0);

    // A write that cannot succeed must not cost the stick its contents.
    if (UsbWritePlan::IsFatFamily(fileSystem)) {
        m_progress.SetText(QStringLiteral("Checking the image..."));
        const UsbImageScan::Result scan = CallAside<UsbImageScan::Result>(
            [&image] { return UsbImageScan::FindFileAtLeast(image, UsbWritePlan::kFatFileLimit); });
        if (!scan.ok || !scan.largeFile.isEmpty()) {
            m_progress.hide();
            ShowMessage(scan.ok ? UsbWritePlan::LargeFileRefusal(scan.largeFile, fileSystem)
                                : QStringLiteral("The image could not be read, so the USB disk "
                                                 "was left as it was. ") +
                                      scan.error);
            return;
        }
    }

    m_progress.SetText(QStringLiteral("The USB disk is formating..."));
    FormatOutcome step =
        CallAside<FormatOutcome>([&] { return platform.FormatVolume(node, fileSystem, label); });
    if (!step.ok) {
        FailUsbWrite(node, QStringLiteral("The USB disk could not be formatted. ") + step.error);
        return;
    }
    if (mbr) {
        m_progress.SetText(QStringLiteral("The USB disk is install bootsect..."));
        step = CallAside<FormatOutcome>([&] { return platform.WriteBootSector(node, fileSystem); });
        if (!step.ok) {
            FailUsbWrite(node, QStringLiteral("The boot sector could not be written to the USB "
                                              "disk. ") +
                                   step.error);
            return;
        }
    }

    const QString unpackFailure = UnpackOntoStick(step.mountPoint, image);
    if (!unpackFailure.isNull()) {
        FailUsbWrite(node, unpackFailure);
        return;
    }

    m_progress.SetValue(100);
    const QString mountPoint = step.mountPoint;
    // syslinux lives only on FAT: other file systems get no BIOS boot files.
    const bool biosBoot = mbr && UsbWritePlan::IsFatFamily(fileSystem);
    QString error;
    const bool bootFiles = CallAside<bool>(
        [&] { return StickBootFiles::Complete(mountPoint, image, biosBoot, &error); });
    if (!bootFiles) {
        FailUsbWrite(node, QStringLiteral("The boot files could not be written to the USB disk. ") +
                               error);
        return;
    }

    // Only a stick whose data is out and whose file system is unmounted is
    // safe to pull out.
    m_progress.SetText(QStringLiteral("Finishing the USB disk..."));
    const bool unmounted = CallAside<bool>([&] { return platform.UnmountVolume(node, &error); });
    m_progress.hide();
    if (!unmounted) {
        ShowMessage(QStringLiteral("The image was written, but the USB disk could not be "
                                   "unmounted; do not remove it yet. ") +
                    error);
        return;
    }
    ShowMessage(QStringLiteral("Burning Successfully..."));
}

QString CBurnDialog::UnpackOntoStick(const QString& mountPoint, const QString& image)
{
    m_progress.SetText(QStringLiteral("Burning the USB disk..."));
    m_progress.SetRange(0, 100);
    m_progress.SetValue(0);

    ExtractOutcome outcome(mountPoint);
    auto* runner = new CRunCommandThread;
    m_runner = runner;
    connect(runner, &CRunCommandThread::standoutputline, this, &CBurnDialog::onUSBBurnOutput);
    connect(runner, &CRunCommandThread::standoutputline, this,
            [&outcome](const QString& line) { outcome.AddLine(line); });
    runner->SetCommand(ToolPaths::Resolve(ToolPaths::SevenZip),
                       UsbWritePlan::UnpackArguments(mountPoint, image));
    runner->Start(QThread::InheritPriority);
    runner->WaitForFinish();
    const RunOutcome end = runner->Outcome();
    m_runner = nullptr;
    delete runner;

    outcome.SetEnd(end.kind != RunOutcome::FailedToStart, end.kind == RunOutcome::Crashed,
                   end.exitCode);
    if (!outcome.Failed())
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
    default:
        why = QStringLiteral("7-Zip reported an error (code %1).").arg(end.exitCode);
        break;
    }
    return QStringLiteral("Copying the image onto the USB disk failed: ") + why;
}

void CBurnDialog::FailUsbWrite(const QString& node, const QString& message)
{
    m_progress.SetText(QStringLiteral("Finishing the USB disk..."));
    QString error;
    const bool unmounted =
        CallAside<bool>([&] { return Platform::Current().UnmountVolume(node, &error); });
    m_progress.hide();
    ShowMessage(unmounted ? message
                          : message + QStringLiteral("\nThe USB disk is still mounted; do not "
                                                     "remove it yet."));
}
