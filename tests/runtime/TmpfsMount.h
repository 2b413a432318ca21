#pragma once

#include <QString>

// A small tmpfs mounted for one test, to fill a file system for real.
// Mounting needs root; when it is not permitted, Mounted() is false and
// Reason() says why, for QSKIP.
class TmpfsMount final
{
public:
    TmpfsMount(const QString& mountPoint, qint64 bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return m_mounted; }
    QString Reason() const { return m_reason; }
    QString Path() const { return m_path; }

private:
    QString m_path;
    QString m_reason;
    bool m_mounted = false;
};
