#pragma once

#include <QString>

class CFileCopy;

// Holds a copier inside one task, exactly instead of by timing: the task
// copies from a pipe that has a writer but gets no data until Release().
class CopierGate final
{
public:
    // The pipe and the task's target are made in folder.
    explicit CopierGate(const QString& folder);
    ~CopierGate();
    CopierGate(const CopierGate&) = delete;
    CopierGate& operator=(const CopierGate&) = delete;

    // Queues the task; true once the copier is executing it.
    bool Hold(CFileCopy& copier, int timeoutMs = 60000);
    // The task reads to the end and completes.
    void Release();

private:
    QString m_pipe;
    QString m_out;
    int m_writer = -1;
};
