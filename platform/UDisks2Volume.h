#pragma once

#include "platform/FormatOutcome.h"

#include <QString>

// Formats, mounts and unmounts a stick's volume through the UDisks2 daemon on
// the system bus, so that no root rights are needed; polkit decides, and a
// desktop's agent may ask the user. Every call blocks until the daemon answers.
//
// UDisks2 2.9 (Debian 12) takes no mkfs arguments: the daemon's mkfs picks the
// cluster size, and for "vfat" also FAT16 or FAT32 from the volume's size
// (FAT16 below 512 MiB). "FAT32" and "FAT" therefore make the same thing here.
class UDisks2Volume final
{
public:
    // The Block.Format type for "FAT32", "FAT", "NTFS" or "exFAT"; empty for others.
    static QString FormatType(const QString& fileSystem);

    // The system bus has the daemon, running or activatable.
    static bool Available();

    // Unmounts node's file system, makes a new one with label, mounts it and
    // hands back the mount point; the error names the step that failed.
    static FormatOutcome Format(const QString& node, const QString& fileSystem,
                                const QString& label);
    // The two halves of Format: unmount and make the file system; mount it.
    static bool MakeFileSystem(const QString& node, const QString& fileSystem, const QString& label,
                               QString* error);
    static QString Mount(const QString& node, QString* error);

    // Syncs, then unmounts every mount of node. False with the reason in error.
    static bool Unmount(const QString& node, QString* error);

    // A descriptor of node open for reading and writing, handed out by the
    // daemon once polkit agrees (a desktop's agent may ask for a password);
    // the caller closes it. -1 with the daemon's reason in error; *refused
    // tells that polkit said no.
    static int OpenDevice(const QString& node, QString* error, bool* refused = nullptr);
};
