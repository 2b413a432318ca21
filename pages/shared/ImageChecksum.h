#pragma once

#include "runtime/verify/ChecksumJob.h"

#include <QObject>
#include <QString>

#include <memory>

class JobProgress;

// A page's Checksum button: the image's SHA-256 checksum worked out in the
// page's progress dialog and compared with the one its publisher lists
// beside it; the outcome is shown, and a mismatch remembered for the image
// as it is now (another file, or the same one changed, is not it).
class ImageChecksum final : public QObject
{
    Q_OBJECT
public:
    explicit ImageChecksum(JobProgress& progress, QObject* parent = nullptr);
    ~ImageChecksum() override;

    // False when no file is at image (said to the user).
    bool Start(const QString& image);
    bool Running() const;
    void Stop();

    // The words of the last mismatch found for image as it is now; empty
    // when none was found for it.
    QString MismatchFor(const QString& image) const;

signals:
    void finished();

private:
    void Finished();

    JobProgress& m_progress;
    std::unique_ptr<ChecksumJob> m_job;
    QString m_stamp;
    QStringList m_problems;
    QString m_mismatchStamp;
    QString m_mismatchText;
};
