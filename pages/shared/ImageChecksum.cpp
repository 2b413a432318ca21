/*
 * Runs a SHA-256 ChecksumJob on a chosen image and shows its progress in the page's JobProgress
 * dialog. The outcome is shown through ShowOutcome. Start records a stamp of the file's absolute
 * path, size and modification time. Finished ties a mismatch to that stamp, so MismatchFor reports
 * it only while the same file is unchanged. Each Start replaces the previous job.
 */
#include "pages/shared/ImageChecksum.h"

#include "pages/shared/JobProgress.h"
#include "pages/shared/ShowOutcome.h"
#include "widgets/Messages.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// For example, a 4096-byte file gives "path|4096|milliseconds"; writing to the file changes the
// size or the time and so no longer matches a remembered mismatch.
QString Stamp(const QString& image)
{
    const QFileInfo info(image);
    return QStringLiteral("%1|%2|%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

ImageChecksum::ImageChecksum(JobProgress& progress, QObject* parent)
    : QObject(parent), m_progress(progress)
{
}

ImageChecksum::~ImageChecksum() = default;

bool ImageChecksum::Running() const
{
    return m_job && m_job->IsRunning();
}

void ImageChecksum::Stop()
{
    if (Running())
        m_job->Stop();
}

bool ImageChecksum::Start(const QString& image)
{
    if (image.isEmpty() || !QFileInfo(image).isFile()) {
        ShowMessage(QStringLiteral("Choose the image first: its checksum is worked out from the "
                                   "file and compared with the one its publisher lists beside "
                                   "it (SHA256SUMS, a .sha256 file)."));
        return false;
    }
    const ChecksumFile::Found found = ChecksumFile::FindBeside(image);
    // The problems met while looking for a checksum file are kept, to explain an outcome where
    // nothing could be compared.
    m_problems = found.problems;
    m_stamp = Stamp(image);
    m_job = std::make_unique<ChecksumJob>(image, Hasher::Sha256, found.expected);
    m_progress.Bind(m_job.get());
    connect(m_job.get(), &Job::finished, this, &ImageChecksum::Finished);
    m_job->Start();
    return true;
}

void ImageChecksum::Finished()
{
    JobOutcome outcome = m_job->Outcome();
    if (m_job->Result() == ChecksumJob::Mismatch) {
        m_mismatchStamp = m_stamp;
        m_mismatchText = outcome.text;
    } else if (m_job->Result() == ChecksumJob::Match && m_mismatchStamp == m_stamp) {
        m_mismatchStamp.clear();
    }
    // The explanation is added only when the job completed without comparing. A stopped or failed
    // job keeps its own text.
    if (m_job->Result() == ChecksumJob::NotCompared && outcome.IsDone())
        outcome.text += m_problems.isEmpty()
                            ? QStringLiteral("\nNo checksum file beside the image names it: "
                                             "compare this one with the checksum its publisher "
                                             "lists.")
                            : QLatin1Char('\n') + m_problems.join(QLatin1Char('\n'));
    ShowOutcome(outcome);
    emit finished();
}

QString ImageChecksum::MismatchFor(const QString& image) const
{
    // An empty remembered stamp never matches, so before any mismatch every image answers empty.
    return !m_mismatchStamp.isEmpty() && m_mismatchStamp == Stamp(image) ? m_mismatchText
                                                                         : QString();
}
