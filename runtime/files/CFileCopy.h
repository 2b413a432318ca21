#pragma once

#include "runtime/files/CopiedBytes.h"
#include "runtime/files/CopyTask.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <optional>

// Executes a queue of copy, delete, rename and make-folder tasks on a worker thread while
// the user goes on working. Pages learn of progress through RemainingBytes()
// and of failed tasks through Failures().
class CFileCopy final : public QThread
{
    Q_OBJECT
public:
    // Starts the worker at once; it waits for tasks.
    explicit CFileCopy(QObject* parent = nullptr);
    // Stops after the current task and waits for the worker.
    ~CFileCopy() override;

    void AddTask(const QString& source, const QString& target, int kind);
    // Drops the first queued task with this source; the task being executed completes.
    void RemoveTask(const QString& source);
    // Drops every queued task that has not started.
    void ClearTasks();
    // Size of the sources of the executed and queued tasks minus the bytes the
    // current task has copied; 0 (or less, when a source grew) once all work is done.
    qint64 RemainingBytes();
    // The worker leaves after the current task; queued tasks are abandoned.
    void Stop();
    // The copy being executed ends now, its partly written file removed; a
    // task ended this way is no failure.
    void StopCurrent();

    // Paths below root belong to a staging folder that an image filled: they
    // are reached without following any link below root (StagedTree). Empty:
    // paths are taken as they are.
    void SetStagedRoot(const QString& root);

    // Tasks that failed since the last ResetFailures(), as "copy <source>",
    // "delete <source>", "rename <source>" or "make folder <source>", oldest first.
    bool HasFailures() const;
    QStringList Failures() const;
    void ResetFailures();
    // Forgets every failure but the first count: those of tasks that changed
    // nothing a later step relies on.
    void KeepFailures(qsizetype count);

    // This copier's count of the bytes the current task has copied.
    qint64 CopiedBytesValue() const { return m_copied.Value(); }
    void ResetCopiedBytes() { m_copied.Reset(); }

protected:
    void run() override;

private:
    bool execute(const CopyTask& task);
    // execute() for a task with a path below the staged root.
    bool executeStaged(const CopyTask& task, const QString& root);

    mutable QMutex mutex;
    QList<CopyTask> tasks;
    bool stop = false;
    QWaitCondition condition;

    // The task being executed, apart from the queue so that RemoveTask and
    // ClearTasks never touch it.
    std::optional<CopyTask> m_current;
    CopiedBytes m_copied;
    QString m_stagedRoot;
    std::atomic<bool> m_stopCurrent{false};
    QStringList m_failures;
};
