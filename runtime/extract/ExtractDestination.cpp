#include "runtime/extract/ExtractDestination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kStagingTries = 100;

QString RandomPart()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString part;
    for (int i = 0; i < 8; ++i)
        part += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(62)]);
    return part;
}

} // namespace

ExtractDestination::~ExtractDestination()
{
    RemoveStaging();
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<ExtractDestination> ExtractDestination::Open(const QString& path, QString* error)
{
    // The folder as the dialog named it, a link there resolved once now.
    const QFileInfo info(path);
    const QString resolved = info.isSymLink() ? info.canonicalFilePath() : QDir::cleanPath(path);
    const int fd = ::open(QFile::encodeName(resolved).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int saved = errno;
        if (fd >= 0)
            ::close(fd);
        *error = saved == ENOENT
                     ? QStringLiteral("Cannot extract into %1: the folder is gone.").arg(path)
                     : QStringLiteral("Cannot extract into %1: the folder cannot be "
                                      "opened.")
                           .arg(path);
        return nullptr;
    }
    std::unique_ptr<ExtractDestination> dest(new ExtractDestination);
    dest->m_path = resolved;
    dest->m_fd = fd;
    dest->m_device = st.st_dev;
    dest->m_inode = st.st_ino;
    dest->m_tree = StagedTree(fd, resolved);
    return dest;
}

int ExtractDestination::MakeStaging()
{
    if (m_stagingFd >= 0)
        return 0;
    for (int i = 0; i < kStagingTries; ++i) {
        const QString name = QStringLiteral(".orvane-extract-") + RandomPart();
        const QByteArray encoded = QFile::encodeName(name);
        if (::mkdirat(m_fd, encoded.constData(), S_IRWXU) != 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        const int fd =
            ::openat(m_fd, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st
        {
        };
        // Whoever owns the folder could have put a folder of theirs in its
        // place between the two calls: only ours is used. (Its bits say
        // little: FAT and exFAT show the same ones for every folder.)
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
            const int saved = fd < 0 ? errno : EEXIST;
            if (fd >= 0)
                ::close(fd);
            return saved;
        }
        m_stagingName = name;
        m_stagingFd = fd;
        m_stagingDevice = st.st_dev;
        m_stagingInode = st.st_ino;
        m_staging = StagedTree(fd, m_path + QLatin1Char('/') + name);
        ProbeCase();
        return 0;
    }
    return EEXIST;
}

QString ExtractDestination::StagingForTool() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(m_stagingFd);
}

bool ExtractDestination::RemoveStaging()
{
    if (m_stagingFd < 0)
        return true;
    bool gone = m_staging.RemoveContents();
    // Only the folder that was made goes, whatever now carries its name.
    const QByteArray name = QFile::encodeName(m_stagingName);
    struct stat st
    {
    };
    if (::fstatat(m_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == m_stagingDevice && st.st_ino == m_stagingInode)
        gone = ::unlinkat(m_fd, name.constData(), AT_REMOVEDIR) == 0 && gone;
    else
        gone = false;
    ::close(m_stagingFd);
    m_stagingFd = -1;
    m_staging = StagedTree(QString());
    return gone;
}

bool ExtractDestination::StillThere() const
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_dev == m_device && st.st_ino == m_inode;
}

void ExtractDestination::ProbeCase()
{
    const QByteArray probe = "CaseProbe";
    const int fd = ::openat(m_stagingFd, probe.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR);
    if (fd < 0)
        return;
    ::close(fd);
    struct stat st
    {
    };
    m_ignoresCase = ::fstatat(m_stagingFd, "caseprobe", &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::unlinkat(m_stagingFd, probe.constData(), 0);
}
