#pragma once

#include "platform/FormatOutcome.h"
#include "runtime/tools/StopFlag.h"

#include <QString>
#include <QStringList>

// Makes a new file system on a stick's volume with the system's mkfs tools and
// mounts it. Runs the tools directly, which needs root; every tool gets an
// argument list, never a shell.
class UsbFormatter final
{
public:
    struct Command
    {
        QString program; // the Debian program name, e.g. "mkfs.vfat"
        QStringList arguments;
    };

    // The mkfs command for "FAT32", "FAT", "NTFS" or "exFAT" with 4096-byte
    // clusters where the file system has them; an empty program for others.
    static Command MkfsCommand(const QString& fileSystem, const QString& node,
                               const QString& label);

    // The mount points of node listed in a mounts table (/proc/self/mounts
    // format, octal escapes undone), most recent first.
    static QStringList MountPointsOf(const QString& node, const QString& mountsTable);

    // Unmounts every mount of node. False with the reason in error.
    static bool Unmount(const QString& node, QString* error);

    // Unmounts node and makes the file system on it. False with the reason
    // (naming the step) in error.
    static bool MakeFileSystem(const QString& node, const QString& fileSystem, const QString& label,
                               QString* error, const StopFlag* stop = nullptr);

    // Mounts node on a folder below mountRoot named after it; the folder, or
    // an empty string with the reason in error.
    static QString Mount(const QString& node, const QString& mountRoot, QString* error);

    // Unmounts, makes the file system, mounts it below mountRoot and hands
    // back the mount point. Refuses without root rights.
    static FormatOutcome Format(const QString& node, const QString& fileSystem,
                                const QString& label, const QString& mountRoot,
                                const StopFlag* stop = nullptr);

    // Runs a system program (ToolPaths::ResolveSystem) or one given by its
    // absolute path; false with its output in error on failure. A stop
    // request ends the tool.
    static bool Run(const QString& program, const QStringList& arguments, QString* error,
                    const StopFlag* stop = nullptr);
};
