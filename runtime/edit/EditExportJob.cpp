#include "runtime/edit/EditExportJob.h"

#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/StagedTree.h"
#include "runtime/files/StagingArea.h"
#include "runtime/items/ItemPaths.h"

#include <QFile>

#include <unistd.h>

namespace {

QString NotWritable(const QString& folder)
{
    return QStringLiteral("The folder %1 is not writable. Choose another folder.").arg(folder);
}

} // namespace

bool EditExportJob::IsWritableFolder(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString EditExportJob::DestinationProblem(const StagingArea& staging, const QString& dest)
{
    if (staging.Contains(dest) || staging.LiesWithin(dest))
        return QStringLiteral("Files cannot be exported into the program's staging folder. "
                              "Choose another folder.");
    if (!IsWritableFolder(dest))
        return NotWritable(dest);
    return QString();
}

EditExportJob::EditExportJob(CFileCopy& copier, StagingArea& staging,
                             const StagingWait::Unpacking& unpacking, const QStringList& itemPaths,
                             const QString& dest, QObject* parent)
    : Job(parent), m_copier(copier), m_staging(staging), m_wait(copier, staging, unpacking),
      m_itemPaths(itemPaths), m_dest(dest)
{
    connect(&m_wait, &StagingWait::stepChanged, this,
            [this](const QString& text) { SetStep(text); });
    connect(&m_wait, &StagingWait::progressChanged, this,
            [this](qint64 value, qint64 maximum) { SetProgress(value, maximum); });
    connect(&m_wait, &StagingWait::ended, this, &EditExportJob::Waited);
}

void EditExportJob::Run()
{
    m_copying = false;
    SetStep(QStringLiteral("Extracting iso..."));
    SetProgress(0, 100);
    m_wait.Start(QStringLiteral("CPage4: export"));
}

void EditExportJob::Halt()
{
    m_wait.Stop();
    if (!m_copying)
        return;
    // The export's own copies change nothing of the image; the file being
    // written goes with the copy that writes it.
    m_copier.KeepFailures(m_failuresBefore);
    m_copier.ClearTasks();
    m_copier.StopCurrent();
}

void EditExportJob::Waited(StagingWait::Result result)
{
    for (const QString& line : m_wait.TakeLogLines())
        AddLog(line);
    if (m_copying)
        Copied(result);
    else
        Staged(result);
}

void EditExportJob::Staged(StagingWait::Result result)
{
    // Changes that failed before are told, and the export goes on with what is staged.
    m_changesFailed = result == StagingWait::Incomplete;
    m_failuresBefore = m_copier.Failures().size();
    m_left = Queue();
    m_copying = true;
    m_wait.Start(QStringLiteral("CPage4: export task"));
}

void EditExportJob::Copied(StagingWait::Result result)
{
    const bool copyFailed = m_copier.Failures().size() > m_failuresBefore ||
                            (result == StagingWait::Incomplete && !m_changesFailed);
    // The export's own failures change nothing of the image: the save must not count them.
    m_copier.KeepFailures(m_failuresBefore);
    QStringList problems;
    if (copyFailed)
        problems << (IsWritableFolder(m_dest)
                         ? QStringLiteral("Some entries could not be copied into %1. Check the "
                                          "free space there.")
                               .arg(m_dest)
                         : NotWritable(m_dest));
    if (!m_left.isEmpty())
        problems << QStringLiteral("These entries were not exported: %1")
                        .arg(m_left.join(QStringLiteral(", ")));
    if (m_changesFailed)
        problems << QStringLiteral("Some changes made to the image before (added, renamed, "
                                   "deleted or new entries) failed, so the exported entries lack "
                                   "them and the image cannot be saved. Load it again.");
    if (problems.isEmpty()) {
        AddLog(QStringLiteral("Export Successfully :") + m_dest);
        Succeed(QStringLiteral("Export Successfully !"), m_dest);
        return;
    }
    const QString text = problems.join(QLatin1Char('\n'));
    if (copyFailed || !m_left.isEmpty())
        Fail(QStringLiteral("Exporting failed.") + QLatin1Char('\n') + text);
    else
        // Exported; what is said is a warning, with no folder to open.
        Succeed(QStringLiteral("Exported into %1, with a warning.").arg(m_dest) +
                QLatin1Char('\n') + text);
}

QStringList EditExportJob::Queue()
{
    QStringList left;
    const StagedTree tree(m_staging.Path());
    for (const QString& path : std::as_const(m_itemPaths)) {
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
        const QString target = m_dest + QLatin1Char('/') + LastComponent(path);
        m_copier.AddTask(source, kind == StagedTree::Folder ? m_dest : target, CopyTask::Copy);
    }
    return left;
}
