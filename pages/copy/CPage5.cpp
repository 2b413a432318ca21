/*
 * Reads a disc from a chosen optical drive into an ISO file, and ejects discs on request. A
 * DriveScan fills the drive list and refreshes whenever the parent signals a drive change; a read
 * is a DiscReadJob bound to the page's progress dialog, whose cancel stops it. One read is held at
 * a time, while eject jobs pile up until they have finished.
 */
#include "pages/copy/CPage5.h"

#include "pages/shared/DriveScan.h"
#include "pages/shared/ShowOutcome.h"
#include "runtime/disc/CopyCommand.h"
#include "runtime/disc/DiscReadJob.h"
#include "runtime/disc/DriveCommandJob.h"
#include "widgets/CImageButton.h"
#include "widgets/EmptyListText.h"
#include "widgets/FileDialogs.h"
#include "widgets/FormParts.h"
#include "widgets/Messages.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace {

const QString kStillLooking =
    QStringLiteral("The CD/DVD drives are still being looked for. Please try again in a moment.");

} // namespace

CPage5::CPage5(QWidget* parent) : ImageDialog(parent), m_progress(this), m_jobProgress(m_progress)
{
    BuildForm();
    // The scan has to exist before InitializeDVDComboBox runs below, since that slot refreshes
    // through it.
    m_scan = std::make_unique<DriveScan>(m_dvdlist);
    connect(m_scan.get(), &DriveScan::line, this, &CPage5::onLineOutput);

    connect(m_browser, qOverload<>(&CImageButton::clicked), this, &CPage5::OnBrowser);
    connect(m_back, qOverload<>(&CImageButton::clicked), this, &QWidget::close);
    connect(m_start, qOverload<>(&CImageButton::clicked), this, &CPage5::OnStart);
    connect(m_eject, qOverload<>(&CImageButton::clicked), this, &CPage5::OnEject);
    connect(&m_progress, &CProgressDialog::SigCancel, this, &CPage5::StopCreate);
    // This old-style connect looks the signal up by name at run time, so a parent without
    // sigdrivechange only gets a warning and the list is then filled just once.
    if (parent)
        connect(parent, SIGNAL(sigdrivechange()), this, SLOT(InitializeDVDComboBox()));

    InitializeDVDComboBox();
}

// A read still running ends with the page and removes what it wrote; scans
// and ejects still running are stopped with it.
CPage5::~CPage5() = default;

void CPage5::BuildForm()
{
    setObjectName(QStringLiteral("CPage5"));
    SetBackgroundImage(QStringLiteral(":/nwu/page5"));
    setWindowTitle(QStringLiteral("Dialog"));

    m_dvdlist = MakeField<QComboBox>(this, "dvdlist", 20, 147, 476, 26);
    ShowWhenEmpty(m_dvdlist, QStringLiteral("No CD/DVD drive found"));
    m_eject = MakeButton(this, "eject", QStringLiteral(":/nwu/refresh"), 508, 147);
    m_formatlist = MakeField<QComboBox>(this, "formatlist", 159, 270, 191, 27);
    m_formatlist->addItem(QStringLiteral("ISO Format"));
    m_lineEdit = MakeField<QLineEdit>(this, "lineEdit", 20, 334, 476, 28);
    m_lineEdit->setReadOnly(true);
    m_browser = MakeButton(this, "browser", QStringLiteral(":/nwu/filedialog"), 508, 334);
    m_back = MakeButton(this, "back", QStringLiteral(":/nwu/backwhite"), 10, 417);
    m_start = MakeButton(this, "start", QStringLiteral(":/nwu/start"), 546, 417);
}

bool CPage5::Scanning() const
{
    return m_scan->Scanning();
}

void CPage5::InitializeDVDComboBox()
{
    m_scan->Refresh();
}

void CPage5::onLineOutput(const QString& line)
{
    m_scan->TakeLine(line);
}

void CPage5::OnBrowser()
{
    m_lineEdit->setText(Util::SaveFileDialog(this, QStringLiteral("ISO Files(*.ISO)")));
}

void CPage5::OnEject()
{
    if (m_dvdlist->currentIndex() < 0) {
        // currentIndex is -1 while the list is empty or nothing is picked; the message says which
        // case, a running scan first.
        ShowMessage(Scanning() ? kStillLooking
                    : m_dvdlist->count() == 0
                        ? QStringLiteral("No CD/DVD drive was found, so there is no disc to eject.")
                        : QStringLiteral("Please select the drive whose disc to eject."));
        return;
    }
    // Finished ejects are dropped before a new one is added, so several can run at once and only
    // running ones stay held.
    m_ejects.erase(std::remove_if(m_ejects.begin(), m_ejects.end(),
                                  [](const std::unique_ptr<DriveCommandJob>& eject) {
                                      return !eject->IsRunning();
                                  }),
                   m_ejects.end());
    m_ejects.push_back(std::make_unique<DriveCommandJob>(
        CopyCommand::EjectArguments(m_dvdlist->currentData().toString())));
    m_ejects.back()->Start();
}

void CPage5::OnStart()
{
    if (m_dvdlist->currentIndex() < 0) {
        ShowMessage(Scanning() ? kStillLooking
                    : m_dvdlist->count() == 0
                        ? QStringLiteral("No CD/DVD drive was found.")
                        : QStringLiteral("No CD/DVD drive is selected. Please select the drive to "
                                         "copy."));
        return;
    }
    const QString file = m_lineEdit->text();
    if (file.isEmpty()) {
        ShowMessage(QStringLiteral("Please select the iso file to save."));
        return;
    }
    // A read still running (its dialog closed) ends without a word and its
    // partial file goes before the new one starts.
    NewRead(m_dvdlist->currentData().toString(), file);
    m_read->Start();
}

void CPage5::NewRead(const QString& address, const QString& file)
{
    // The old job is reset first, so it is gone before the new one is built and bound to the same
    // dialog.
    m_read.reset();
    m_read = std::make_unique<DiscReadJob>(address, file);
    // The dialog goes before the message comes.
    m_jobProgress.Bind(m_read.get());
    connect(m_read.get(), &Job::finished, this, &CPage5::OnReadFinished);
}

void CPage5::OnReadLineOutput(const QString& line)
{
    // A line that comes with no read makes an empty one to take it, so TakeLine always has a job.
    if (!m_read)
        NewRead(QString(), QString());
    m_read->TakeLine(line);
}

void CPage5::OnReadFinished()
{
    // m_read is reset only by NewRead, so it still holds the job that just finished when its
    // outcome is shown.
    ShowOutcome(m_read->Outcome());
}

void CPage5::StopCreate()
{
    // Cancel with no read yet does nothing.
    if (m_read)
        m_read->Stop();
}
