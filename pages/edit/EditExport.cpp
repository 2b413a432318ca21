/*
 * Copies entries of the edited image out of the staging folder into a chosen folder on disk. Run
 * waits through EditWait twice: first until the staged copy is complete, then, after Queue has put
 * one copy task per entry on the shared copier, until those copies are done. The copier's failure
 * count is read before queuing, so only the export's own failures are reported, and KeepFailures
 * then trims the list back so a later save does not count them. The progress dialog is hidden on
 * every path except Gone.
 */
#include "pages/edit/EditExport.h"

#include "pages/edit/EditWait.h"
#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/FileOps.h"
#include "runtime/files/Log.h"
#include "runtime/files/StagedTree.h"
#include "runtime/files/StagingArea.h"
#include "runtime/items/ItemPaths.h"
#include "widgets/CProgressDialog.h"
#include "widgets/Messages.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

// access() checks both write and search permission for the real user, so a folder that cannot be
// entered also counts as not writable, and on a read-only mount it fails for W_OK.
bool EditExport::IsWritableFolder(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString EditExport::NotWritable(const QString& folder)
{
    return QStringLiteral("The folder %1 is not writable. Choose another folder.").arg(folder);
}

EditExport::EditExport(EditWait& wait, CFileCopy& copier, const StagingArea& staging,
                       CProgressDialog& progress)
    : m_wait(wait), m_copier(copier), m_staging(staging), m_progress(progress)
{
}

QString EditExport::DestinationProblem(const QString& dest) const
{
    // Overlap in both directions is refused: dest inside the staging folder, and dest holding the
    // staging folder.
    if (m_staging.Contains(dest) || m_staging.LiesWithin(dest))
        return QStringLiteral("Files cannot be exported into the program's staging folder. "
                              "Choose another folder.");
    if (!IsWritableFolder(dest))
        return NotWritable(dest);
    return QString();
}

EditExport::Result EditExport::Run(const QStringList& itemPaths, const QString& dest)
{
    m_wait.Begin();
    m_progress.show();
    m_progress.SetRange(0, 100);
    m_progress.SetText(QStringLiteral("Extracting iso..."));
    // Gone means the page went during the wait, so nothing of it is touched any more, not even the
    // dialog.
    const EditWait::Result staged = m_wait.ForStaging(QStringLiteral("CPage4: export"));
    if (staged == EditWait::Gone)
        return Gone;
    if (staged == EditWait::Stopped) {
        m_progress.hide();
        return Stopped;
    }
    // Changes that failed before are told, and the export goes on with what is staged.
    const bool changesFailed = staged == EditWait::Incomplete;
    // Anything past this count belongs to the export. For example, 2 failures before and 3 after
    // means one export copy failed.
    const qsizetype before = m_copier.Failures().size();
    const QStringList left = Queue(itemPaths, dest);
    const EditWait::Result copied = m_wait.ForStaging(QStringLiteral("CPage4: export task"));
    if (copied == EditWait::Gone)
        return Gone;
    m_progress.hide();
    // A second Incomplete counts as an export failure only when the first wait was not Incomplete
    // already, so earlier failures are not reported twice.
    const bool copyFailed =
        m_copier.Failures().size() > before || (copied == EditWait::Incomplete && !changesFailed);
    // The export's own failures change nothing of the image: the save must not count them.
    m_copier.KeepFailures(before);
    if (copied == EditWait::Stopped) {
        // The file being written goes with the copy that writes it.
        m_copier.ClearTasks();
        m_copier.StopCurrent();
        return Stopped;
    }
    QStringList problems;
    // The folder is checked again: if it has become unwritable, that is named; otherwise lack of
    // space is suggested.
    if (copyFailed)
        problems << (IsWritableFolder(dest)
                         ? QStringLiteral("Some entries could not be copied into %1. Check the "
                                          "free space there.")
                               .arg(dest)
                         : NotWritable(dest));
    if (!left.isEmpty())
        problems << QStringLiteral("These entries were not exported: %1")
                        .arg(left.join(QStringLiteral(", ")));
    if (changesFailed)
        problems << QStringLiteral("Some changes made to the image before (added, renamed, "
                                   "deleted or new entries) failed, so the exported entries lack "
                                   "them and the image cannot be saved. Load it again.");
    if (!problems.isEmpty()) {
        // The head says the export failed only when something of the export itself went wrong;
        // failed earlier changes alone only add a warning, though Failed is still returned.
        const QString head = copyFailed || !left.isEmpty()
                                 ? QStringLiteral("Exporting failed.")
                                 : QStringLiteral("Exported into %1, with a warning.").arg(dest);
        ShowMessage(head + QLatin1Char('\n') + problems.join(QLatin1Char('\n')));
        return Failed;
    }
    Util::WriteLog(QStringLiteral("Export Successfully :") + dest);
    ShowFolderMessage(QStringLiteral("Export Successfully !"), dest);
    return Exported;
}

QStringList EditExport::Queue(const QStringList& itemPaths, const QString& dest)
{
    QStringList left;
    const StagedTree tree(m_staging.Path());
    for (const QString& path : itemPaths) {
        // A name that would lead outside the staging folder is never followed.
        if (!IsUsableItemPath(path)) {
            left << path;
            continue;
        }
        const QString source = m_staging.PathOf(path);
        // Reached below the staging folder without links; a link of the image
        // leaves as a link (the copier copies its text), never what it points at.
        const StagedTree::Kind kind = tree.KindOf(ItemPathToDisk(path));
        if (kind == StagedTree::Missing || kind == StagedTree::Unreachable) {
            left << path;
            continue;
        }
        // For image path /docs/a.txt the target is dest/a.txt; a folder is handed dest itself as
        // its target instead.
        const QString target = dest + QLatin1Char('/') + LastComponent(path);
        m_copier.AddTask(source, kind == StagedTree::Folder ? dest : target, CopyTask::Copy);
    }
    return left;
}
