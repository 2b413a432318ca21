/*
 * Runs the drive-scan job and feeds its rows into the page's combo box. While a scan runs, rows
 * are collected in m_rows, and Ended swaps them in through DriveRows::Replace. A Refresh during a
 * scan only sets m_rescan. Ended then queues one more scan on a zero-delay timer and sets
 * m_queued, so Scanning stays true and further Refresh calls are absorbed.
 */
#include "pages/shared/DriveScan.h"

#include "runtime/disc/BurnCommand.h"
#include "runtime/disc/DriveCommandJob.h"

#include <QComboBox>
#include <QTimer>

DriveScan::DriveScan(QComboBox* list, QObject* parent)
    : QObject(parent), m_list(list),
      m_job(std::make_unique<DriveCommandJob>(BurnCommand::ScanArguments()))
{
    connect(m_job.get(), &DriveCommandJob::line, this, &DriveScan::line);
    connect(m_job.get(), &Job::finished, this, &DriveScan::Ended);
}

DriveScan::~DriveScan() = default;

void DriveScan::Refresh()
{
    // A scan about to start sees every change made until then.
    if (m_queued)
        return;
    if (m_job->IsRunning()) {
        m_rescan = true;
        return;
    }
    m_rows.clear();
    m_job->Start();
}

bool DriveScan::Scanning() const
{
    return m_queued || m_job->IsRunning();
}

void DriveScan::TakeLine(const QString& line)
{
    // A line with no scan running, or about to run, adds its row at once and keeps the current
    // text chosen.
    if (!Scanning()) {
        DriveRows::AddScanLine(m_list, line, m_list->currentText());
        return;
    }
    DriveRows::Row row;
    if (DriveRows::RowOf(line, &row))
        m_rows << row;
}

void DriveScan::Ended()
{
    DriveRows::Replace(m_list, m_rows, m_list->currentText());
    m_rows.clear();
    if (!m_rescan)
        return;
    // The next scan starts once the job has left its own signal.
    m_rescan = false;
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        Refresh();
    });
}
