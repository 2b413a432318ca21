#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <sys/types.h>

class CopiedBytes;

// The entries below one folder (a page's staging folder), reached one folder
// at a time without following a symbolic link anywhere below it: the names
// come from an image, and no name may lead outside. Paths are relative,
// "/"-separated, and none of their parts is empty, "." or "..". A folder on
// the way that is a link makes the path unreachable; a link at the end is an
// entry of its own, never what it points at.
class StagedTree final
{
public:
    enum Kind
    {
        Missing,
        File,
        Folder,
        Link,
        Other,      // pipe, socket, device
        Unreachable // a part on the way is a link, no folder, or cannot be opened
    };

    explicit StagedTree(const QString& root);
    // The tree below an open folder: reached through the descriptor (a copy
    // is kept), so renaming or replacing the folder's path changes nothing.
    // root is only the name shown in messages.
    StagedTree(int folder, const QString& root);

    QString Root() const { return m_root; }
    // The root folder was opened and is held.
    bool IsHeld() const { return m_held != nullptr; }
    // True when relative has only usable parts (empty is the root itself).
    static bool IsUsable(const QString& relative);
    // The relative form of an absolute path that lies below the root as text;
    // false when it does not (the root itself gives an empty relative path).
    bool RelativeOf(const QString& path, QString* relative) const;

    Kind KindOf(const QString& relative) const;
    // The text of the link at relative, as it is stored; empty when no link.
    QByteArray LinkText(const QString& relative) const;
    // Bytes of the files at or below relative, links not counted.
    qint64 SizeOf(const QString& relative) const;

    // Removes the entry (a folder with all it holds); nothing there is success.
    bool Remove(const QString& relative) const;
    // Renames inside the tree; never replaces an entry.
    bool Rename(const QString& from, const QString& to) const;
    // A folder there already is success; its parent must exist.
    bool MakeFolder(const QString& relative) const;
    // Puts a link with this text at relative, replacing a file or link there.
    bool MakeLink(const QString& relative, const QByteArray& text) const;
    // Permission bits of a file or folder (never of a link).
    bool SetMode(const QString& relative, mode_t mode) const;
    // The modification time of a file or folder (never of a link); the
    // access time with it.
    bool SetTime(const QString& relative, qint64 secondsSinceEpoch) const;
    // The permission bits it has now; -1 when it cannot be looked at.
    int ModeOf(const QString& relative) const;
    // A new file at relative (an entry there that is no folder is replaced),
    // open for writing; -1 on failure.
    int CreateFile(const QString& relative) const;

    // The folder at relative (the root when empty), opened O_DIRECTORY; -1 on failure.
    int OpenFolder(const QString& relative) const;
    // The names in the folder at relative, sorted; empty when it cannot be read.
    QStringList Names(const QString& relative = QString()) const;
    // Removes everything inside the root, which itself stays.
    bool RemoveContents() const;

    // Moves an entry from one tree into another on the same file system.
    // replace: an entry that is no folder at to is replaced (never followed);
    // otherwise an entry there fails with EEXIST. 0 or the error number.
    static int Move(const StagedTree& from, const QString& fromRelative, const StagedTree& to,
                    const QString& toRelative, bool replace);

    // Copies the entry name of the open folder from into the open folder to as
    // toName, never following a link on either side: a link is copied as a
    // link with its own text, a folder with everything below it (merged into a
    // folder of that name there), a file replaces a file or link there. Stops
    // when *stop becomes true; the file being written then is removed. The
    // bytes go to counter.
    static bool CopyAt(int from, const QByteArray& name, int to, const QByteArray& toName,
                       CopiedBytes* counter, const std::atomic<bool>* stop);

    // A regular file opened for reading, never through a link; -1 (errno
    // set) otherwise.
    int OpenFileForReading(const QString& relative) const;

    // For tests: walks folder by folder with O_NOFOLLOW even where openat2 works.
    static void SetWalkOnlyForTesting(bool walkOnly);

private:
    // The folder holding relative's last part, and that part; -1 when unreachable.
    int OpenParent(const QString& relative, QByteArray* name) const;
    // An O_PATH descriptor of the entry itself, never of what a link points
    // at; -1 for a link or what cannot be opened.
    int OpenEntryNotLink(const QString& relative) const;
    int OpenRoot() const;

    QString m_root;
    std::shared_ptr<const int> m_held; // the root's descriptor, when held
};
