#pragma once

#include <QProcess>

// The process class of every tool the program runs: a QProcess whose
// standard input is the null device, so that a tool that asks a question
// ("replace the existing file?") reads an end of input instead of waiting
// for ever; it can be asked to terminate through a queued signal from
// another thread. A tool never outlives the program: the kernel kills it
// when the thread that started it ends.
class CProcess final : public QProcess
{
    Q_OBJECT
public:
    explicit CProcess(QObject* parent = nullptr);

    // An open descriptor the tool gets under the same number (the program's
    // own descriptors are closed on exec). -1 for none.
    void SetInheritedDescriptor(int fd);

public slots:
    void OnTerminate();

private:
    void SetUpChild();

    int m_inherited = -1;
    pid_t m_parent = 0;
};
