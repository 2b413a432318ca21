/*
 * Copies a FAT12, FAT16 or FAT32 volume's metadata into a work file, so that a tool can change
 * that file as if it were the volume, and then writes back what the tool changed. Open reads the
 * boot sector into a Geometry and sizes the work file to the whole volume. It copies the volume's
 * first SystemBytes() bytes (m_system), from which the FAT and any fixed root folder are taken.
 * Through ReadDirectories it then copies every folder cluster reachable from the root (m_folders).
 * CarryBack compares the work file against those saved bytes, writes the differing sectors to the
 * volume, then copies each cluster that changed from free to used. Path and CarryBack depend on a
 * successful Open.
 */
#include "platform/FatMirror.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kBootSectorBytes = 512;
constexpr int kEntryBytes = 32;
// A name whose first byte is this marks a deleted entry.
constexpr quint8 kDeleted = 0xE5;
// Only an attribute byte of exactly this value marks a long-name part.
constexpr quint8 kLongName = 0x0F;
constexpr quint8 kVolumeLabel = 0x08;
constexpr quint8 kFolder = 0x10;

// Little-endian read; the caller must keep at+1 inside bytes.
quint32 Le16(const QByteArray& bytes, qint64 at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8;
}

quint32 Le32(const QByteArray& bytes, qint64 at)
{
    return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

// Repeats on short reads and on EINTR. End of file or any other error fails, so true means that
// all length bytes arrived.
bool ReadAt(int fd, qint64 offset, char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t got = ::pread(fd, data, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        offset += got;
        length -= got;
    }
    return true;
}

bool WriteAt(int fd, qint64 offset, const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t put = ::pwrite(fd, data, size_t(length), off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        offset += put;
        length -= put;
    }
    return true;
}

// The array always has length bytes. When *ok is false, some of its bytes may never have been read
// into.
QByteArray Read(int fd, qint64 offset, qint64 length, bool* ok)
{
    QByteArray bytes(length, Qt::Uninitialized);
    *ok = ReadAt(fd, offset, bytes.data(), length);
    return bytes;
}

bool Fail(QString* error, const QString& why)
{
    *error = why;
    return false;
}

// True only for 1, 2, 4 and so on up to highest; 0 and negative values fail.
bool PowerOfTwo(int value, int highest)
{
    for (int v = 1; v <= highest; v *= 2) {
        if (value == v)
            return true;
    }
    return false;
}

} // namespace

// Data clusters are numbered from 2. Example: with firstDataSector 100, 8 sectors per cluster and
// 512-byte sectors, cluster 5 starts at (100 + 3 * 8) * 512 = 63488.
qint64 FatMirror::Geometry::ClusterOffset(quint32 cluster) const
{
    return (qint64(firstDataSector) + qint64(cluster - 2) * sectorsPerCluster) * bytesPerSector;
}

bool FatMirror::ReadGeometry(const QByteArray& boot, Geometry* g, QString* why)
{
    // Fields are read at the boot sector's fixed offsets; the 32-bit sector counts are used where
    // the 16-bit ones are 0.
    if (boot.size() < kBootSectorBytes || quint8(boot[510]) != 0x55 || quint8(boot[511]) != 0xAA)
        return Fail(why, QStringLiteral("the volume has no boot sector."));
    Geometry out;
    out.bytesPerSector = int(Le16(boot, 11));
    out.sectorsPerCluster = quint8(boot[13]);
    out.reservedSectors = int(Le16(boot, 14));
    out.fats = quint8(boot[16]);
    out.rootEntries = int(Le16(boot, 17));
    const quint32 total16 = Le16(boot, 19);
    const quint32 fat16 = Le16(boot, 22);
    out.totalSectors = total16 ? total16 : Le32(boot, 32);
    out.fatSectors = fat16 ? fat16 : Le32(boot, 36);
    if (!PowerOfTwo(out.bytesPerSector, 4096) || out.bytesPerSector < 512 ||
        !PowerOfTwo(out.sectorsPerCluster, 128) || out.reservedSectors < 1 || out.fats < 1 ||
        out.fats > 2 || out.fatSectors == 0)
        return Fail(why, QStringLiteral("the volume holds no FAT file system."));
    // The fixed root folder's size is rounded up to whole sectors; for example, 512 entries * 32
    // bytes / 512 gives 32 sectors. FAT32 has 0 entries here and so no such sectors.
    const quint64 rootSectors =
        (quint64(out.rootEntries) * kEntryBytes + out.bytesPerSector - 1) / out.bytesPerSector;
    out.firstDataSector = out.reservedSectors + out.fats * out.fatSectors + rootSectors;
    if (out.totalSectors <= out.firstDataSector)
        return Fail(why, QStringLiteral("the volume's FAT file system has no room for data."));
    const quint64 clusters = (out.totalSectors - out.firstDataSector) / out.sectorsPerCluster;
    if (clusters == 0 || clusters > 0x0FFFFFF0)
        return Fail(why, QStringLiteral("the volume's FAT file system has no usable clusters."));
    out.clusters = quint32(clusters);
    // The FAT type follows from the cluster count alone, split at 4085 and 65525.
    out.bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    if (out.bits == 32) {
        out.rootCluster = Le32(boot, 44);
        // A FAT32 volume must have no fixed root, a FAT size only in the 32-bit field, and a root
        // cluster inside the data area.
        if (out.rootEntries != 0 || fat16 != 0 || out.rootCluster < 2 ||
            out.rootCluster >= out.clusters + 2)
            return Fail(why, QStringLiteral("the volume's FAT32 file system is damaged."));
    } else if (out.rootEntries == 0) {
        return Fail(why, QStringLiteral("the volume's FAT file system has no root folder."));
    }
    // The FAT must hold an entry for every cluster plus the two reserved ones; for example, one
    // 512-byte FAT sector with 16-bit entries holds 256.
    if (out.fatSectors * out.bytesPerSector * 8 / quint64(out.bits) < quint64(out.clusters) + 2)
        return Fail(why, QStringLiteral("the volume's FAT is too small for its clusters."));
    *g = out;
    return true;
}

// A 12-bit entry spans one and a half bytes. Cluster 3 lies at byte 4 and, being odd, takes the
// upper 12 bits of the 16 read there.
quint32 FatMirror::Entry(const QByteArray& fat, int bits, quint32 cluster)
{
    // Outside the table counts as in use, so that nothing is taken for free.
    constexpr quint32 kOutside = 0xFFFFFFFF;
    if (bits == 12) {
        const qint64 at = qint64(cluster) + cluster / 2;
        if (at + 1 >= fat.size())
            return kOutside;
        const quint32 value = Le16(fat, at);
        return (cluster & 1) ? value >> 4 : value & 0xFFF;
    }
    if (bits == 16) {
        const qint64 at = qint64(cluster) * 2;
        return at + 1 < fat.size() ? Le16(fat, at) : kOutside;
    }
    const qint64 at = qint64(cluster) * 4;
    // The top four bits of a FAT32 entry do not belong to the value and are masked off.
    return at + 3 < fat.size() ? Le32(fat, at) & 0x0FFFFFFF : kOutside;
}

FatMirror::FatMirror() = default;

FatMirror::~FatMirror()
{
    // Only the work file is closed; m_fd is left open for the caller.
    if (m_file >= 0)
        ::close(m_file);
}

QString FatMirror::Path() const
{
    // Path is empty until Open has made the work folder.
    return m_dir ? m_dir->filePath(QStringLiteral("volume.img")) : QString();
}

// The bytes go to the same offset they have on the volume, so the work file matches the volume
// wherever it was written.
bool FatMirror::CopyToFile(qint64 offset, const QByteArray& bytes, QString* error)
{
    if (WriteAt(m_file, offset, bytes.constData(), bytes.size()))
        return true;
    return Fail(error, QStringLiteral("the work file %1 cannot be written: %2")
                           .arg(Path(), QString::fromLocal8Bit(std::strerror(errno))));
}

bool FatMirror::Open(int fd, QString* error)
{
    // m_fd is kept because ReadDirectories and CarryBack read and write the volume after Open
    // returns.
    m_fd = fd;
    // What a mount or mkfs left in the cache of another device node is not
    // taken for the volume's contents.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    bool ok = false;
    const QByteArray boot = Read(fd, 0, kBootSectorBytes, &ok);
    if (!ok)
        return Fail(error, QStringLiteral("the volume cannot be read."));
    QString why;
    if (!ReadGeometry(boot, &m_geometry, &why))
        return Fail(error, why);

    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return Fail(error,
                    QStringLiteral("no work folder can be made (%1).").arg(m_dir->errorString()));
    m_file =
        ::open(QFile::encodeName(Path()).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The file takes the volume's full size, so every offset on the volume also exists in it.
    const qint64 bytes = qint64(m_geometry.totalSectors) * m_geometry.bytesPerSector;
    if (m_file < 0 || ::ftruncate(m_file, off_t(bytes)) != 0)
        return Fail(error, QStringLiteral("the work file %1 cannot be made: %2")
                               .arg(Path(), QString::fromLocal8Bit(std::strerror(errno))));

    m_system = Read(fd, 0, m_geometry.SystemBytes(), &ok);
    if (!ok)
        return Fail(error, QStringLiteral("the volume's file allocation table cannot be read."));
    // The metadata is written to the work file first; the folders follow one cluster at a time.
    return CopyToFile(0, m_system, error) && ReadDirectories(error);
}

bool FatMirror::ReadDirectories(QString* error)
{
    const Geometry& g = m_geometry;
    const QByteArray fat = m_system.mid(qint64(g.reservedSectors) * g.bytesPerSector,
                                        qint64(g.fatSectors) * g.bytesPerSector);
    // Valid data clusters run from 2 to clusters + 1. Any other value, including end-of-chain
    // markers and Entry's outside value, stops a chain.
    const auto inRange = [&g](quint32 cluster) { return cluster >= 2 && cluster < g.clusters + 2; };
    QList<quint32> pending;
    // Queues the first cluster of each subfolder entry. A 0 first byte ends the listing; deleted,
    // long-name, label, file and dot entries are skipped, and skipping "." and ".." keeps the walk
    // from turning back on itself.
    const auto collect = [&](const QByteArray& folder) {
        for (qint64 at = 0; at + kEntryBytes <= folder.size(); at += kEntryBytes) {
            const quint8 first = quint8(folder[at]);
            if (first == 0)
                break;
            const quint8 attributes = quint8(folder[at + 11]);
            if (first == kDeleted || attributes == kLongName || (attributes & kVolumeLabel) ||
                !(attributes & kFolder) || first == '.')
                continue;
            // The low 16 bits of the start cluster are at byte 26; FAT32 adds the high 16 bits
            // from byte 20.
            quint32 cluster = Le16(folder, at + 26);
            if (g.bits == 32)
                cluster |= Le16(folder, at + 20) << 16;
            if (inRange(cluster))
                pending << cluster;
        }
    };
    // FAT32 keeps its root in clusters. FAT12 and FAT16 keep it in a fixed area right after the
    // FATs, taken here from m_system.
    if (g.bits == 32) {
        pending << g.rootCluster;
    } else {
        const qint64 root =
            (qint64(g.reservedSectors) + qint64(g.fats) * g.fatSectors) * g.bytesPerSector;
        collect(m_system.mid(root, qint64(g.rootEntries) * kEntryBytes));
    }
    while (!pending.isEmpty()) {
        // A chain that loops or joins another folder's ends where it was read before.
        for (quint32 cluster = pending.takeFirst();
             inRange(cluster) && !m_folders.contains(cluster);
             cluster = Entry(fat, g.bits, cluster)) {
            bool ok = false;
            const QByteArray bytes = Read(m_fd, g.ClusterOffset(cluster), g.ClusterBytes(), &ok);
            if (!ok)
                return Fail(error, QStringLiteral("a folder of the volume cannot be read."));
            // These saved bytes are what CarryBack later compares the work file against.
            m_folders.insert(cluster, bytes);
            if (!CopyToFile(g.ClusterOffset(cluster), bytes, error))
                return false;
            collect(bytes);
        }
    }
    return true;
}

bool FatMirror::CarryBack(QString* error)
{
    const Geometry& g = m_geometry;
    const int sector = g.bytesPerSector;
    // Compares the work file with the saved bytes one sector at a time and writes only the sectors
    // that differ; a short last piece is compared at its own length.
    const auto carryChanged = [&](qint64 offset, const QByteArray& before) {
        bool ok = false;
        const QByteArray now = Read(m_file, offset, before.size(), &ok);
        if (!ok)
            return Fail(error, QStringLiteral("the work file %1 cannot be read.").arg(Path()));
        for (qint64 at = 0; at < now.size(); at += sector) {
            const qint64 length = qMin<qint64>(sector, now.size() - at);
            if (std::memcmp(now.constData() + at, before.constData() + at, size_t(length)) != 0 &&
                !WriteAt(m_fd, offset + at, now.constData() + at, length))
                return Fail(error, QStringLiteral("the volume cannot be written: %1")
                                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        return true;
    };
    if (!carryChanged(0, m_system))
        return false;
    for (auto it = m_folders.constBegin(); it != m_folders.constEnd(); ++it) {
        if (!carryChanged(g.ClusterOffset(it.key()), it.value()))
            return false;
    }

    // Clusters the tool took: free before, in use now.
    const qint64 fatOffset = qint64(g.reservedSectors) * sector;
    const qint64 fatBytes = qint64(g.fatSectors) * sector;
    const QByteArray before = m_system.mid(fatOffset, fatBytes);
    bool ok = false;
    const QByteArray after = Read(m_file, fatOffset, fatBytes, &ok);
    if (!ok)
        return Fail(error, QStringLiteral("the work file %1 cannot be read.").arg(Path()));
    // Only new clusters outside the known folders are copied. Folder clusters were already carried
    // above, and a cluster that was in use before holds data the tool did not write.
    for (quint32 cluster = 2; cluster < g.clusters + 2; ++cluster) {
        if (Entry(before, g.bits, cluster) != 0 || Entry(after, g.bits, cluster) == 0 ||
            m_folders.contains(cluster))
            continue;
        const QByteArray bytes = Read(m_file, g.ClusterOffset(cluster), g.ClusterBytes(), &ok);
        if (!ok || !WriteAt(m_fd, g.ClusterOffset(cluster), bytes.constData(), bytes.size()))
            return Fail(error, QStringLiteral("the volume cannot be written: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    // The volume is flushed once, after all writes.
    if (::fsync(m_fd) != 0)
        return Fail(error, QStringLiteral("the volume cannot be flushed: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}
