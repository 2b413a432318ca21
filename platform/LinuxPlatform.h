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
    FormatOutcome FormatVolume(const QString& node, const QString& fileSystem,
                               const QString& label) override;
    QString BootSectorRefusal(const QString& node) override;
    FormatOutcome WriteBootSector(const QString& node, const QString& fileSystem) override;
    bool UnmountVolume(const QString& node, QString* error) override;
};
