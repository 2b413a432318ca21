/*
 * Hashes an image file on a worker and compares the result with a published checksum when one is
 * given. Run resets the job's state, starts a timer and hands the read loop to RunAside. The loop
 * stores the bytes done in an atomic counter, and the timer reports that counter every 100 ms on
 * the job's own thread. Hashed, passed as the follow-up, turns the outcome into a success, a
 * failure or a verdict.
 */
#include "runtime/verify/ChecksumJob.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kBlock = 4 * 1024 * 1024;
constexpr int kPollMs = 100;

QString Source(const ChecksumFile::Expected& expected)
{
    return expected.source.isEmpty() ? QStringLiteral("the checksum given")
                                     : QFileInfo(expected.source).fileName();
}

} // namespace

ChecksumJob::ChecksumJob(const QString& image, Hasher::Algorithm algorithm,
                         const std::optional<ChecksumFile::Expected>& expected, QObject* parent)
    : Job(parent), m_image(image), m_algorithm(expected ? expected->algorithm : algorithm),
      m_expected(expected), m_poll(new QTimer(this))
{
    m_poll->setInterval(kPollMs);
    // The timer reads only m_done, an atomic, so progress crosses from the worker without a lock.
    connect(m_poll, &QTimer::timeout, this, [this] { SetProgress(m_done.load(), m_size, true); });
}

void ChecksumJob::Run()
{
    // Cleared first, so a job run again does not show the last run's checksum, error or verdict.
    m_checksum.clear();
    m_error.clear();
    m_verdict = NotCompared;
    m_done = 0;
    m_size = QFileInfo(m_image).size();
    SetStep(QStringLiteral("Computing the %1 checksum of %2...")
                .arg(Hasher::Name(m_algorithm), QFileInfo(m_image).fileName()));
    SetProgress(0, m_size, true);
    m_poll->start();
    // The worker gets copies of the path and algorithm rather than reading the members.
    const QString image = m_image;
    const Hasher::Algorithm algorithm = m_algorithm;
    RunAside(
        [this, image, algorithm] {
            const int fd =
                ::open(QFile::encodeName(image).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) {
                m_error = QStringLiteral("%1 could not be opened (%2).")
                              .arg(image, QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            Hasher hasher(algorithm);
            QByteArray block(kBlock, Qt::Uninitialized);
            qint64 done = 0;
            for (;;) {
                // Stop is checked once per 4 MiB block; a stopped run leaves m_checksum empty.
                if (IsStopping())
                    break;
                const ssize_t got = ::read(fd, block.data(), size_t(kBlock));
                // A read cut short by a signal is retried, not counted as a failure.
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0) {
                    m_error = QStringLiteral("reading %1 failed at byte %2 (%3).")
                                  .arg(image)
                                  .arg(done)
                                  .arg(QString::fromLocal8Bit(std::strerror(errno)));
                    break;
                }
                // Zero bytes means end of file. The digest is taken only then, since Result spends
                // the hasher.
                if (got == 0) {
                    m_checksum = hasher.Result();
                    break;
                }
                hasher.Add(block.constData(), got);
                done += got;
                m_done = done;
            }
            ::close(fd);
        },
        [this] { Hashed(); });
}

void ChecksumJob::Hashed()
{
    m_poll->stop();
    SetProgress(m_done.load(), m_size, true);
    const QString name = QFileInfo(m_image).fileName();
    const QString kind = Hasher::Name(m_algorithm);
    // An open or read error takes precedence over any comparison.
    if (!m_error.isEmpty()) {
        Fail(QStringLiteral("The checksum could not be computed: %1").arg(m_error));
        return;
    }
    // Without a published checksum, the job only reports the one it computed, and m_verdict stays
    // NotCompared.
    if (!m_expected) {
        Succeed(QStringLiteral("%1 of %2:\n%3").arg(kind, name, m_checksum));
        return;
    }
    // Both sides are lower-case hex, because Hasher writes lower case and ChecksumFile lowers what
    // it reads, so a plain string compare is enough.
    if (m_checksum == m_expected->hash) {
        m_verdict = Match;
        Succeed(QStringLiteral("The %1 checksum of %2 matches %3:\n%4")
                    .arg(kind, name, Source(*m_expected), m_checksum));
        return;
    }
    m_verdict = Mismatch;
    Fail(QStringLiteral("The %1 checksum of %2 does not match %3: the image is damaged or is "
                        "not the one the checksum was published for.\nExpected: %4\nComputed: %5")
             .arg(kind, name, Source(*m_expected), m_expected->hash, m_checksum));
}

QString ChecksumJob::StoppedText() const
{
    return QStringLiteral("The checksum was stopped.");
}
