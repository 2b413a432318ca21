#pragma once

#include "runtime/files/StagedTree.h"

#include <QString>

#include <memory>
#include <sys/types.h>

// The folder the user chose for an extraction, held open from the moment it
// was chosen, and the private staging folder 7-Zip writes into inside it.
// Every step works through the two descriptors, never through the folder's
// path: whoever can rename in the folder's parent cannot send the entries
// anywhere else by putting a link where the folder was.
class ExtractDestination final
{
public:
    ~ExtractDestination();
    ExtractDestination(const ExtractDestination&) = delete;
    ExtractDestination& operator=(const ExtractDestination&) = delete;

    // Opens the folder; a link as its last part is taken for the folder it
    // names at this moment, nothing after. Null with the reason in *error.
    static std::unique_ptr<ExtractDestination> Open(const QString& path, QString* error);

    QString Path() const { return m_path; }
    // Below the chosen folder.
    const StagedTree& Tree() const { return m_tree; }

    // Makes the staging folder (0700, a name of its own) inside the folder;
    // 0 or the error number.
    int MakeStaging();
    bool HasStaging() const { return m_stagingFd >= 0; }
    const StagedTree& Staging() const { return m_staging; }
    // The staging folder as a tool that inherits its descriptor names it
    // (see CRunCommandThread::SetInheritedDescriptor).
    int StagingDescriptor() const { return m_stagingFd; }
    QString StagingForTool() const;
    // Removes the staging folder and what it holds; true when it is gone.
    bool RemoveStaging();

    // Whether names that differ only in case are one name here, as on FAT,
    // exFAT and NTFS as Windows uses it; found by trying it in the staging
    // folder, which takes the folder's own rule.
    bool IgnoresCase() const { return m_ignoresCase; }
    // Whether its files keep the permission bits they are given (FAT and
    // exFAT show one set for every file).
    bool HoldsModes() const { return m_holdsModes; }
    // Whether it takes the names Linux takes: FAT, exFAT and NTFS as Windows
    // uses it refuse "\"*:<>?| and control characters and names over 255
    // UTF-16 units.
    bool HoldsAnyName() const { return m_holdsAnyName; }
    // For a folder that does not hold every name: why this one cannot be
    // written there; empty when it can.
    static QString NameProblem(const QString& name);

    // The chosen path still names the folder that was opened: nothing
    // renamed it away or put something else in its place.
    bool StillThere() const;

private:
    ExtractDestination() = default;
    void Probe();

    QString m_path;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    StagedTree m_tree{QString()};
    QString m_stagingName;
    int m_stagingFd = -1;
    dev_t m_stagingDevice = 0;
    ino_t m_stagingInode = 0;
    StagedTree m_staging{QString()};
    bool m_ignoresCase = false;
    bool m_holdsModes = true;
    bool m_holdsAnyName = true;
};
