#pragma once

#include <QDateTime>
#include <QString>

// The ISO file a disc read writes. A failed or stopped read removes what it
// wrote, so that no broken image is left behind, but never a file the read did
// not touch (a file that could not be opened stays as it was).
class ReadOutputFile final
{
public:
    // Notes the file's state before the read starts.
    void Arm(const QString& path);
    QString Path() const { return m_path; }
    // Removes the file when the read created or changed it; true when removed.
    bool RemoveIfWritten();
    void Disarm() { m_path.clear(); }

    // What is wrong with the file a read that ended well left behind: none,
    // or too few or too many bytes for the sectors it announced; null when
    // the file is whole. A read exits 0 also when it wrote nothing.
    static QString Shortfall(const QString& path, qint64 sectors, int sectorSize);

private:
    QString m_path;
    bool m_existed = false;
    QDateTime m_modified;
    qint64 m_size = 0;
};
