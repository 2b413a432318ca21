/*
 * Runs readom into m_file, reading each of its lines for the announced sector count, the sector
 * reached, the sector size and errors. When the tool ends, Ended looks first at the tool's
 * outcome, then at whether the file holds the announced sectors. m_output is armed in Run and
 * disarmed on success. On failure the file is removed in the background before Fail, and only when
 * this read wrote it.
 */
#include "runtime/disc/DiscReadJob.h"

#include "runtime/disc/CopyCommand.h"
#include "runtime/disc/ReadcdProgress.h"
#include "runtime/tools/DebugCategories.h"
#include "runtime/tools/ToolPaths.h"

#include <QDebug>
#include <QFileInfo>

#include <memory>

DiscReadJob::DiscReadJob(const QString& address, const QString& file, QObject* parent)
    : Job(parent), m_address(address), m_file(file)
{
}

DiscReadJob::~DiscReadJob()
{
    // Whether the job runs is taken before EndNow, because afterwards it would no longer count as
    // running and the partial file would stay.
    const bool running = IsRunning();
    EndNow();
    if (running)
        m_output.RemoveIfWritten();
}

QString DiscReadJob::SuccessText()
{
    return QStringLiteral("Copy CD/DVD successfully!");
}

void DiscReadJob::Run()
{
    // Busy until the read tells how many sectors it reads.
    SetStep(QStringLiteral("Start reading..."));
    // A maximum of 0 shows the bar as busy.
    SetProgress(0, 0);
    SetCanStop(false);
    // State is reset on each Run; the sector size falls back to 2048 until a line gives another.
    m_endSeen = false;
    m_endSectors = 0;
    m_sectorSize = kDefaultSectorSize;
    m_errors = DiscToolErrors(DiscToolErrors::Read, m_file);
    m_output.Arm(m_file);
    Tool tool;
    tool.program = ToolPaths::Resolve(ToolPaths::Readcd);
    tool.arguments = CopyCommand::ReadArguments(m_address, m_file);
    RunTool(
        tool, [this](const QString& text) { TakeLine(text); },
        [this](const RunOutcome& end) { Ended(end); });
}

void DiscReadJob::TakeLine(const QString& text)
{
    qCDebug(lcToolOutput) << "DiscReadJob" << text;
    QString rest = text;
    ReadcdProgress::ParseSectorSize(text, &m_sectorSize);
    int end = 0;
    QString afterEnd;
    // Only the first "end:" line sets the total. Its remainder may still hold an address, so that
    // is what is searched next.
    if (!m_endSeen && ReadcdProgress::ParseEnd(text, &end, &afterEnd)) {
        m_endSeen = true;
        m_endSectors = end;
        rest = afterEnd;
        SetProgress(0, end);
        SetStep(QStringLiteral("Reading Disc..."));
    }
    int address = 0;
    if (ReadcdProgress::ParseAddress(rest, &address)) {
        SetProgress(address, Maximum());
        if (m_endSeen && address == Maximum())
            SetStep(QStringLiteral("Reading is completed,please wait a few seconds..."));
    }
    m_errors.Feed(text);
}

void DiscReadJob::Ended(const RunOutcome& end)
{
    QString failure = m_errors.FailureText(end);
    // An exit code of 0 is no proof: the file must hold what the disc has.
    if (failure.isEmpty()) {
        // A null shortfall means the file is long enough for the announced sectors at the sector
        // size seen.
        const QString shortfall = ReadOutputFile::Shortfall(m_file, m_endSectors, m_sectorSize);
        if (!shortfall.isNull())
            failure = QStringLiteral("Copying the disc failed: ") + shortfall;
    }
    if (failure.isEmpty()) {
        m_output.Disarm();
        Succeed(SuccessText(), QFileInfo(m_file).absolutePath());
        return;
    }
    // Removing a large file may take a while.
    SetCanStop(false);
    // The background task gets its own copy, and m_output is disarmed. That way the destructor or
    // CleanUpStopped cannot remove the file a second time while the task does.
    auto output = std::make_shared<ReadOutputFile>(m_output);
    m_output.Disarm();
    // Shared so that the task's result reaches the callback that runs afterwards.
    auto removed = std::make_shared<bool>(false);
    RunAside([output, removed] { *removed = output->RemoveIfWritten(); },
             [this, failure, removed] {
                 Fail(*removed ? failure + QStringLiteral(" The incomplete ISO file was removed.")
                               : failure);
             },
             false);
}

void DiscReadJob::CleanUpStopped()
{
    // Removes the file only when this read wrote it.
    m_output.RemoveIfWritten();
}
