/*
 * Copies chosen entries of the unpacked image from the staging area into a folder the user picked.
 * Run first waits for the pending unpacking and changes, then queues one copy per entry on the
 * shared copier and waits again until those copies end, reporting the outcome by message and
 * result. Links are recreated at once instead of being queued. DestinationProblem returns an empty
 * string for an acceptable folder and a message for one that overlaps the staging folder.
 */
#include "pages/EditExport.h"

#include "pages/EditWait.h"
#include "runtime/CFileCopy.h"
#include "runtime/CopyTask.h"
#include "runtime/FileOps.h"
#include "runtime/ItemPaths.h"
#include "runtime/Log.h"
#include "runtime/StagingArea.h"
#include "widgets/CProgressDialog.h"
#include "widgets/Messages.h"

#include <QFileInfo>

EditExport::EditExport(EditWait& wait, CFileCopy& copier, const StagingArea& staging,
                       CProgressDialog& progress)
    : m_wait(wait), m_copier(copier), m_staging(staging), m_progress(progress)
{
}

QString EditExport::DestinationProblem(const QString& dest) const
{
    if (m_staging.Contains(dest) || m_staging.LiesWithin(dest))
        return QStringLiteral("Files cannot be exported into the program's staging folder. "
                              "Choose another folder.");
    return QString();
}

EditExport::Result EditExport::Run(const QStringList& itemPaths, const QString& dest)
{
    m_wait.Begin();
    m_progress.show();
    m_progress.SetRange(0, 100);
    m_progress.SetText(QStringLiteral("Extracting iso..."));
    // Failures of earlier changes are the save's concern; what counts here is the copy.
    const EditWait::Result staged = m_wait.ForStaging(QStringLiteral("CPage4: export"));
    // On Gone nothing more is touched, not even the progress dialog.
    if (staged == EditWait::Gone)
        return Gone;
    if (staged == EditWait::Stopped) {
        m_progress.hide();
        return Stopped;
    }
    const bool linksMade = Queue(itemPaths, dest);
    const EditWait::Result copied = m_wait.ForStaging(QStringLiteral("CPage4: export task"));
    if (copied == EditWait::Gone)
        return Gone;
    m_progress.hide();
    if (copied == EditWait::Stopped) {
        // Drops the copies still queued, so a later wait does not run them.
        m_copier.ClearTasks();
        return Stopped;
    }
    // Either a queued copy did not finish or a link could not be made.
    if (copied == EditWait::Incomplete || !linksMade) {
        ShowMessage(QStringLiteral("Exporting failed: some entries could not be copied into %1. "
                                   "Check the free space there.")
                        .arg(dest));
        return Failed;
    }
    Util::WriteLog(QStringLiteral("Export Successfully :") + dest);
    ShowFolderMessage(QStringLiteral("Export Successfully !"), dest);
    return Exported;
}

bool EditExport::Queue(const QStringList& itemPaths, const QString& dest)
{
    bool linksMade = true;
    for (const QString& path : itemPaths) {
        if (!IsUsableItemPath(path))
            continue;
        const QString source = m_staging.PathOf(path);
        const QFileInfo entry(source);
        const QString target = dest + QLatin1Char('/') + entry.fileName();
        // A link of the image leaves as a link: what it points at is not the image's.
        if (entry.isSymLink()) {
            // The call comes before the &&, so every remaining link is still tried after one
            // fails.
            linksMade = Util::CopyLink(source, target) && linksMade;
            continue;
        }
        // A directory gets the destination folder itself as target, while a file gets its full new
        // path.
        m_copier.AddTask(source, entry.isDir() ? dest : target, CopyTask::Copy);
    }
    return linksMade;
}
