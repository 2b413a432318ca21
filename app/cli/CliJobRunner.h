#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class Job;

// Runs one job to its end for the command line: progress on standard error
// (a bar that rewrites itself on a terminal, plain lines otherwise), the
// outcome's text there too, SIGINT and SIGTERM stop the job the way the
// window's Stop does. Exit statuses: 0 done, 1 failed, 130 stopped.
class CliJobRunner final : public QObject
{
    Q_OBJECT
public:
    explicit CliJobRunner(QObject* parent = nullptr);

    // Starts the job and returns its exit status once it has ended;
    // quiet: no progress (the outcome is still said).
    int Run(Job& job, bool quiet = false);

    static constexpr int kDone = 0;
    static constexpr int kFailed = 1;
    static constexpr int kUsage = 2;
    static constexpr int kStopped = 130;

private:
    void ShowProgress(Job& job);
    void EndLine();

    bool m_terminal = false;
    bool m_quiet = false;
    bool m_lineOpen = false;
    int m_lastPercent = -1;
    QString m_lastStep;
    QElapsedTimer m_sinceDrawn;
};
