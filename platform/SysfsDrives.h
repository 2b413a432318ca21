#pragma once

#include "platform/DriveType.h"
#include "platform/OpticalDriveInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

// Reads the drives of the machine from the kernel's block device tree
// (<sys>/block). The roots are parameters so that tests can hand in a tree of
// their own; the program uses "/sys" and "/dev".
class SysfsDrives final
{
public:
    explicit SysfsDrives(const QString& sysRoot = QStringLiteral("/sys"),
                         const QString& devRoot = QStringLiteral("/dev"));

    // Optical drives (sr0, sr1, ...) in number order.
    QList<OpticalDriveInfo> OpticalDrives() const;
    // Device nodes of the volumes on removable disks: each partition, or the
    // disk itself when it has none. Disks without a medium are left out.
    QStringList RemovableDrives() const;
    // Where a volume lies: the device node of its disk and its partition
    // number, or the node itself and 0 when the volume is a whole disk.
    struct Place
    {
        QString disk;
        int partition = 0;
    };
    Place PlaceOf(const QString& node) const;

    // The kind of drive behind a device node; Unknown for anything else.
    DriveType TypeOf(const QString& node) const;

    // Bytes of the block device with that device number, from the kernel's
    // count of 512-byte sectors, which anyone may read (opening the device
    // node needs root or the disk group); 0 when unknown.
    quint64 BytesOf(unsigned major, unsigned minor) const;

private:
    QString BlockDir() const;
    QStringList Disks() const;
    bool IsRemovableDisk(const QString& disk) const;
    QStringList PartitionsOf(const QString& disk) const;
    QString NameOf(const QString& node) const;

    QString m_sysRoot;
    QString m_devRoot;
};
