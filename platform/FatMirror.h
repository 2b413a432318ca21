#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

class QTemporaryDir;

// A FAT volume's file system as a sparse file of the volume's size, read
// through a descriptor of the (unmounted) volume: the boot area, the FATs and
// every folder, not the files' contents. Tools that take only a path
// (syslinux, mtools) work on the file; CarryBack() then writes what they
// changed through the descriptor: the changed sectors of what was read and
// the clusters that were free before and are in use now. A desktop user may
// write a stick only through a descriptor UDisks2 hands out, which no tool
// can open by a path.
class FatMirror final
{
public:
    struct Geometry
    {
        int bytesPerSector = 0;
        int sectorsPerCluster = 0;
        int reservedSectors = 0;
        int fats = 0;
        int rootEntries = 0;
        quint64 totalSectors = 0;
        quint64 fatSectors = 0;
        quint64 firstDataSector = 0;
        quint32 clusters = 0;    // data clusters, numbered from 2
        quint32 rootCluster = 0; // FAT32 only
        int bits = 0;            // 12, 16 or 32

        qint64 ClusterBytes() const { return qint64(bytesPerSector) * sectorsPerCluster; }
        qint64 ClusterOffset(quint32 cluster) const;
        qint64 SystemBytes() const { return qint64(firstDataSector) * bytesPerSector; }
    };

    // The geometry a boot sector describes; false with the reason when it
    // describes no FAT file system.
    static bool ReadGeometry(const QByteArray& bootSector, Geometry* geometry, QString* why);
    // The FAT entry of a cluster in a FAT of that many bits.
    static quint32 Entry(const QByteArray& fat, int bits, quint32 cluster);

    FatMirror();
    ~FatMirror();
    FatMirror(const FatMirror&) = delete;
    FatMirror& operator=(const FatMirror&) = delete;

    // Reads the file system through fd (open for reading and writing) into
    // a new sparse file. False with the reason in error.
    bool Open(int fd, QString* error);
    // The file a tool may work on.
    QString Path() const;
    const Geometry& Layout() const { return m_geometry; }
    // Writes what changed in the file back through the descriptor and flushes
    // it. False with the reason in error.
    bool CarryBack(QString* error);

private:
    bool ReadDirectories(QString* error);
    bool CopyToFile(qint64 offset, const QByteArray& bytes, QString* error);

    int m_fd = -1;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_file = -1;
    Geometry m_geometry;
    QByteArray m_system;                 // the boot area and FATs (and FAT12/16's root folder)
    QMap<quint32, QByteArray> m_folders; // folder clusters as read
};
