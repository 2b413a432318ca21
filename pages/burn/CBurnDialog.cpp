#include "pages/burn/CBurnDialog.h"

#include "pages/burn/BurnCommand.h"
#include "pages/burn/BurnProgress.h"
#include "pages/burn/UsbStickWrite.h"
#include "pages/burn/UsbWritePlan.h"
#include "pages/shared/DriveMatcher.h"
#include "pages/shared/DriveRows.h"
#include "platform/IPlatform.h"
#include "platform/Platform.h"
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

namespace {

const QString kGpt = QStringLiteral("GPT(required for UEFI boot)");
constexpr int kGptIndex = 1;
constexpr int kPictureOkY = 123;

} // namespace

CBurnDialog::CBurnDialog(QWidget* parent)
    : ImageDialog(parent), m_progress(this), m_usbWrite(new UsbStickWrite(m_progress, this))
{
    BuildForm();
    connect(m_usbWrite, &UsbStickWrite::unpackOutput, this, &CBurnDialog::onUSBBurnOutput);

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
        QList<DriveRows::Row> rows;
        const QStringList drives = Platform::Current().RemovableDrives();
        for (const QString& drive : drives)
            rows << DriveRows::Row{drive, QString()};
        DriveRows::Replace(m_usblist, rows, m_usblist->currentText());
    }
    if (type != 0 && type != 1)
        return;
    // A change that comes while the scan runs (its wait keeps events flowing)
    // is answered by one more scan after it, never by a second list beside it.
    if (m_scanning) {
        m_rescan = true;
        return;
    }
    m_scanning = true;
    do {
        m_rescan = false;
        m_scanRows.clear();
        auto* runner = new CRunCommandThread;
        connect(runner, &CRunCommandThread::standoutputline, this, &CBurnDialog::onLineOutput);
        runner->SetCommand(ToolPaths::Resolve(ToolPaths::Cdrecord), BurnCommand::ScanArguments());
        runner->Start(QThread::InheritPriority);
        runner->WaitForFinish();
        delete runner;
        // The row chosen now, also one chosen during the scan, stays chosen.
        DriveRows::Replace(m_dvdlist, m_scanRows, m_dvdlist->currentText());
    } while (m_rescan);
    m_scanning = false;
}

void CBurnDialog::onLineOutput(const QString& line)
{
    if (!m_scanning) {
        DriveRows::AddScanLine(m_dvdlist, line, m_dvdlist->currentText());
        return;
    }
    DriveRows::Row row;
    if (DriveRows::RowOf(line, &row))
        m_scanRows << row;
}

void CBurnDialog::onBurn()
{
    // One write at a time: a second one would fight the first for the drive or stick.
    if (m_runner || m_usbWrite->IsRunning()) {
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
    const quint64 capacity = Util::VolumeCapacity(node);
    const quint64 imageSize = quint64(QFileInfo(image).size());
    if (!UsbWritePlan::HasHeadroom(capacity, imageSize)) {
        ShowPictureNotice(QStringLiteral(":/nwu/insufficient_space"), kPictureOkY);
        return;
    }
    UsbStickWrite::Choice choice;
    choice.node = node;
    choice.image = image;
    choice.fileSystem =
        UsbWritePlan::EffectiveFileSystem(scheme, m_sysfilelist->currentText().trimmed(), capacity);
    choice.label = m_volumelab->text().trimmed();
    choice.mbr = UsbWritePlan::IsMbr(scheme);
    m_usbWrite->Run(choice);
}
