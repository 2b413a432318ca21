#pragma once

#include "platform/LinuxPlatform.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The program's own Linux platform with a loop device's partition as the
// stick (loop devices are no removable drives to it). Where the kernel cannot
// mount the stick's file system (this one has no vfat), only the mount is
// stood in for: the file system is made through UDisks2 as the program does,
// the write fills a folder, and at the unmount the folder's files go into
// the file system with mtools on a mirror, through the descriptor UDisks2
// hands the user, as syslinux's files do. Everything else is the real thing.
class LoopStickPlatform final : public IPlatform
{
public:
    explicit LoopStickPlatform(const QString& stick);
    ~LoopStickPlatform() override;

    // The mount was stood in for.
    bool MountStoodIn() const { return m_folderMounted; }

    quint64 VolumeCapacity(const QString& path) override;
    QStringList RemovableDrives() override;
    DriveType TypeOfDrive(const QString& node) override;
    QString StickWriteRefusal(const QString& node, bool bootSector) override;
    FormatOutcome FormatVolume(const QString& node, const QString& fileSystem, const QString& label,
                               const StopFlag* stop) override;
    bool UnmountVolume(const QString& node, QString* error) override;
    bool WriteBootSector(const QString& node, const QString& fileSystem, QString* error,
                         const StopFlag* stop) override;
    void EndStickWrite() override;

    // The kernel can mount this file system ("vfat", "exfat", "fuseblk"...).
    static bool KernelMounts(const QString& fileSystem);

private:
    bool CopyFolderIn(QString* error);

    QString m_stick;
    LinuxPlatform m_linux;
    std::unique_ptr<QTemporaryDir> m_folder;
    bool m_folderMounted = false;
};
