/*
 * Runs the write dialog: the user picks an ISO file and either an optical burner or a USB stick,
 * and the image is burned to disc or written to the stick as a background job. The constructor
 * builds the form, hands the burner list to a DriveScan that fills it, and routes the progress
 * dialog's cancel to onStop. Writing and Checking gate onBurn and OnChecksum, so only one write or
 * checksum runs at a time; a blocked request just shows the progress dialog again. A known
 * checksum mismatch for the chosen image must be accepted before writing. The radio buttons decide
 * which controls are enabled and refresh both drive lists.
 */
#include "pages/burn/CBurnDialog.h"

#include "pages/shared/DriveMatcher.h"
#include "pages/shared/DriveRows.h"
#include "pages/shared/DriveScan.h"
#include "pages/shared/ImageChecksum.h"
#include "pages/shared/ShowOutcome.h"
#include "platform/IPlatform.h"
#include "platform/Platform.h"
#include "platform/StickWriteJob.h"
#include "runtime/disc/BurnCommand.h"
#include "runtime/disc/DiscBurnJob.h"
#include "runtime/stick/UsbWritePlan.h"
#include "runtime/tools/DebugCategories.h"
#include "widgets/ButtonShortcut.h"
#include "widgets/CImageButton.h"
#include "widgets/CMyComboBox.h"
#include "widgets/EmptyListText.h"
#include "widgets/FileDialogs.h"
#include "widgets/FormParts.h"
#include "widgets/Messages.h"

#include <QCheckBox>
#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// WriteUsb passes the combo's text, not its index, on as the scheme, so this text is what
// UsbWritePlan receives.
const QString kGpt = QStringLiteral("GPT(required for UEFI boot)");
// Must match kGpt's position in the list BuildForm fills.
constexpr int kGptIndex = 1;
constexpr int kPictureOkY = 123;

} // namespace

CBurnDialog::CBurnDialog(QWidget* parent)
    : ImageDialog(parent), m_progress(this), m_jobProgress(m_progress), m_checksum(m_jobProgress)
{
    BuildForm();
    // Made after BuildForm because it needs the burner list to exist.
    m_scan = std::make_unique<DriveScan>(m_dvdlist);
    connect(m_scan.get(), &DriveScan::line, this, &CBurnDialog::onLineOutput);
    connect(&m_progress, &CProgressDialog::SigCancel, this, &CBurnDialog::onStop);

    connect(m_browser, qOverload<>(&CImageButton::clicked), this, &CBurnDialog::onBrowser);
    ButtonShortcut::Bind(this, QKeySequence::Open, m_browser);
    connect(m_checksumButton, qOverload<>(&CImageButton::clicked), this, &CBurnDialog::OnChecksum);
    connect(m_back, qOverload<>(&CImageButton::clicked), this, &CBurnDialog::onBack);
    connect(m_burn, qOverload<>(&CImageButton::clicked), this, &CBurnDialog::onBurn);
    connect(m_volumelab, &QLineEdit::textChanged, this, &CBurnDialog::OnVolumeLabTextChange);
    connect(m_ptlist, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CBurnDialog::OnMBRSelect);
    // In an exclusive pair, toggling one radio also toggles the other, so one connection covers
    // both.
    connect(m_rdvd, &QRadioButton::toggled, this, &CBurnDialog::OnRadioSelected);

    // Called once so the enabled controls match the initially checked disc radio and both lists
    // get filled.
    OnRadioSelected();

    if (parent)
        connect(parent, SIGNAL(sigdrivechange()), this, SLOT(InitializeUSBAndDVDComboBox()));
}

// A write or scan still running when the program ends is stopped with it.
CBurnDialog::~CBurnDialog() = default;

bool CBurnDialog::Writing() const
{
    // Either job pointer is null until the first write of its kind.
    return (m_discBurn && m_discBurn->IsRunning()) || (m_usbWrite && m_usbWrite->IsRunning());
}

bool CBurnDialog::Scanning() const
{
    return m_scan->Scanning();
}

void CBurnDialog::BuildForm()
{
    setObjectName(QStringLiteral("CBurnDialog"));
    SetBackgroundImage(QStringLiteral(":/nwu/page1"));
    setWindowTitle(QStringLiteral("Dialog"));

    m_isofile = MakeField<QLineEdit>(this, "isofile", 135, 26, 306, 23);
    m_isofile->setReadOnly(true);
    m_browser = MakeButton(this, "browser", QStringLiteral(":/nwu/Broswe"), 462, 26);
    m_checksumButton = MakeButton(this, "checksum", QStringLiteral(":/nwu/checksum"), 558, 26);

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
    m_verify = new QCheckBox(QStringLiteral("Verify after writing"), this);
    m_verify->setObjectName(QStringLiteral("verify"));
    m_verify->setToolTip(QStringLiteral("Read every file back from the stick and compare it with "
                                        "the image before saying the write succeeded."));
    m_verify->setChecked(true);
    m_verify->adjustSize();
    // Right-aligned with the fields below it.
    m_verify->move(405 + 208 - m_verify->width(), 182);

    m_back = MakeButton(this, "back", QStringLiteral(":/nwu/backwhite"), 145, 405);
    m_burn = MakeButton(this, "burn", QStringLiteral(":/nwu/burn"), 279, 405);
}

// This method and carry_cdb delegate to the current platform.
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
    // A cancelled dialog or a path that no longer exists leaves the previous choice in place.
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
    // setText below emits textChanged again; this early return ends that second call.
    if (upper == text)
        return;
    const int cursor = m_volumelab->cursorPosition();
    m_volumelab->setText(upper);
    // Typing "x" after "AB" gives "ABx" with cursor 3; the text becomes "ABX" and the cursor stays
    // at 3. qMin keeps it in range if the new text is shorter.
    m_volumelab->setCursorPosition(qMin(cursor, m_volumelab->text().size()));
}

void CBurnDialog::OnMBRSelect()
{
    // GPT fixes the file system to the first entry, FAT32, and locks the choice.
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
    m_verify->setEnabled(!disc);
    // A disc has no file system choice; for a stick the partition scheme decides.
    if (disc)
        m_sysfilelist->setEnabled(false);
    else
        OnMBRSelect();

    // The current choices are remembered, both lists are refilled, then the choices are selected
    // again by their text.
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
    // Type 0 refreshes both lists, 1 only the burners, 2 only the sticks.
    if (type == 0 || type == 2) {
        QList<DriveRows::Row> rows;
        const QStringList drives = Platform::Current().RemovableDrives();
        for (const QString& drive : drives)
            rows << DriveRows::Row{drive, QString()};
        DriveRows::Replace(m_usblist, rows, m_usblist->currentText());
    }
    if (type == 0 || type == 1)
        m_scan->Refresh();
}

void CBurnDialog::onLineOutput(const QString& line)
{
    m_scan->TakeLine(line);
}

void CBurnDialog::onBurn()
{
    // One write at a time: a second one would fight the first for the drive or stick.
    if (Writing() || Checking()) {
        // Shows the progress of the job that is already running.
        m_progress.show();
        return;
    }
    const QString image = m_isofile->text().trimmed();
    if (!BurnCommand::IsValidImage(image)) {
        ShowPictureNotice(QStringLiteral(":/nwu/burn-fails"), kPictureOkY);
        return;
    }
    if (!WriteDespiteChecksum(image))
        return;
    if (m_rusb->isChecked()) {
        // An empty stick list shows the insert notice instead of a write.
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
    // No row is selected; the message tells an empty list apart from a missing choice.
    if (m_dvdlist->currentIndex() < 0) {
        ShowMessage(m_dvdlist->count() == 0
                        ? QStringLiteral("No CD/DVD burner was found. Connect one, or write the "
                                         "image to a USB stick instead.")
                        : QStringLiteral("Please select the CD/DVD burner to write to."));
        return;
    }
    // The row's data, not its shown text, identifies the burner. Any earlier job is destroyed
    // here, since Writing was false.
    m_discBurn = std::make_unique<DiscBurnJob>(m_dvdlist->currentData().toString(), image);
    connect(m_discBurn.get(), &DiscBurnJob::line, this, &CBurnDialog::onDVDBurnOutput);
    // The dialog goes before the message comes.
    m_jobProgress.Bind(m_discBurn.get());
    connect(m_discBurn.get(), &Job::finished, this, &CBurnDialog::onDVDBurnFinished);
    m_discBurn->Start();
}

void CBurnDialog::onDVDBurnOutput(const QString& line)
{
    qCDebug(lcToolOutput) << "CBurnDialog::onDVDBurnOutput" << line;
}

void CBurnDialog::onDVDBurnFinished()
{
    // Called when the burn ends, after the progress binding has closed the dialog.
    ShowOutcome(m_discBurn->Outcome());
}

void CBurnDialog::onUSBBurnOutput(const QString& line)
{
    qCDebug(lcToolOutput) << "CBurnDialog::onUSBBurnOutput" << line;
}

bool CBurnDialog::Checking() const
{
    return m_checksum.Running();
}

void CBurnDialog::OnChecksum()
{
    if (Writing() || Checking()) {
        m_progress.show();
        return;
    }
    m_checksum.Start(m_isofile->text().trimmed());
}

bool CBurnDialog::WriteDespiteChecksum(const QString& image)
{
    const QString mismatch = m_checksum.MismatchFor(image);
    // An empty string means no mismatch is known, and the write goes ahead without asking.
    return mismatch.isEmpty() ||
           AskInWords(mismatch + QStringLiteral("\n\nWrite it all the same?"));
}

void CBurnDialog::onStop()
{
    // Any running checksum is stopped first, whatever the write state.
    m_checksum.Stop();
    if (!m_usbWrite || !m_usbWrite->IsRunning())
        return;
    m_usbWrite->Stop();
    // The step that runs still ends and the stick is unmounted meanwhile: said.
    if (m_usbWrite->IsRunning())
        m_progress.show();
}

void CBurnDialog::OnUsbWriteFinished()
{
    ShowOutcome(m_usbWrite->Outcome());
}

void CBurnDialog::WriteUsb(const QString& image)
{
    const QString node = m_usblist->currentText().trimmed();
    // Only an answer of 1 goes on to formatting.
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
    // The image must fit on the stick with headroom to spare, or nothing is written.
    if (!UsbWritePlan::HasHeadroom(capacity, imageSize)) {
        ShowPictureNotice(QStringLiteral(":/nwu/insufficient_space"), kPictureOkY);
        return;
    }
    StickWriteJob::Choice choice;
    choice.node = node;
    choice.image = image;
    // The file system written can differ from the one chosen, depending on the scheme and the
    // stick's capacity.
    choice.fileSystem =
        UsbWritePlan::EffectiveFileSystem(scheme, m_sysfilelist->currentText().trimmed(), capacity);
    choice.label = m_volumelab->text().trimmed();
    choice.mbr = UsbWritePlan::IsMbr(scheme);
    choice.verify = m_verify->isChecked();
    m_usbWrite = std::make_unique<StickWriteJob>(Platform::Current(), choice);
    // Questions the job asks while running go through m_questions.
    m_usbWrite->SetQuestions(&m_questions);
    connect(m_usbWrite.get(), &StickWriteJob::line, this, &CBurnDialog::onUSBBurnOutput);
    // The progress dialog follows this job before its end is reported.
    m_jobProgress.Bind(m_usbWrite.get());
    connect(m_usbWrite.get(), &Job::finished, this, &CBurnDialog::OnUsbWriteFinished);
    m_usbWrite->Start();
}
