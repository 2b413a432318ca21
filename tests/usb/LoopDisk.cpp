/*
 * Builds a partitioned disk image and exposes it as two loop devices, one over the whole file and
 * one over the partition's byte range, so tests get a partition device without the kernel scanning
 * partitions. Create and CreateGpt choose the sfdisk script and the partition size, Make writes
 * the table and attaches both devices, and the destructor undoes recorded mounts and attachments.
 */
#include "tests/usb/LoopDisk.h"

#include "platform/UsbFormatter.h"

#include <QFile>
#include <QProcess>

// Unmounts every recorded point before detaching; each failure is ignored so the later steps still
// run.
LoopDisk::~LoopDisk()
{
    QString ignored;
    for (const QString& point : m_mounts)
        UsbFormatter::Run(QStringLiteral("umount"), {QStringLiteral("--"), point}, &ignored);
    // The partition is detached before the disk; an empty node, left when Make stopped early, is
    // skipped.
    for (const QString& node : {m_partition, m_disk}) {
        if (!node.isEmpty())
            UsbFormatter::Run(QStringLiteral("losetup"), {QStringLiteral("-d"), node}, &ignored);
    }
}

// losetup with --show prints the new device path, e.g. /dev/loop3, which becomes the result; on
// failure error gets losetup's stderr and the result is empty.
QString LoopDisk::Attach(const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(QStringLiteral("losetup"), arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        *error = QStringLiteral("losetup failed: %1")
                     .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The partition starts at sector 2048, which is 2048 * 512 = kPartitionStart bytes, and runs to
// the end: a 64 MiB image gives a 63 MiB partition.
bool LoopDisk::Create(const QString& file, qint64 bytes, const QString& type, QString* error)
{
    return Make(file, bytes, QStringLiteral("start=2048, type=%1\n").arg(type).toUtf8(),
                bytes - kPartitionStart, error);
}

bool LoopDisk::CreateGpt(const QString& file, qint64 bytes, const QString& type, QString* error)
{
    // Example: 64 MiB gives 62 MiB, i.e. 126976 sectors from sector 2048, so the partition ends at
    // 63 MiB and leaves the last MiB free.
    const qint64 partitionBytes = bytes - 2 * kPartitionStart;
    return Make(file, bytes,
                QStringLiteral("label: gpt\nstart=2048, size=%1, type=%2\n")
                    .arg(partitionBytes / 512)
                    .arg(type)
                    .toUtf8(),
                partitionBytes, error);
}

bool LoopDisk::Make(const QString& file, qint64 bytes, const QByteArray& table,
                    qint64 partitionBytes, QString* error)
{
    QFile image(file);
    // The image must exist at full size before sfdisk writes the table into it.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(bytes)) {
        *error = QStringLiteral("the disk file cannot be made");
        return false;
    }
    image.close();
    QProcess sfdisk;
    sfdisk.start(QStringLiteral("sfdisk"), {QStringLiteral("-q"), file});
    // sfdisk reads the script from standard input; closing the channel ends the script so sfdisk
    // applies it.
    sfdisk.write(table);
    sfdisk.closeWriteChannel();
    if (!sfdisk.waitForFinished(-1) || sfdisk.exitCode() != 0) {
        *error = QStringLiteral("sfdisk failed: %1")
                     .arg(QString::fromLocal8Bit(sfdisk.readAllStandardError()).trimmed());
        return false;
    }
    // m_disk stays set even when the partition attach fails, so the destructor still detaches it.
    m_disk = Attach({QStringLiteral("-f"), QStringLiteral("--show"), file}, error);
    if (m_disk.isEmpty())
        return false;
    // -o and --sizelimit limit this loop device to the partition's byte range, so it serves as the
    // partition node.
    m_partition = Attach({QStringLiteral("-f"), QStringLiteral("--show"), QStringLiteral("-o"),
                          QString::number(kPartitionStart), QStringLiteral("--sizelimit"),
                          QString::number(partitionBytes), file},
                         error);
    return !m_partition.isEmpty();
}
