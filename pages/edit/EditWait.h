#pragma once

#include <QObject>
#include <QString>

#include <functional>

class CFileCopy;
class CProgressDialog;
class QEventLoop;
class StagingArea;

// The edit page's wait before an export or a save: first for the image's
// unpacking, then for every change queued on the copier so far, with the GUI
// running and the progress dialog telling which of the two it waits for.
class EditWait final : public QObject
{
    Q_OBJECT
public:
    // What the page tells about its unpacking.
    struct Unpacking
    {
        std::function<bool()> running; // the image is still being unpacked
        std::function<int()> percent;  // how far it is, 0 .. 100
        std::function<bool()> failed;  // it ended without every file
        std::function<void()> release; // hands the changes held meanwhile to the copier
    };

    enum Result
    {
        Staged,     // the staging folder holds the image and every change
        Incomplete, // the unpacking or a queued task failed (written to the log)
        Stopped,    // Stop() came
        Gone        // the page went during the wait: touch nothing of it
    };

    EditWait(CProgressDialog& progress, CFileCopy& copier, StagingArea& staging,
             Unpacking unpacking);
    // Ends a running wait, which then returns Gone.
    ~EditWait() override;

    // A new export or save begins: an earlier Stop() no longer counts.
    void Begin();
    // Waits until the unpacking has ended and the copier has run every task
    // queued before the call. Failed tasks are logged under logLabel; they
    // count for every later wait until the copier's failures are reset.
    Result ForStaging(const QString& logLabel);
    // Ends the running wait and every later one until Begin().
    void Stop();

    bool IsWaiting() const { return m_loop != nullptr; }
    bool IsStopped() const { return m_stopped; }

private:
    // Runs the event loop for one poll step; false when the wait is over.
    bool Pump();

    CProgressDialog& m_progress;
    CFileCopy& m_copier;
    StagingArea& m_staging;
    Unpacking m_unpacking;
    QEventLoop* m_loop = nullptr;
    bool m_stopped = false;
};
