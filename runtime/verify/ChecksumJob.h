#pragma once

#include "runtime/jobs/Job.h"
#include "runtime/verify/ChecksumFile.h"
#include "runtime/verify/Hasher.h"

#include <QString>

#include <atomic>
#include <optional>

class QTimer;

// The checksum of an image file, worked out aside with progress, speed and
// Stop, and compared with the one its publisher lists when that is known.
// A mismatch fails the job with both checksums in its text.
class ChecksumJob final : public Job
{
    Q_OBJECT
public:
    enum Verdict
    {
        NotCompared,
        Match,
        Mismatch
    };

    // expected: the published checksum (its algorithm then decides), or none.
    ChecksumJob(const QString& image, Hasher::Algorithm algorithm,
                const std::optional<ChecksumFile::Expected>& expected = std::nullopt,
                QObject* parent = nullptr);

    QString Checksum() const { return m_checksum; }
    Hasher::Algorithm Algorithm() const { return m_algorithm; }
    Verdict Result() const { return m_verdict; }

protected:
    void Run() override;
    QString StoppedText() const override;

private:
    void Hashed();

    QString m_image;
    Hasher::Algorithm m_algorithm;
    std::optional<ChecksumFile::Expected> m_expected;
    qint64 m_size = 0;
    std::atomic<qint64> m_done{0};
    QString m_checksum;
    QString m_error;
    Verdict m_verdict = NotCompared;
    QTimer* m_poll = nullptr;
};
