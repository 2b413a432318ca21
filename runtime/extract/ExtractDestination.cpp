/*
 * Holds the folder chosen for an extraction open by descriptor, with its device and inode, so
 * StillThere can tell when its path names another folder. MakeStaging makes a randomly named
 * private folder inside it through that descriptor, keeps it open and probes what the file system
 * allows there; tools reach it by a /proc/self/fd path. RemoveStaging removes only that same
 * folder, and the destructor calls it.
 */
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

// A taken name is retried with a new one, at most 100 times; other errors end the attempt at once.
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
    // O_NOFOLLOW refuses a link as the last part of the resolved path.
    const QString resolved = info.isSymLink() ? info.canonicalFilePath() : QDir::cleanPath(path);
    const int fd = ::open(QFile::encodeName(resolved).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        // errno is saved before close can change it; only ENOENT gets the "gone" message.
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
    // If the folder was already made, there is nothing to do. Otherwise the result is 0 on success
    // or the errno that stopped it.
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
            // A folder with another owner is reported as EEXIST, and no further name is tried.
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
        Probe();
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
    // The contents go first; gone stays false if any are left, and the descriptor is closed either
    // way.
    bool gone = m_staging.RemoveContents();
    // Only the folder that was made goes, whatever now carries its name.
    const QByteArray name = QFile::encodeName(m_stagingName);
    struct stat st
    {
    };
    // AT_SYMLINK_NOFOLLOW checks the name itself; a link or another folder at that name is left
    // alone.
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
    // lstat is used, so a link now at the path also fails the check.
    return ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_dev == m_device && st.st_ino == m_inode;
}

// Tried in the staging folder, which takes the folder's own rules.
void ExtractDestination::Probe()
{
    const QByteArray probe = "CaseProbe";
    const int fd = ::openat(m_stagingFd, probe.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR);
    // If the probe file cannot be made, the flags are left as they were.
    if (fd < 0)
        return;
    struct stat st
    {
    };
    // A file system that keeps no modes shows other bits after fchmod to 0700, so m_holdsModes is
    // false there.
    m_holdsModes = ::fchmod(fd, S_IRUSR | S_IWUSR | S_IXUSR) == 0 && ::fstat(fd, &st) == 0 &&
                   (st.st_mode & 0777) == (S_IRUSR | S_IWUSR | S_IXUSR);
    ::close(fd);
    // Finding the lower-case name means that names differing only in case are the same file there.
    m_ignoresCase = ::fstatat(m_stagingFd, "caseprobe", &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::unlinkat(m_stagingFd, probe.constData(), 0);
    const QByteArray odd = "Name:Probe";
    const int named = ::openat(m_stagingFd, odd.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR);
    m_holdsAnyName = named >= 0;
    if (named >= 0) {
        ::close(named);
        ::unlinkat(m_stagingFd, odd.constData(), 0);
    }
}

QString ExtractDestination::NameProblem(const QString& name)
{
    static const QString kRefused = QStringLiteral("\"*:<>?|\\");
    for (const QChar c : name) {
        // Example: a tab (0x09) is shown as "\x09" in the message; control codes and the listed
        // characters are refused.
        if (c.unicode() < 0x20 || kRefused.contains(c))
            return QStringLiteral("\"%1\" is not allowed in a name there")
                .arg(c.unicode() < 0x20
                         ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                         : QString(c));
    }
    // size counts UTF-16 units, so 200 characters outside the BMP count as 400.
    if (name.size() > 255)
        return QStringLiteral("the name is longer than 255 characters");
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("a name cannot end with a dot or a blank there");
    return {};
}
