#pragma once

#include <QString>
#include <QStringList>

// A disk-image file with one MBR partition, attached as loop devices: the
// whole disk, and the partition by its offset (this kernel may make no
// partition nodes). Detaches and unmounts everything it made, also when a
// test fails.
class LoopDisk final
{
public:
    static constexpr qint64 kPartitionStart = 1024 * 1024;

    LoopDisk() = default;
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    // Makes the file (sparse), partitions it with sfdisk (type is an MBR type
    // like "c") and attaches it. False with the reason in error.
    bool Create(const QString& file, qint64 bytes, const QString& type, QString* error);
    // The same with a GPT partition table; type is a GPT type GUID or sfdisk's
    // alias. The partition leaves the last MiB to the backup table.
    bool CreateGpt(const QString& file, qint64 bytes, const QString& type, QString* error);

    // Microsoft basic data, the type a stick formatted with FAT on GPT has.
    static constexpr const char* kBasicData = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";

    // Remembers a mount point to unmount before detaching.
    void AddMount(const QString& point) { m_mounts << point; }

    QString Disk() const { return m_disk; }
    QString Partition() const { return m_partition; }

private:
    QString Attach(const QStringList& arguments, QString* error);
    bool Make(const QString& file, qint64 bytes, const QByteArray& table, qint64 partitionBytes,
              QString* error);

    QString m_disk;
    QString m_partition;
    QStringList m_mounts;
};
