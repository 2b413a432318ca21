#pragma once

#include <QString>

// A named pipe that holds a copier: a copy task whose source is the pipe
// blocks the copier until Release(), so that the tasks queued behind it are
// still queued while a test works. Releases itself when destroyed.
class FifoGate final
{
public:
    explicit FifoGate(const QString& path);
    ~FifoGate();
    FifoGate(const FifoGate&) = delete;
    FifoGate& operator=(const FifoGate&) = delete;

    bool IsReady() const { return m_ready; }
    QString Path() const { return m_path; }
    // Gives the reader an end of file; waits up to timeoutMs for it to open the pipe.
    bool Release(int timeoutMs = 30000);

private:
    QString m_path;
    bool m_ready = false;
    bool m_released = false;
};
