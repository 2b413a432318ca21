/*
 * Declares the Linux platform, which overrides every IPlatform member and keeps the UDisks2
 * descriptors that StickWriteRefusal() obtains until EndStickWrite() or destruction releases them.
 */
#pragma once

#include "platform/IPlatform.h"

// The platform layer on Linux.
class LinuxPlatform final : public IPlatform
{
public:
    quint64 VolumeCapacity(const QString& path) override;

    QList<OpticalDriveInfo> OpticalDrives() override;
    QStringList RemovableDrives() override;
    DriveType TypeOfDrive(const QString& node) override;
    int OpenDrive(const QString& node) override;
    void CloseDrive(int handle) override;
    int DriveScsiAddress(int handle, ScsiAddress* address) override;
    int SendScsiCommand(int handle, const unsigned char* cdb, int cdbLength, unsigned char* data,
                        int dataLength, ScsiDirection direction) override;
    QString StickWriteRefusal(const QString& node, bool bootSector) override;
    FormatOutcome FormatVolume(const QString& node, const QString& fileSystem, const QString& label,
                               const StopFlag* stop) override;
    bool UnmountVolume(const QString& node, QString* error) override;
    bool WriteBootSector(const QString& node, const QString& fileSystem, QString* error,
                         const StopFlag* stop) override;
    void EndStickWrite() override;

    // Releases any held descriptors.
    ~LinuxPlatform() override;

private:
    // Descriptors UDisks2 handed out for the stick being written.
    QString m_heldNode;
    // -1 while nothing is held; set only on the non-root path of StickWriteRefusal().
    int m_volumeFd = -1;
    // Held only when the volume is a partition, for writing its disk's master boot record.
    int m_diskFd = -1;
};
