#pragma once

#include <QProcess>

// The process class of the command runner: a QProcess that can be asked to
// terminate through a queued signal from another thread.
class CProcess final : public QProcess
{
    Q_OBJECT
public:
    explicit CProcess(QObject* parent = nullptr);

public slots:
    void OnTerminate();
};
