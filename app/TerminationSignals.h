#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into an orderly end of the event loop, so
// the pages' destructors run and remove their staging folders. A signal
// handler may only write to a pipe; the window's thread reads it.
class TerminationSignals final : public QObject
{
    Q_OBJECT
public:
    // quit: the application quits after the signal (the window); the command
    // line stops its job instead and ends when the job has.
    explicit TerminationSignals(QObject* parent = nullptr, bool quit = true);
    ~TerminationSignals() override;

    bool IsInstalled() const { return m_notifier != nullptr; }

signals:
    // A termination signal arrived; the application quits after it.
    void sigterminate(int signalNumber);

private:
    void OnSignal();

    QSocketNotifier* m_notifier = nullptr;
    bool m_quit = true;
};
