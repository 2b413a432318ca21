/*
 * Records whether the output path already held a file, with its time and size, so that
 * RemoveIfWritten deletes the file only when the read created or changed it.
 */
#include "pages/copy/ReadOutputFile.h"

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
