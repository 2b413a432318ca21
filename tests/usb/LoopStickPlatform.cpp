/*
 * Wraps LinuxPlatform for tests, reporting one given node as the only removable drive and passing
 * the other calls through. When FAT is asked for and the kernel lacks vfat, FormatVolume makes the
 * file system through UDisks2 and hands back a temporary folder as the mount point; UnmountVolume
 * of the stick then copies that folder into the file system before the real unmount. The object is
 * the installed platform for its whole lifetime.
 */
#include "tests/usb/LoopStickPlatform.h"

#include "platform/FatMirror.h"
#include "platform/Platform.h"
#include "platform/UDisks2Volume.h"
#include "platform/UsbFormatter.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

// Installed for the object's lifetime; the destructor installs null again.
LoopStickPlatform::LoopStickPlatform(const QString& stick) : m_stick(stick)
{
    Platform::Install(this);
}

LoopStickPlatform::~LoopStickPlatform()
{
    Platform::Install(nullptr);
}

bool LoopStickPlatform::KernelMounts(const QString& fileSystem)
{
    // Lines read like "nodev\tproc" or "\tvfat"; only a whole line equal to "\t" plus the name
    // matches, so "vfat" can match while "proc" does not.
    QFile table(QStringLiteral("/proc/filesystems"));
    return table.open(QIODevice::ReadOnly) &&
           table.readAll().split('\n').contains("\t" + fileSystem.toLatin1());
}

quint64 LoopStickPlatform::VolumeCapacity(const QString& path)
{
    return m_linux.VolumeCapacity(path);
}

QStringList LoopStickPlatform::RemovableDrives()
{
    return {m_stick};
}

DriveType LoopStickPlatform::TypeOfDrive(const QString& node)
{
    // Only the stick is reported removable; every other node is judged by LinuxPlatform.
    return node == m_stick ? DriveType::Removable : m_linux.TypeOfDrive(node);
}

QString LoopStickPlatform::StickWriteRefusal(const QString& node, bool bootSector)
{
    return m_linux.StickWriteRefusal(node, bootSector);
}

FormatOutcome LoopStickPlatform::FormatVolume(const QString& node, const QString& fileSystem,
                                              const QString& label, const StopFlag* stop)
{
    const bool fat = fileSystem == QLatin1String("FAT32") || fileSystem == QLatin1String("FAT");
    // Stands in only for FAT without kernel vfat support; everything else is formatted and mounted
    // for real.
    if (!fat || KernelMounts(QStringLiteral("vfat")))
        return m_linux.FormatVolume(node, fileSystem, label, stop);
    FormatOutcome outcome;
    if (!UDisks2Volume::MakeFileSystem(node, fileSystem, label, &outcome.error))
        return outcome;
    // A second format replaces the folder and drops its files; ok follows whether the temporary
    // folder could be made.
    m_folder = std::make_unique<QTemporaryDir>();
    m_folderMounted = m_folder->isValid();
    outcome.ok = m_folderMounted;
    outcome.mountPoint = m_folder->path();
    return outcome;
}

bool LoopStickPlatform::CopyFolderIn(QString* error)
{
    // Writes through a device descriptor obtained from UDisks2; after this point the descriptor is
    // closed on every path.
    const int fd = UDisks2Volume::OpenDevice(m_stick, error);
    if (fd < 0)
        return false;
    FatMirror mirror;
    bool done = mirror.Open(fd, error);
    const QDir folder(m_folder->path());
    // mcopy -s copies folders recursively into the image given by -i; each top-level entry lands
    // in the file system's root "::/".
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("-i"), mirror.Path()};
    const QStringList top =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : top)
        arguments << folder.filePath(entry);
    arguments << QStringLiteral("::/");
    // Short-circuits: a failed Open skips copying, an empty folder skips mcopy, and CarryBack runs
    // only after the copy succeeded.
    done = done &&
           (top.isEmpty() || UsbFormatter::Run(QStringLiteral("mcopy"), arguments, error)) &&
           mirror.CarryBack(error);
    ::close(fd);
    return done;
}

bool LoopStickPlatform::UnmountVolume(const QString& node, QString* error)
{
    if (m_folderMounted && node == m_stick) {
        // Cleared before copying so a second unmount does not copy again; the folder is dropped
        // even when the copy fails, and then the real unmount is skipped.
        m_folderMounted = false;
        const bool copied = CopyFolderIn(error);
        m_folder.reset();
        if (!copied)
            return false;
    }
    return m_linux.UnmountVolume(node, error);
}

bool LoopStickPlatform::WriteBootSector(const QString& node, const QString& fileSystem,
                                        QString* error, const StopFlag* stop)
{
    return m_linux.WriteBootSector(node, fileSystem, error, stop);
}

void LoopStickPlatform::EndStickWrite()
{
    m_linux.EndStickWrite();
}
