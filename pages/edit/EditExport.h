#pragma once

#include <QString>
#include <QStringList>

class CFileCopy;
class CProgressDialog;
class EditWait;
class StagingArea;

// The edit page's export: copies entries of the edited image out of the
// staging folder, whose copy carries every change made so far, into a folder
// on disk.
class EditExport final
{
public:
    enum Result
    {
        Exported,
        Failed, // the user has been told
        Stopped,
        Gone // the page went during a wait
    };

    EditExport(EditWait& wait, CFileCopy& copier, const StagingArea& staging,
               CProgressDialog& progress);

    // The message when dest cannot take an export (the staging folder, a folder
    // inside it or one that holds it); empty when it can.
    QString DestinationProblem(const QString& dest) const;

    // Waits for the staging to be complete, copies the entries with these image
    // paths into dest under their own names and tells the user how it went,
    // changes that failed before included; after a Stop nothing is said.
    // Unusable paths are left out and named. Failed: the user has been told of
    // a failure, though what could be copied is.
    Result Run(const QStringList& itemPaths, const QString& dest);

    // True when this user may make entries in folder (a read-only mount or a
    // folder without write permission is not).
    static bool IsWritableFolder(const QString& folder);

private:
    static QString NotWritable(const QString& folder);
    // Queues the copies (a link is copied as a link). Returns the paths left
    // out: unusable ones and those not in the staged tree.
    QStringList Queue(const QStringList& itemPaths, const QString& dest);

    EditWait& m_wait;
    CFileCopy& m_copier;
    const StagingArea& m_staging;
    CProgressDialog& m_progress;
};
