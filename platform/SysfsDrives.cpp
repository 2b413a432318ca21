/*
 * Lists and sorts the machine's block devices by reading the kernel's block tree under the sys
 * root, and names them as device nodes under the dev root. Disks() gives the sorted disk names
 * that OpticalDrives, RemovableDrives, TypeOf and PlaceOf walk. IsRemovableDisk and PartitionsOf
 * decide which disks and which entries count. NameOf turns a node back into a name before any
 * lookup. Nothing is cached: each call reads the tree again, and an attribute that cannot be read
 * comes back empty or as -1.
 */
#include "platform/SysfsDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Reads at most 4096 bytes and trims the newline the kernel ends attributes with; a file that
// cannot be opened gives an empty string, which callers compare as no value.
QString ReadAttribute(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.read(4096)).trimmed();
}

// -1 when the file is missing or not a number, so the size checks below (<= 0, <= 2) skip such
// entries as well.
qint64 ReadNumber(const QString& path)
{
    bool ok = false;
    const qint64 value = ReadAttribute(path).toLongLong(&ok);
    return ok ? value : -1;
}

// sdb before sdaa, sr2 before sr10.
bool KernelNameLess(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace

SysfsDrives::SysfsDrives(const QString& sysRoot, const QString& devRoot)
    : m_sysRoot(sysRoot), m_devRoot(devRoot)
{
}

QString SysfsDrives::BlockDir() const
{
    return m_sysRoot + QStringLiteral("/block");
}

QStringList SysfsDrives::Disks() const
{
    QStringList names = QDir(BlockDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), KernelNameLess);
    return names;
}

QList<OpticalDriveInfo> SysfsDrives::OpticalDrives() const
{
    QList<OpticalDriveInfo> drives;
    const QStringList disks = Disks();
    for (const QString& disk : disks) {
        if (!disk.startsWith(QLatin1String("sr")))
            continue;
        const QString device = BlockDir() + QLatin1Char('/') + disk + QStringLiteral("/device/");
        OpticalDriveInfo info;
        info.node = m_devRoot + QLatin1Char('/') + disk;
        info.vendor = ReadAttribute(device + QStringLiteral("vendor"));
        info.model = ReadAttribute(device + QStringLiteral("model"));
        info.revision = ReadAttribute(device + QStringLiteral("rev"));
        drives.append(info);
    }
    return drives;
}

bool SysfsDrives::IsRemovableDisk(const QString& disk) const
{
    if (disk.startsWith(QLatin1String("sr")))
        return false;
    const QString dir = BlockDir() + QLatin1Char('/') + disk;
    // Loop, RAM and device-mapper disks live under devices/virtual.
    const QString real = QFileInfo(dir).canonicalFilePath();
    if (real.contains(QLatin1String("/devices/virtual/")))
        return false;
    // Either the kernel's removable flag or a USB path is enough, so a USB disk that reports 0 is
    // still taken.
    return ReadAttribute(dir + QStringLiteral("/removable")) == QLatin1String("1") ||
           real.contains(QLatin1String("/usb"));
}

QStringList SysfsDrives::PartitionsOf(const QString& disk) const
{
    const QString dir = BlockDir() + QLatin1Char('/') + disk;
    // Pairs of (partition number, name), so that sorting orders by number: sdb2 comes before
    // sdb10, which a plain name sort would reverse.
    QList<QPair<qint64, QString>> numbered;
    const QStringList entries = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString partDir = dir + QLatin1Char('/') + entry;
        // Only subdirectories holding a partition attribute are partitions; the disk's other
        // subdirectories are skipped.
        if (!QFileInfo::exists(partDir + QStringLiteral("/partition")))
            continue;
        // An extended partition is a two-sector container, not a volume.
        if (ReadNumber(partDir + QStringLiteral("/size")) <= 2)
            continue;
        numbered.append({ReadNumber(partDir + QStringLiteral("/partition")), entry});
    }
    std::sort(numbered.begin(), numbered.end());
    QStringList names;
    for (const auto& part : numbered)
        names.append(part.second);
    return names;
}

QStringList SysfsDrives::RemovableDrives() const
{
    QStringList nodes;
    const QStringList disks = Disks();
    for (const QString& disk : disks) {
        if (!IsRemovableDisk(disk))
            continue;
        // An empty card reader slot reports a size of 0.
        if (ReadNumber(BlockDir() + QLatin1Char('/') + disk + QStringLiteral("/size")) <= 0)
            continue;
        QStringList volumes = PartitionsOf(disk);
        if (volumes.isEmpty())
            volumes.append(disk);
        for (const QString& volume : volumes)
            nodes.append(m_devRoot + QLatin1Char('/') + volume);
    }
    return nodes;
}

QString SysfsDrives::NameOf(const QString& node) const
{
    const QString prefix = m_devRoot + QLatin1Char('/');
    if (!node.startsWith(prefix))
        return {};
    const QString name = node.mid(prefix.size());
    // Rejects a slash or a leading dot, so the name stays one entry of the block directory when
    // joined into paths: /dev/sdb1 gives sdb1, /dev/../sys gives empty.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return {};
    return name;
}

DriveType SysfsDrives::TypeOf(const QString& node) const
{
    const QString name = NameOf(node);
    if (name.isEmpty())
        return DriveType::Unknown;
    const QStringList disks = Disks();
    for (const QString& disk : disks) {
        // The name matches either a whole disk or a partition directory under that disk; the
        // disk's kind then decides, and only a whole sr disk is Optical.
        const bool whole = disk == name;
        const bool part =
            !whole && QFileInfo::exists(BlockDir() + QLatin1Char('/') + disk + QLatin1Char('/') +
                                        name + QStringLiteral("/partition"));
        if (!whole && !part)
            continue;
        if (whole && disk.startsWith(QLatin1String("sr")))
            return DriveType::Optical;
        return IsRemovableDisk(disk) ? DriveType::Removable : DriveType::Fixed;
    }
    return DriveType::Unknown;
}

SysfsDrives::Place SysfsDrives::PlaceOf(const QString& node) const
{
    const QString name = NameOf(node);
    if (name.isEmpty())
        return {};
    const QStringList disks = Disks();
    for (const QString& disk : disks) {
        // Example: /dev/sdb1 finds the sdb/sdb1/partition file holding 1 and gives {/dev/sdb, 1};
        // /dev/sdb itself gives {/dev/sdb, 0}.
        if (disk == name)
            return {node, 0};
        const QString number = BlockDir() + QLatin1Char('/') + disk + QLatin1Char('/') + name +
                               QStringLiteral("/partition");
        if (QFileInfo::exists(number))
            return {m_devRoot + QLatin1Char('/') + disk, int(ReadNumber(number))};
    }
    return {};
}

quint64 SysfsDrives::BytesOf(unsigned major, unsigned minor) const
{
    const qint64 sectors =
        ReadNumber(m_sysRoot + QStringLiteral("/dev/block/%1:%2/size").arg(major).arg(minor));
    // The kernel counts this size in 512-byte units: 15728640 sectors give 8053063680 bytes, while
    // -1 or 0 give 0.
    return sectors > 0 ? quint64(sectors) * 512 : 0;
}
