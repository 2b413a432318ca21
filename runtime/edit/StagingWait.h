#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class CFileCopy;
class StagingArea;

// The wait of an export for the staged copy of the image: first for the
// image's unpacking, then for every change queued on the copier so far. It
// polls with the event loop running and never blocks; it tells what it waits
// for and how far that is.
class StagingWait final : public QObject
{
    Q_OBJECT
public:
    // What the owner tells about its unpacking.
    struct Unpacking
    {
        std::function<bool()> running; // the image is still being unpacked
        std::function<int()> percent;  // how far it is, 0 .. 100
        std::function<bool()> failed;  // it ended without every file
        std::function<void()> release; // hands the changes held meanwhile to the copier
    };

    enum Result
    {
        Staged,    // the staging folder holds the image and every change
        Incomplete // the unpacking or a queued task failed (see LogLines())
    };

    StagingWait(CFileCopy& copier, StagingArea& staging, Unpacking unpacking,
                QObject* parent = nullptr);
    ~StagingWait() override;

    // Begins a wait until the unpacking has ended and the copier has run
    // every task queued before; ended() follows. Failed tasks are named in
    // the log lines under logLabel; they count for every later wait until
    // the copier's failures are reset.
    void Start(const QString& logLabel);
    // Ends a running wait; no ended() comes.
    void Stop();
    bool IsWaiting() const { return m_poll.isActive(); }
    // Lines for the log from the waits so far; taken.
    QStringList TakeLogLines();

signals:
    void stepChanged(const QString& text);
    // The unpacking in percent (of 100), then the copies in KiB.
    void progressChanged(qint64 value, qint64 maximum);
    void ended(StagingWait::Result result);

private:
    void Poll();
    void End(Result result);

    CFileCopy& m_copier;
    StagingArea& m_staging;
    Unpacking m_unpacking;
    QTimer m_poll;
    QString m_label;
    QString m_barrier;
    qint64 m_total = 0;
    QElapsedTimer m_counted;
    QStringList m_log;
};
