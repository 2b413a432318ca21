#include "pages/copy/CPage5.h"

#include "pages/burn/BurnCommand.h"
#include "pages/copy/CopyCommand.h"
#include "pages/copy/ReadcdProgress.h"
#include "pages/shared/DriveRows.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/DebugCategories.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/CImageButton.h"
#include "widgets/EmptyListText.h"
#include "widgets/FileDialogs.h"
#include "widgets/FormParts.h"
#include "widgets/Messages.h"

#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>

CPage5::CPage5(QWidget* parent) : ImageDialog(parent), m_progress(this)
{
    BuildForm();

    connect(m_browser, qOverload<>(&CImageButton::clicked), this, &CPage5::OnBrowser);
    connect(m_back, qOverload<>(&CImageButton::clicked), this, &QWidget::close);
    connect(m_start, qOverload<>(&CImageButton::clicked), this, &CPage5::OnStart);
    connect(m_eject, qOverload<>(&CImageButton::clicked), this, &CPage5::OnEject);
    connect(&m_progress, &CProgressDialog::SigCancel, this, &CPage5::StopCreate);
    if (parent)
        connect(parent, SIGNAL(sigdrivechange()), this, SLOT(InitializeDVDComboBox()));

    InitializeDVDComboBox();
}

CPage5::~CPage5()
{
    if (m_runner)
        EndRead();
    // Scans and ejects still running are stopped with the page.
    for (const QPointer<CRunCommandThread>& runner : std::as_const(m_detached))
        delete runner.data();
}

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

CRunCommandThread* CPage5::StartDetached(const QString& program, const QStringList& arguments)
{
    auto* runner = new CRunCommandThread;
    connect(runner, &CRunCommandThread::sigfinished, this, [runner] { runner->deleteLater(); });
    runner->SetCommand(program, arguments);
    m_detached.removeAll(nullptr);
    m_detached.append(runner);
    return runner;
}

void CPage5::InitializeDVDComboBox()
{
    // One scan at a time: a change while it runs is answered by one more scan
    // after it, never by a second list beside it.
    if (m_scanner) {
        m_rescan = true;
        return;
    }
    m_rescan = false;
    m_scanRows.clear();
    CRunCommandThread* runner =
        StartDetached(ToolPaths::Resolve(ToolPaths::Cdrecord), BurnCommand::ScanArguments());
    m_scanner = runner;
    connect(runner, &CRunCommandThread::standoutputline, this, &CPage5::onLineOutput);
    connect(runner, &CRunCommandThread::sigfinished, this, &CPage5::OnScanFinished);
    runner->Start(QThread::InheritPriority);
}

void CPage5::onLineOutput(const QString& line)
{
    if (!m_scanner) {
        DriveRows::AddScanLine(m_dvdlist, line, m_dvdlist->currentText());
        return;
    }
    DriveRows::Row row;
    if (DriveRows::RowOf(line, &row))
        m_scanRows << row;
}

void CPage5::OnScanFinished()
{
    m_scanner = nullptr;
    // The row chosen now, also one chosen during the scan, stays chosen.
    DriveRows::Replace(m_dvdlist, m_scanRows, m_dvdlist->currentText());
    m_scanRows.clear();
    if (m_rescan)
        InitializeDVDComboBox();
}

void CPage5::OnBrowser()
{
    m_lineEdit->setText(Util::SaveFileDialog(this, QStringLiteral("ISO Files(*.ISO)")));
}

void CPage5::OnEject()
{
    if (m_dvdlist->currentIndex() < 0) {
        ShowMessage(m_dvdlist->count() == 0
                        ? QStringLiteral("No CD/DVD drive was found, so there is no disc to eject.")
                        : QStringLiteral("Please select the drive whose disc to eject."));
        return;
    }
    StartDetached(ToolPaths::Resolve(ToolPaths::Cdrecord),
                  CopyCommand::EjectArguments(m_dvdlist->currentData().toString()))
        ->Start(QThread::InheritPriority);
}

void CPage5::OnStart()
{
    if (m_dvdlist->currentIndex() < 0) {
        ShowMessage(
            QStringLiteral("No CD/DVD drive is selected. Please select the drive to copy."));
        return;
    }
    const QString file = m_lineEdit->text();
    if (file.isEmpty()) {
        ShowMessage(QStringLiteral("Please select the iso file to save."));
        return;
    }
    const QString address = m_dvdlist->currentData().toString();
    if (m_runner)
        EndRead();

    m_runner = new CRunCommandThread;
    m_runner->SetCommand(ToolPaths::Resolve(ToolPaths::Readcd),
                         CopyCommand::ReadArguments(address, file));
    connect(m_runner, &CRunCommandThread::standoutputline, this, &CPage5::OnReadLineOutput);
    connect(m_runner, &CRunCommandThread::sigfinished, this, &CPage5::OnReadFinished);
    m_endSeen = false;
    m_endSectors = 0;
    m_sectorSize = kDefaultSectorSize;
    m_readErrors = DiscToolErrors(DiscToolErrors::Read, file);
    m_output.Arm(file);
    m_runner->Start(QThread::InheritPriority);

    // Busy until the read tells how many sectors it reads.
    m_progress.SetRange(0, 0);
    m_progress.SetValue(0);
    m_progress.SetText(QStringLiteral("Start reading..."));
    m_progress.show();
    m_progress.DisableCancel();
}

void CPage5::OnReadLineOutput(const QString& line)
{
    QString text = line;
    int end = 0;
    QString rest;
    ReadcdProgress::ParseSectorSize(line, &m_sectorSize);
    if (!m_endSeen && ReadcdProgress::ParseEnd(line, &end, &rest)) {
        m_endSeen = true;
        m_endSectors = end;
        text = rest;
        m_progress.SetRange(0, end);
        m_progress.SetText(QStringLiteral("Reading Disc..."));
        m_progress.SetValue(0);
    }
    int address = 0;
    if (ReadcdProgress::ParseAddress(text, &address)) {
        m_progress.SetValue(address);
        if (m_endSeen && m_progress.IsComplete())
            m_progress.SetText(QStringLiteral("Reading is completed,please wait a few seconds..."));
    }
    qCDebug(lcToolOutput) << "CPage5::OnReadLineOutput" << line;
    m_readErrors.Feed(line);
}

void CPage5::OnReadFinished()
{
    m_progress.hide();
    auto* runner = qobject_cast<CRunCommandThread*>(sender());
    RunOutcome outcome;
    if (runner) {
        outcome = runner->Outcome();
        runner->deleteLater();
        if (runner == m_runner)
            m_runner = nullptr;
    }
    const QString file = m_output.Path();
    QString failure = m_readErrors.FailureText(outcome);
    // An exit code of 0 is no proof: the file must hold what the disc has.
    if (failure.isEmpty()) {
        const QString shortfall = ReadOutputFile::Shortfall(file, m_endSectors, m_sectorSize);
        if (!shortfall.isNull())
            failure = QStringLiteral("Copying the disc failed: ") + shortfall;
    }
    if (failure.isEmpty()) {
        m_output.Disarm();
        ShowFolderMessage(QStringLiteral("Copy CD/DVD successfully!"),
                          QFileInfo(file).absolutePath());
        return;
    }
    if (m_output.RemoveIfWritten())
        failure += QStringLiteral(" The incomplete ISO file was removed.");
    ShowMessage(failure);
}

void CPage5::StopCreate()
{
    if (m_runner)
        EndRead();
}

void CPage5::EndRead()
{
    m_runner->terminate();
    // Deleting waits for the tool to end, so its file can go safely.
    delete m_runner;
    m_runner = nullptr;
    m_output.RemoveIfWritten();
}
