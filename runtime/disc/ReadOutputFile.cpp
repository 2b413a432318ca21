/*
 * Arm takes a snapshot of whether the output file existed, and of its modification time and size.
 * RemoveIfWritten compares the file against that snapshot, so it deletes only a file the read
 * created or changed. Shortfall checks the file a finished read left behind against the sector
 * count times the sector size.
 */
#include "runtime/disc/ReadOutputFile.h"

#include <QFile>
#include <QFileInfo>

void ReadOutputFile::Arm(const QString& path)
{
    m_path = path;
    const QFileInfo info(path);
    m_existed = info.exists();
    m_modified = m_existed ? info.lastModified() : QDateTime();
    m_size = m_existed ? info.size() : 0;
}

QString ReadOutputFile::Shortfall(const QString& path, qint64 sectors, int sectorSize)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("the reading program ended without writing the ISO file.");
    if (sectors <= 0)
        return QStringLiteral("the reading program did not say how many sectors the disc has.");
    // For example, 1000 sectors of 2048 bytes expect exactly 2048000 bytes; any other size gives
    // the message below.
    const qint64 expected = sectors * sectorSize;
    if (info.size() == expected)
        return {};
    return QStringLiteral("the ISO file holds %1 bytes, but the disc has %2 (%3 sectors of %4 "
                          "bytes).")
        .arg(info.size())
        .arg(expected)
        .arg(sectors)
        .arg(sectorSize);
}

bool ReadOutputFile::RemoveIfWritten()
{
    if (m_path.isEmpty())
        return false;
    const QFileInfo info(m_path);
    const bool written =
        info.isFile() && (!m_existed || info.lastModified() != m_modified || info.size() != m_size);
    const bool removed = written && QFile::remove(m_path);
    m_path.clear();
    return removed;
}
