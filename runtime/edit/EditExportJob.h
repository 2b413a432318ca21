#pragma once

#include "runtime/edit/StagingWait.h"
#include "runtime/jobs/Job.h"

#include <QString>
#include <QStringList>

class CFileCopy;
class StagingArea;

// The edit page's export: copies entries of the edited image out of the
// staging folder, whose copy carries every change made so far, into a folder
// on disk. It waits for the unpacking and the queued changes first, then for
// its own copies; a change that failed before is told with the outcome.
// Stop ends it with nothing to tell; a copy being written then goes.
class EditExportJob final : public Job
{
    Q_OBJECT
public:
    // itemPaths: the entries ("a\b"); a path that would lead outside the
    // staging folder is left out and named.
    EditExportJob(CFileCopy& copier, StagingArea& staging, const StagingWait::Unpacking& unpacking,
                  const QStringList& itemPaths, const QString& dest, QObject* parent = nullptr);

    // The message when dest cannot take an export (the staging folder, a
    // folder inside it or one that holds it, a folder this user may not
    // write); empty when it can.
    static QString DestinationProblem(const StagingArea& staging, const QString& dest);
    // True when this user may make entries in folder (a read-only mount or a
    // folder without write permission is not).
    static bool IsWritableFolder(const QString& folder);

protected:
    void Run() override;
    void Halt() override;
    QString StoppedText() const override { return {}; }

private:
    void Waited(StagingWait::Result result);
    void Staged(StagingWait::Result result);
    void Copied(StagingWait::Result result);
    // Queues the copies (a link is copied as a link). Returns the paths left
    // out: unusable ones and those not in the staged tree.
    QStringList Queue();

    CFileCopy& m_copier;
    StagingArea& m_staging;
    StagingWait m_wait;
    QStringList m_itemPaths;
    QString m_dest;
    bool m_copying = false;
    bool m_changesFailed = false;
    qsizetype m_failuresBefore = 0;
    QStringList m_left;
};
