/*
 * Parks a file copier inside one task by making a named pipe its source. Hold queues the copy and
 * polls until the pipe can be opened for writing. Release closes that writer, so the copier reads
 * end of file and finishes.
 */
#include "tests/support/CopierGate.h"

#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CopierGate::CopierGate(const QString& folder)
    : m_pipe(folder + QStringLiteral("/gate")), m_out(folder + QStringLiteral("/gate.out"))
{
    ::mkfifo(QFile::encodeName(m_pipe).constData(), 0600);
}

CopierGate::~CopierGate()
{
    Release();
}

bool CopierGate::Hold(CFileCopy& copier, int timeoutMs)
{
    copier.AddTask(m_pipe, m_out, CopyTask::Copy);
    const QByteArray pipe = QFile::encodeName(m_pipe);
    // A writer can open the pipe only while the copier has it open to read.
    return QTest::qWaitFor(
        [this, &pipe]() {
            // With O_NONBLOCK, opening a FIFO for writing fails at once while no reader has it
            // open, so each poll returns without blocking.
            m_writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
            return m_writer >= 0;
        },
        timeoutMs);
}

void CopierGate::Release()
{
    if (m_writer >= 0)
        ::close(m_writer);
    m_writer = -1;
}
