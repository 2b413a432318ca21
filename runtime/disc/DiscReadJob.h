#pragma once

#include "runtime/disc/DiscToolErrors.h"
#include "runtime/disc/ReadOutputFile.h"
#include "runtime/jobs/Job.h"

#include <QString>

// Reading the disc in an optical drive into an ISO file with readom. The
// read is whole only when the file holds every sector readom announced; a
// read that failed, fell short or was stopped leaves no file behind (but
// never removes a file it did not write). Stop is not offered while it runs;
// a stopped read tells nothing.
class DiscReadJob final : public Job
{
    Q_OBJECT
public:
    // address: the drive's SCSI address ("1,0,0"); file: the ISO file to write.
    DiscReadJob(const QString& address, const QString& file, QObject* parent = nullptr);
    // A read still running ends at once and removes what it wrote.
    ~DiscReadJob() override;

    QString File() const { return m_file; }
    // One line of readom's: the sectors to read ("end:", the first one of the
    // read), the sector reached ("addr:"), the sector size, its errors.
    void TakeLine(const QString& text);

    static QString SuccessText();

protected:
    void Run() override;
    void CleanUpStopped() override;
    QString StoppedText() const override { return {}; }

private:
    void Ended(const RunOutcome& end);

    static constexpr int kDefaultSectorSize = 2048;

    QString m_address;
    QString m_file;
    bool m_endSeen = false;
    int m_endSectors = 0;
    int m_sectorSize = kDefaultSectorSize;
    DiscToolErrors m_errors{DiscToolErrors::Read};
    ReadOutputFile m_output;
};
