#include "pages/edit/EditUnpack.h"

#include "pages/shared/CallAside.h"

#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/FileOps.h"
#include "runtime/files/Log.h"
#include "runtime/files/StagedTree.h"
#include "runtime/files/StagingArea.h"
#include "runtime/image/RockRidgeNames.h"
#include "runtime/image/RockRidgeStaging.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/ToolPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <QTimer>
#include <unistd.h>

namespace {

constexpr int kClearPollMs = 20;

} // namespace

const QString EditUnpack::kBootEntry = QStringLiteral("[BOOT]");

EditUnpack::EditUnpack(CFileCopy& copier, StagingArea& staging, QObject* parent)
    : QObject(parent), m_copier(copier), m_staging(staging), m_clearTimer(new QTimer(this))
{
    m_clearTimer->setInterval(kClearPollMs);
    connect(m_clearTimer, &QTimer::timeout, this, &EditUnpack::OnClearStep);
}

EditUnpack::~EditUnpack()
{
    if (m_runner)
        m_runner->terminate();
}

QStringList EditUnpack::Arguments(const QString& imagePath, const QString& stagingRoot,
                                  bool realBootFolder)
{
    QStringList arguments{QStringLiteral("x"),
                          QStringLiteral("-y"),
                          QStringLiteral("-bb3"),
                          QStringLiteral("-bsp2"),
                          QStringLiteral("-o") + stagingRoot + QLatin1Char('/'),
                          imagePath};
    // An image's own folder of that name is unpacked like any other; the
    // pseudo entries 7-Zip adds to it are removed afterwards.
    if (!realBootFolder)
        arguments << QStringLiteral("-x!") + kBootEntry;
    return arguments;
}

bool EditUnpack::OnlyRefusedLinks(const QStringList& errorLines, QStringList* refusedLinks)
{
    static const QString refused = QStringLiteral("ERROR: Dangerous link path was ignored : ");
    for (const QString& line : errorLines) {
        if (!line.startsWith(refused))
            return false;
        // "<path> : <target>"; the target is the image's text and may hold " : ".
        if (refusedLinks)
            *refusedLinks << line.mid(refused.size()).section(QStringLiteral(" : "), 0, 0);
    }
    return true;
}

void EditUnpack::Start(const QString& imagePath, const Iso9660Reader::Volume& volume,
                       const QHash<QString, QString>& rockRidgeNames)
{
    m_imagePath = imagePath;
    m_volume = volume;
    m_rockRidgeNames = rockRidgeNames;
    m_succeeded = false;
    m_failure.clear();
    m_notes.clear();
    m_errorLines.clear();
    if (m_runner) {
        m_runner->terminate();
        m_retired.Add(std::move(m_runner));
    }
    ++m_run;
    // The image before and its changes are void. The copier removes its tree
    // after the task it executes; the barrier behind tells when that is done.
    m_copier.ClearTasks();
    m_copier.AddTask(m_staging.Path(), QString(), CopyTask::Delete);
    m_barrier = m_staging.NewBarrier();
    if (m_barrier.isEmpty()) {
        Finish(false, QStringLiteral("The image cannot be edited: there is no room for the "
                                     "program's files in %1.")
                          .arg(QFileInfo(m_staging.Path()).path()));
        return;
    }
    m_copier.AddTask(m_barrier, QString(), CopyTask::Delete);
    m_clearing = true;
    m_clearTimer->start();
    OnClearStep();
}

void EditUnpack::Abandon()
{
    ++m_run;
    m_clearTimer->stop();
    m_clearing = false;
    if (m_runner) {
        m_runner->terminate();
        m_retired.Add(std::move(m_runner));
    }
}

void EditUnpack::OnClearStep()
{
    // Entries are still being renamed aside for the image before.
    if (!m_clearing || m_finishing || QFileInfo::exists(m_barrier))
        return;
    m_clearTimer->stop();
    m_clearing = false;
    // What failed so far belonged to the image before.
    m_copier.ResetFailures();
    StartTool();
}

void EditUnpack::StartTool()
{
    const QDir staging(m_staging.Path());
    if (!QDir().mkpath(staging.path()) ||
        !staging.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        Finish(false, QStringLiteral("The image cannot be edited: the staging folder %1 could "
                                     "not be emptied.")
                          .arg(staging.path()));
        return;
    }
    m_collidedFolders = CollidedFolders(m_volume);
    m_secondPass = false;
    QStringList arguments = Arguments(m_imagePath, m_staging.Path(), HasBootFolder());
    // 7-Zip makes whichever of a link and a folder of one name comes first and
    // refuses the other: the folders are unpacked on their own afterwards.
    for (const QString& folder : std::as_const(m_collidedFolders))
        arguments << QStringLiteral("-xr-!") + folder;
    RunTool(arguments);
}

QStringList EditUnpack::CollidedFolders(const Iso9660Reader::Volume& volume)
{
    QStringList folders;
    // With Joliet, 7-Zip unpacks the Joliet tree, which holds no links.
    if (!volume.rockRidge || volume.joliet)
        return folders;
    QSet<QString> links;
    for (const Iso9660Reader::Entry& entry : volume.entries)
        if (entry.isLink)
            links.insert(entry.path);
    for (const Iso9660Reader::Entry& entry : volume.entries)
        if (entry.isDir && links.contains(entry.path) && StagedTree::IsUsable(entry.path) &&
            !folders.contains(entry.path))
            folders << entry.path;
    return folders;
}

void EditUnpack::RunTool(const QStringList& arguments)
{
    m_runner = std::make_unique<CRunCommandThread>();
    const int run = m_run;
    // One queued event per batch of 7-Zip's lines (one per unpacked file).
    connect(m_runner.get(), &CRunCommandThread::standoutputlines, this,
            [this, run](const QStringList& lines) {
                for (const QString& line : lines) {
                    if (run != m_run)
                        return;
                    if (line.startsWith(QLatin1String("ERROR:")) && m_errorLines.size() < 1000)
                        m_errorLines << line.trimmed();
                    emit standoutputline(line);
                }
            });
    connect(m_runner.get(), &CRunCommandThread::sigfinished, this, [this, run]() {
        if (run == m_run)
            OnToolFinished();
    });
    m_runner->SetCommand(ToolPaths::Resolve(ToolPaths::SevenZip), arguments);
    m_runner->Start(QThread::InheritPriority);
}

void EditUnpack::OnToolFinished()
{
    if (!m_runner)
        return;
    const RunOutcome end = m_runner->Outcome();
    m_retired.Add(std::move(m_runner));
    const StagedTree tree(m_staging.Path());
    RemoveBootPseudoEntries(tree);
    // Links 7-Zip refused to make are made from the image below, as links.
    QStringList refusedLinks;
    const bool linksOnly = end.kind == RunOutcome::Exited && end.exitCode == 2 &&
                           !m_errorLines.isEmpty() && m_volume.rockRidge &&
                           OnlyRefusedLinks(m_errorLines, &refusedLinks);
    if ((end.Succeeded() || linksOnly) && !m_secondPass && !m_collidedFolders.isEmpty()) {
        // The folders that share their names with links, each made here and
        // filled by 7-Zip with what it holds.
        m_secondPass = true;
        QStringList arguments{QStringLiteral("x"),
                              QStringLiteral("-y"),
                              QStringLiteral("-bb3"),
                              QStringLiteral("-bsp2"),
                              QStringLiteral("-o") + m_staging.Path() + QLatin1Char('/'),
                              m_imagePath};
        for (const QString& folder : std::as_const(m_collidedFolders)) {
            tree.Remove(folder);
            tree.MakeFolder(folder);
            arguments << folder + QStringLiteral("/*");
        }
        RunTool(arguments);
        return;
    }
    if (end.Succeeded() || linksOnly) {
        for (const QString& link : std::as_const(refusedLinks))
            Util::WriteLog(QStringLiteral("7-Zip did not make the link ") + link +
                           QStringLiteral("; it is made from the image"));
        // Renaming and restoring walk every staged entry: aside, while the
        // unpacking still counts as running.
        QStringList collisions;
        const QHash<QString, QString> names = m_rockRidgeNames;
        const Iso9660Reader::Volume volume = m_volume;
        const QString root = m_staging.Path();
        const int run = m_run;
        QPointer<EditUnpack> self(this);
        m_finishing = true;
        const QStringList problems = CallAside<QStringList>([names, volume, root, &collisions]() {
            return RockRidgeNames::Rename(names, root) +
                   RockRidgeStaging::Apply(volume, root, &collisions);
        });
        if (!self)
            return;
        m_finishing = false;
        // Abandoned meanwhile: the page has closed and its folder is removed.
        if (run != m_run) {
            if (!m_clearing && !m_runner)
                m_copier.AddTask(root, QString(), CopyTask::Delete);
            return;
        }
        for (const QString& problem : problems)
            Util::WriteLog(QStringLiteral("Rock Ridge ") + problem);
        for (const QString& path : std::as_const(collisions))
            m_notes << QStringLiteral("The link \"%1\" was left out: the image holds another "
                                      "entry of that name, which is kept.")
                           .arg(path);
        // A link 7-Zip refused points above the image's top folder: the user
        // learns of it, though it is kept as the image has it.
        for (const QString& link : std::as_const(refusedLinks))
            if (!problems.contains(QStringLiteral("link not restored: ") + link))
                m_notes << QStringLiteral("The link \"%1\" points outside the image's folders; "
                                          "it is kept as a link and never followed.")
                               .arg(link);
        for (const QString& problem : problems)
            if (problem.startsWith(QLatin1String("link not restored: ")))
                m_notes << QStringLiteral("The link \"%1\" could not be kept as a link.")
                               .arg(problem.mid(19));
        Finish(true, QString());
        return;
    }
    QString failure;
    if (end.kind == RunOutcome::FailedToStart)
        failure = QStringLiteral("The image could not be unpacked: 7-Zip could not be started.");
    else if (end.kind == RunOutcome::Crashed)
        failure = QStringLiteral("The image could not be unpacked: 7-Zip crashed (signal %1) "
                                 "while unpacking %2.")
                      .arg(end.exitCode)
                      .arg(QFileInfo(m_imagePath).fileName());
    else
        failure = QStringLiteral("The image could not be unpacked completely, so it cannot be "
                                 "edited: %1 is damaged or the disk is full.")
                      .arg(QFileInfo(m_imagePath).fileName());
    if (!m_errorLines.isEmpty())
        failure += QLatin1Char('\n') + m_errorLines.mid(0, 5).join(QLatin1Char('\n'));
    Finish(false, failure);
}

bool EditUnpack::HasBootFolder() const
{
    for (const Iso9660Reader::Entry& entry : m_volume.entries)
        if (entry.path == kBootEntry && entry.isDir)
            return true;
    return false;
}

void EditUnpack::RemoveBootPseudoEntries(const StagedTree& tree) const
{
    if (!HasBootFolder()) {
        tree.Remove(kBootEntry);
        return;
    }
    // 7-Zip's pseudo files sit beside the image's own entries of that folder.
    QSet<QString> own;
    for (const Iso9660Reader::Entry& entry : m_volume.entries)
        if (entry.path.startsWith(kBootEntry + QLatin1Char('/')))
            own.insert(entry.path.section(QLatin1Char('/'), 1, 1));
    const int folder = tree.OpenFolder(kBootEntry);
    if (folder < 0)
        return;
    const QStringList names =
        QDir(QStringLiteral("/proc/self/fd/%1").arg(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    ::close(folder);
    for (const QString& name : names)
        if (!own.contains(name))
            tree.Remove(kBootEntry + QLatin1Char('/') + name);
}

void EditUnpack::Finish(bool succeeded, const QString& failure)
{
    m_succeeded = succeeded;
    m_failure = failure;
    if (!succeeded)
        Util::WriteLog(failure);
    emit sigfinished();
}
