#pragma once

#include <QProcess>

// The process class of every tool the program runs: a QProcess whose
// standard input is the null device, so that a tool that asks a question
// ("replace the existing file?") reads an end of input instead of waiting
// for ever; it can be asked to terminate through a queued signal from
// another thread.
class CProcess final : public QProcess
{
    Q_OBJECT
public:
    explicit CProcess(QObject* parent = nullptr);

public slots:
    void OnTerminate();
};
