/*
 * Implements StagedTree with descriptor-relative Linux calls. Each operation opens the root,
 * either as a duplicate of the held descriptor or by its path. It reaches the parent of the
 * relative path through openat2, which keeps resolution below the root and refuses links, or
 * through a folder-by-folder O_NOFOLLOW walk. It then acts on the last name with *at calls that
 * never follow a link. Recursive helpers remove, size and copy trees below an open folder, with
 * depth capped. Every descriptor is held by the scoped Fd class, so each early return closes it.
 */
#include "runtime/files/StagedTree.h"

#include "runtime/files/CopiedBytes.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// When true, OpenBeneath skips openat2 and always walks. Only SetWalkOnlyForTesting sets it; it is
// atomic because any thread may read it.
std::atomic<bool> walkOnly{false};

// 65536 bytes per read in CopyFileAt.
constexpr size_t kBlock = 1 << 16;
// The recursive helpers stop past 256 nested folders, so a deep tree cannot exhaust the stack.
// Removing and copying fail there, while sizing counts the rest as 0.
constexpr int kMaxDepth = 256;

// Closes a descriptor when it leaves scope.
class Fd final
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor to the caller without closing it; this is how the functions below
    // return a descriptor they opened.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the old descriptor before taking the new one; the walk in OpenBeneath replaces each
    // folder with the next this way.
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// openat2 with every link refused and nothing above dir reachable; ENOSYS
// where the kernel lacks it (then the walk below is used).
int OpenBeneath(int dir, const QByteArray& relative, int flags)
{
    if (!walkOnly.load()) {
        open_how how{};
        how.flags = static_cast<quint64>(flags | O_CLOEXEC | O_NOFOLLOW);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, dir, relative.constData(), &how, sizeof how);
        // Falls back only on ENOSYS or EPERM. Any other error, including a refusal by the resolve
        // flags, goes back to the caller with its errno.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return static_cast<int>(fd);
    }
    // One folder at a time, none of them a link.
    const QList<QByteArray> parts = relative.split('/');
    // Works on a duplicate, so reset can close each step without closing the caller's dir. For
    // "a/b/c" it opens a, then b, as O_PATH folders, and finally c with the caller's flags.
    Fd at(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    for (qsizetype i = 0; at.get() >= 0 && i + 1 < parts.size(); ++i)
        at.reset(::openat(at.get(), parts.at(i).constData(),
                          O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // errno stays as the failing step left it, for example ENOENT, which KindOf turns into
    // Missing.
    if (at.get() < 0)
        return -1;
    return ::openat(at.get(), parts.constLast().constData(), flags | O_CLOEXEC | O_NOFOLLOW);
}

bool IsFolderAt(int dir, const char* name)
{
    struct stat st
    {
    };
    return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Opens a folder for listing, opening up its owner bits when they keep us out.
int OpenListable(int dir, const char* name)
{
    int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Retries only when the entry really is a folder; other failures, and EACCES on anything else,
    // are returned unchanged.
    if (fd < 0 && errno == EACCES && IsFolderAt(dir, name)) {
        Fd path(::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st
        {
        };
        if (path.get() >= 0 && ::fstat(path.get(), &st) == 0) {
            // fchmod needs a real descriptor; the folder's own path is safe to
            // use through /proc since it is a folder already opened without links.
            const QByteArray proc = "/proc/self/fd/" + QByteArray::number(path.get());
            ::chmod(proc.constData(), st.st_mode | S_IRWXU);
            // When the retry also fails, -1 goes back with that attempt's errno.
            fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
    }
    return fd;
}

// Names in an open folder, without "." and "..".
QList<QByteArray> NamesIn(int folder)
{
    QList<QByteArray> names;
    // fdopendir takes over the descriptor it gets and closedir closes it, so it is given a
    // duplicate and the caller's folder stays open.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return names;
    }
    // Names come in the file system's order; Names sorts them afterwards.
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(listing);
    return names;
}

// Returns true once the entry is gone. An entry already missing (ENOENT) counts as success, so an
// entry that disappears during the removal does not fail it.
bool RemoveAt(int dir, const char* name, int depth)
{
    struct stat st
    {
    };
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // Files, links, pipes and devices are unlinked, and a link is never followed.
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dir, name, 0) == 0 || errno == ENOENT;
    if (depth > kMaxDepth)
        return false;
    {
        Fd folder(OpenListable(dir, name));
        if (folder.get() < 0)
            return false;
        // Write and search bits are needed to empty it.
        if ((st.st_mode & S_IRWXU) != S_IRWXU)
            ::fchmod(folder.get(), st.st_mode | S_IRWXU);
        bool ok = true;
        for (const QByteArray& child : NamesIn(folder.get()))
            ok = RemoveAt(folder.get(), child.constData(), depth + 1) && ok;
        // A folder that still holds entries is not handed to AT_REMOVEDIR.
        if (!ok)
            return false;
    }
    // The Fd scope has ended, so the folder's descriptor is closed before its entry is removed.
    return ::unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

qint64 SizeAt(int dir, const char* name, int depth)
{
    struct stat st
    {
    };
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    // Only regular files add bytes; links, pipes and devices count 0, and folders are summed
    // recursively.
    if (S_ISREG(st.st_mode))
        return st.st_size;
    if (!S_ISDIR(st.st_mode) || depth > kMaxDepth)
        return 0;
    // Opened plainly rather than through OpenListable, so an unreadable folder counts 0 and its
    // mode stays untouched.
    Fd folder(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return 0;
    qint64 total = 0;
    for (const QByteArray& child : NamesIn(folder.get()))
        total += SizeAt(folder.get(), child.constData(), depth + 1);
    return total;
}

// Makes room for a new file or link at name: what is there goes unless it is a folder.
bool ClearForEntry(int dir, const char* name)
{
    struct stat st
    {
    };
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // A folder is never removed here, so a file or link copied onto a folder fails with EISDIR
    // instead of deleting what the folder holds.
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return ::unlinkat(dir, name, 0) == 0 || errno == ENOENT;
}

bool CopyFileAt(int from, const char* name, int to, const char* toName, mode_t mode,
                CopiedBytes* counter, const std::atomic<bool>* stop)
{
    // The source is opened before the target is cleared, so a missing source leaves the target
    // untouched.
    Fd in(::openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0 || !ClearForEntry(to, toName))
        return false;
    // O_EXCL makes the open fail if something appears at the name after the clearing, rather than
    // writing through it. The mode keeps the source bits and adds owner read and write: 0444
    // becomes 0644, before umask.
    Fd out(::openat(to, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    (mode & 0777) | S_IRUSR | S_IWUSR));
    if (out.get() < 0)
        return false;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        if (stop && stop->load()) {
            ok = false;
            break;
        }
        const ssize_t got = ::read(in.get(), buffer.data(), kBlock);
        // A read interrupted by a signal is retried. 0 is end of file and means success; a
        // negative count means failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ssize_t done = 0;
        // Partial writes loop until the whole block is out. A write of 0 counts as failure, so the
        // loop cannot spin.
        while (ok && done < got) {
            const ssize_t wrote = ::write(out.get(), buffer.constData() + done, size_t(got - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            ok = wrote > 0;
            done += wrote > 0 ? wrote : 0;
        }
        if (!ok)
            break;
        // The block is counted only after all of it was written.
        if (counter)
            counter->Add(got);
    }
    // A stop that came while the last read waited still ends the copy.
    if (ok && stop && stop->load())
        ok = false;
    // An error reported by close also fails the copy.
    if (ok && ::close(out.release()) != 0)
        ok = false;
    if (!ok) {
        // errno is saved so the caller sees the cause of the failure, not the outcome of the
        // cleanup unlink.
        const int saved = errno;
        ::unlinkat(to, toName, 0);
        errno = saved;
    }
    return ok;
}

bool CopyEntryAt(int from, const char* name, int to, const char* toName, CopiedBytes* counter,
                 const std::atomic<bool>* stop, int depth)
{
    if (stop && stop->load())
        return false;
    struct stat st
    {
    };
    if (::fstatat(from, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        // readlinkat adds no terminator and reports truncation only by filling the buffer. A
        // length of 4096 or more is refused as possibly cut short, and so is an empty text.
        QByteArray text(4096, '\0');
        const ssize_t length = ::readlinkat(from, name, text.data(), size_t(text.size()));
        if (length <= 0 || length >= text.size())
            return false;
        text.truncate(length);
        return ClearForEntry(to, toName) && ::symlinkat(text.constData(), to, toName) == 0;
    }
    // A pipe asked for by name is read like a file; inside a tree it has no content.
    if (S_ISREG(st.st_mode) || (depth == 0 && S_ISFIFO(st.st_mode)))
        return CopyFileAt(from, name, to, toName, st.st_mode, counter, stop);
    if (!S_ISDIR(st.st_mode))
        return true; // pipes, sockets and devices have no content to copy
    if (depth > kMaxDepth)
        return false;
    // An existing folder at the target is kept and merged into; anything else there is cleared. A
    // new folder starts at 0700 so it can be filled, and after the children it gets the source
    // bits plus owner rwx, so a 0555 source ends as 0755.
    if (!IsFolderAt(to, toName)) {
        if (!ClearForEntry(to, toName) || ::mkdirat(to, toName, S_IRWXU) != 0)
            return false;
    }
    Fd source(::openat(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Fd target(::openat(to, toName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0 || target.get() < 0)
        return false;
    // The first child that fails stops the copy. Later siblings are not copied, and the target
    // folder's mode is not set.
    for (const QByteArray& child : NamesIn(source.get()))
        if (!CopyEntryAt(source.get(), child.constData(), target.get(), child.constData(), counter,
                         stop, depth + 1))
            return false;
    ::fchmod(target.get(), (st.st_mode & 0777) | S_IRWXU);
    return true;
}

QByteArray Encoded(const QString& relative)
{
    // Uses Qt's file-name encoding, the same one that decodeName in Names reverses.
    return QFile::encodeName(relative);
}

} // namespace

// Only cleans the path; each operation opens the root by this path again.
StagedTree::StagedTree(const QString& root) : m_root(QDir::cleanPath(root)) {}

StagedTree::StagedTree(int folder, const QString& root) : m_root(QDir::cleanPath(root))
{
    // Duplicates the descriptor, so the caller keeps its own. Copies of a StagedTree share this
    // one, and the deleter closes it when the last copy goes. If the duplicate fails, m_held stays
    // empty and the tree is reached by its path.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0)
        m_held = std::shared_ptr<const int>(new int(copy), [](const int* fd) {
            ::close(*fd);
            delete fd;
        });
}

void StagedTree::SetWalkOnlyForTesting(bool walk)
{
    walkOnly.store(walk);
}

bool StagedTree::IsUsable(const QString& relative)
{
    if (relative.isEmpty())
        return true;
    // KeepEmptyParts lets "a//b", "/a" and "a/" yield an empty part, which is then refused.
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QChar(0)))
            return false;
    return true;
}

bool StagedTree::RelativeOf(const QString& path, QString* relative) const
{
    // An empty root matches no path.
    if (m_root.isEmpty())
        return false;
    // Paths compare as text, without cleaning. With root "/s/p", "/s/p/a/b" gives "a/b", and
    // "/s/pq" fails because the prefix includes the slash.
    if (path == m_root) {
        relative->clear();
        return true;
    }
    const QString prefix = m_root + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return false;
    *relative = path.mid(prefix.size());
    return true;
}

int StagedTree::OpenRoot() const
{
    // A fresh duplicate each time, so each caller's Fd closes its own and never the held one.
    if (m_held)
        return ::fcntl(*m_held, F_DUPFD_CLOEXEC, 0);
    return ::open(QFile::encodeName(m_root).constData(),
                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int StagedTree::OpenFolder(const QString& relative) const
{
    if (!IsUsable(relative)) {
        errno = EINVAL;
        return -1;
    }
    Fd root(OpenRoot());
    if (root.get() < 0)
        return -1;
    if (relative.isEmpty())
        return ::openat(root.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return OpenBeneath(root.get(), Encoded(relative), O_RDONLY | O_DIRECTORY);
}

int StagedTree::OpenParent(const QString& relative, QByteArray* name) const
{
    if (relative.isEmpty() || !IsUsable(relative)) {
        errno = EINVAL;
        return -1;
    }
    // "a/b/c" gives the name "c" and the parent "a/b"; "c" alone has no slash, so its parent is
    // the root.
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    *name = Encoded(relative.mid(slash + 1));
    Fd root(OpenRoot());
    if (root.get() < 0)
        return -1;
    if (slash < 0)
        return ::openat(root.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    return OpenBeneath(root.get(), Encoded(relative.left(slash)), O_PATH | O_DIRECTORY);
}

StagedTree::Kind StagedTree::KindOf(const QString& relative) const
{
    // The root itself is reported as a Folder without a look.
    if (relative.isEmpty())
        return Folder;
    QByteArray name;
    Fd parent(OpenParent(relative, &name));
    // ENOENT on the way means Missing. Any other failure, such as a link or a file among the
    // folders, means Unreachable.
    if (parent.get() < 0)
        return errno == ENOENT ? Missing : Unreachable;
    struct stat st
    {
    };
    if (::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Missing : Unreachable;
    if (S_ISLNK(st.st_mode))
        return Link;
    if (S_ISDIR(st.st_mode))
        return Folder;
    return S_ISREG(st.st_mode) ? File : Other;
}

QByteArray StagedTree::LinkText(const QString& relative) const
{
    QByteArray name;
    Fd parent(OpenParent(relative, &name));
    if (parent.get() < 0)
        return {};
    QByteArray text(4096, '\0');
    // Same 4096-byte rule as in CopyEntryAt; a non-link makes readlinkat fail, so the result is
    // empty.
    const ssize_t length = ::readlinkat(parent.get(), name.constData(), text.data(), 4096);
    if (length <= 0 || length >= 4096)
        return {};
    text.truncate(length);
    return text;
}

qint64 StagedTree::SizeOf(const QString& relative) const
{
    if (relative.isEmpty()) {
        // The root is summed child by child, because SizeAt needs a parent and a name.
        Fd root(OpenFolder(QString()));
        qint64 total = 0;
        if (root.get() >= 0)
            for (const QByteArray& child : NamesIn(root.get()))
                total += SizeAt(root.get(), child.constData(), 0);
        return total;
    }
    QByteArray name;
    Fd parent(OpenParent(relative, &name));
    return parent.get() < 0 ? 0 : SizeAt(parent.get(), name.constData(), 0);
}

QStringList StagedTree::Names(const QString& relative) const
{
    QStringList names;
    Fd folder(OpenFolder(relative));
    if (folder.get() < 0)
        return names;
    for (const QByteArray& name : NamesIn(folder.get()))
        names << QFile::decodeName(name);
    names.sort();
    return names;
}

bool StagedTree::RemoveContents() const
{
    Fd folder(OpenFolder(QString()));
    if (folder.get() < 0)
        return false;
    bool ok = true;
    // As in RemoveAt, the remaining children are still tried after a failure.
    for (const QByteArray& child : NamesIn(folder.get()))
        ok = RemoveAt(folder.get(), child.constData(), 0) && ok;
    return ok;
}

namespace {

// rename() that never replaces what is there; 0 or the errno.
int RenameNoReplace(int fromParent, const QByteArray& fromName, int toParent,
                    const QByteArray& toName)
{
    if (::renameat2(fromParent, fromName.constData(), toParent, toName.constData(),
                    RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without RENAME_NOREPLACE (FUSE ones such as exFAT's): a
    // look first (only the user races us there).
    struct stat st
    {
    };
    if (::fstatat(toParent, toName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromParent, fromName.constData(), toParent, toName.constData()) == 0 ? 0
                                                                                           : errno;
}

} // namespace

int StagedTree::Move(const StagedTree& from, const QString& fromRelative, const StagedTree& to,
                     const QString& toRelative, bool replace)
{
    QByteArray fromName;
    QByteArray toName;
    // errno from OpenParent is returned as it stands; an empty relative path gives EINVAL.
    Fd fromParent(from.OpenParent(fromRelative, &fromName));
    if (fromParent.get() < 0)
        return errno;
    Fd toParent(to.OpenParent(toRelative, &toName));
    if (toParent.get() < 0)
        return errno;
    if (replace) {
        struct stat st
        {
        };
        // A folder at the target is refused with EISDIR, while a file or link there is replaced by
        // the rename in one step.
        if (::fstatat(toParent.get(), toName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode))
            return EISDIR;
        // rename() replaces the entry itself; a link there is replaced, not followed.
        return ::renameat(fromParent.get(), fromName.constData(), toParent.get(),
                          toName.constData()) == 0
                   ? 0
                   : errno;
    }
    return RenameNoReplace(fromParent.get(), fromName, toParent.get(), toName);
}

bool StagedTree::Remove(const QString& relative) const
{
    if (relative.isEmpty()) {
        // A held root is known by its descriptor only: its path may name another folder now.
        if (m_held)
            return false;
        // The root itself: removed from its own parent, which is the program's.
        const QString parentPath = QDir::cleanPath(m_root + QStringLiteral("/.."));
        // With root "/d/stage", this opens "/d" and removes "stage" from it.
        Fd parent(
            ::open(QFile::encodeName(parentPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const QByteArray name = QFile::encodeName(m_root.section(QLatin1Char('/'), -1));
        return parent.get() >= 0 && RemoveAt(parent.get(), name.constData(), 0);
    }
    QByteArray name;
    Fd parent(OpenParent(relative, &name));
    if (parent.get() < 0)
        return errno == ENOENT; // a missing folder on the way holds nothing to remove
    return RemoveAt(parent.get(), name.constData(), 0);
}

bool StagedTree::Rename(const QString& from, const QString& to) const
{
    QByteArray fromName;
    QByteArray toName;
    Fd fromParent(OpenParent(from, &fromName));
    if (fromParent.get() < 0)
        return false;
    Fd toParent(OpenParent(to, &toName));
    if (toParent.get() < 0)
        return false;
    return RenameNoReplace(fromParent.get(), fromName, toParent.get(), toName) == 0;
}

bool StagedTree::MakeFolder(const QString& relative) const
{
    QByteArray name;
    Fd parent(OpenParent(relative, &name));
    if (parent.get() < 0)
        return false;
    // A new folder gets 0755 before umask. EEXIST is success only for a real folder; a file or
    // link of that name fails, because IsFolderAt does not follow links.
    if (::mkdirat(parent.get(), name.constData(), 0755) == 0)
        return true;
    return errno == EEXIST && IsFolderAt(parent.get(), name.constData());
}

bool StagedTree::MakeLink(const QString& relative, const QByteArray& text) const
{
    QByteArray name;
    Fd parent(OpenParent(relative, &name));
    // Empty text or text holding a NUL is refused, since symlinkat takes a C string.
    if (parent.get() < 0 || text.isEmpty() || text.contains('\0'))
        return false;
    return ClearForEntry(parent.get(), name.constData()) &&
           ::symlinkat(text.constData(), parent.get(), name.constData()) == 0;
}

int StagedTree::OpenEntryNotLink(const QString& relative) const
{
    if (relative.isEmpty())
        return -1;
    QByteArray name;
    Fd parent(OpenParent(relative, &name));
    if (parent.get() < 0)
        return -1;
    // Opened without following, so nothing done through it reaches what a link points at.
    Fd entry(::openat(parent.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {
    };
    // O_PATH with O_NOFOLLOW opens a link itself, so fstat reports S_ISLNK and the entry is
    // refused.
    if (entry.get() < 0 || ::fstat(entry.get(), &st) != 0 || S_ISLNK(st.st_mode))
        return -1;
    return entry.release();
}

int StagedTree::OpenFileForReading(const QString& relative) const
{
    QByteArray name;
    Fd parent(OpenParent(relative, &name));
    if (parent.get() < 0)
        return -1;
    // O_NOFOLLOW makes a link at the name fail to open.
    Fd file(::openat(parent.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {
    };
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0)
        return -1;
    // Anything other than a regular file, a pipe or device included, is refused with EISDIR.
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    return file.release();
}

bool StagedTree::SetMode(const QString& relative, mode_t mode) const
{
    Fd entry(OpenEntryNotLink(relative));
    if (entry.get() < 0)
        return false;
    // fchmod refuses O_PATH descriptors, so the mode is set through the /proc entry of the
    // descriptor, which reaches the opened entry itself.
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(entry.get());
    return ::chmod(proc.constData(), mode) == 0;
}

bool StagedTree::SetTime(const QString& relative, qint64 secondsSinceEpoch) const
{
    Fd entry(OpenEntryNotLink(relative));
    if (entry.get() < 0)
        return false;
    // Access and modification times are both set to whole seconds, with 0 nanoseconds.
    const struct timespec times[2] = {{time_t(secondsSinceEpoch), 0},
                                      {time_t(secondsSinceEpoch), 0}};
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(entry.get());
    // With flags 0, utimensat follows the /proc entry to the entry the descriptor holds.
    return ::utimensat(AT_FDCWD, proc.constData(), times, 0) == 0;
}

int StagedTree::ModeOf(const QString& relative) const
{
    QByteArray name;
    Fd parent(OpenParent(relative, &name));
    struct stat st
    {
    };
    if (parent.get() < 0 ||
        ::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    // 07777 keeps the permission bits together with setuid, setgid and sticky, and drops the type
    // bits, so a valid result is never negative and cannot be confused with -1.
    return int(st.st_mode & 07777);
}

int StagedTree::CreateFile(const QString& relative) const
{
    QByteArray name;
    Fd parent(OpenParent(relative, &name));
    // A folder at the name makes ClearForEntry fail; the new file gets 0644 before umask.
    if (parent.get() < 0 || !ClearForEntry(parent.get(), name.constData()))
        return -1;
    return ::openat(parent.get(), name.constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool StagedTree::CopyAt(int from, const QByteArray& name, int to, const QByteArray& toName,
                        CopiedBytes* counter, const std::atomic<bool>* stop)
{
    // Depth 0 marks the entry as named directly, so a pipe named here is read like a file.
    return CopyEntryAt(from, name.constData(), to, toName.constData(), counter, stop, 0);
}
