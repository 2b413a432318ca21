#pragma once

#include <QString>

// A small tmpfs mounted for one test and unmounted after it, to make a full
// or a read-only file system for real. Mounting needs root; when it is not
// permitted, Mounted() is false and Reason() says why, for QSKIP.
class ScopedMount final
{
public:
    // options as for mount -o, e.g. "size=256k" or "ro,size=64k".
    ScopedMount(const QString& where, const QString& options);
    ~ScopedMount();
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    bool Mounted() const { return m_mounted; }
    QString Reason() const { return m_reason; }

private:
    QString m_where;
    QString m_reason;
    bool m_mounted = false;
};
