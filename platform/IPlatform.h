#pragma once

#include "platform/DriveType.h"
#include "platform/FormatOutcome.h"
#include "platform/OpticalDriveInfo.h"
#include "platform/ScsiTypes.h"
#include "runtime/tools/StopFlag.h"

#include <QList>
#include <QString>
#include <QStringList>

// The machine underneath the pages: what tests replace with a fake whose
// "stick" is a folder.
class IPlatform
{
public:
    virtual ~IPlatform() = default;

    // Total size in bytes of the volume that holds the path, or of the block
    // device when the path is a device node; 0 on failure.
    virtual quint64 VolumeCapacity(const QString& path) = 0;

    // Drives. The defaults describe a machine without drives, so that a
    // platform that knows no drives needs none of these.

    // Optical drives, in the system's order.
    virtual QList<OpticalDriveInfo> OpticalDrives() { return {}; }
    // Device nodes of the volumes on removable disks (USB sticks, cards): each
    // partition, or the disk itself when it has no partition table.
    virtual QStringList RemovableDrives() { return {}; }
    virtual DriveType TypeOfDrive(const QString& /*node*/) { return DriveType::Unknown; }

    // Opens an optical drive for SCSI questions (no disc needed): a handle >= 0,
    // or -1 when it cannot be opened.
    virtual int OpenDrive(const QString& /*node*/) { return -1; }
    virtual void CloseDrive(int /*handle*/) {}
    // The drive's SCSI address. Returns 0, or a non-zero error code (the
    // system's where there is one).
    virtual int DriveScsiAddress(int /*handle*/, ScsiAddress* /*address*/) { return -1; }
    // Sends one command block (at most 16 bytes) with its data buffer. Returns 0
    // when the system carried the command, else a non-zero error code; the
    // SCSI status is not judged.
    virtual int SendScsiCommand(int /*handle*/, const unsigned char* /*cdb*/, int /*cdbLength*/,
                                unsigned char* /*data*/, int /*dataLength*/,
                                ScsiDirection /*direction*/)
    {
        return -1;
    }

    // Sticks. The defaults describe a machine that cannot format.

    // Why this user cannot write the volume here (rights, the system's
    // services, polkit, the partition table a boot sector needs), as whole
    // sentences; empty when the write may go ahead. Asked before anything is
    // formatted. With bootSector, the access the boot sector needs is obtained
    // now and held until EndStickWrite().
    virtual QString StickWriteRefusal(const QString& /*node*/, bool bootSector)
    {
        return bootSector ? QStringLiteral("Writing a boot sector is not available on this system.")
                          : QString();
    }
    // Unmounts the volume, makes the file system ("FAT32", "FAT", "NTFS" or
    // "exFAT", 4096-byte clusters where it has them) with the label, mounts
    // it and hands back the mount point. A stop request ends it where the
    // step can be ended.
    virtual FormatOutcome FormatVolume(const QString& /*node*/, const QString& /*fileSystem*/,
                                       const QString& /*label*/, const StopFlag* /*stop*/)
    {
        FormatOutcome outcome;
        outcome.error = QStringLiteral("Formatting a stick is not available on this system.");
        return outcome;
    }
    // Writes the data out and unmounts every mount of the volume, so that the
    // stick can be pulled out. False with the reason in error.
    virtual bool UnmountVolume(const QString& /*node*/, QString* error)
    {
        *error = QStringLiteral("Unmounting a stick is not available on this system.");
        return false;
    }
    // Makes the filled and unmounted volume start from a BIOS: on FAT,
    // syslinux into BootSector::SyslinuxFolder() (which the boot files made);
    // the boot code in the disk's master boot record and the partition marked
    // active. False with the reason in error.
    virtual bool WriteBootSector(const QString& /*node*/, const QString& /*fileSystem*/,
                                 QString* error, const StopFlag* /*stop*/)
    {
        *error = QStringLiteral("Writing a boot sector is not available on this system.");
        return false;
    }
    // Lets go of what StickWriteRefusal() obtained.
    virtual void EndStickWrite() {}
};
