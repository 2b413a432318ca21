/*
 * Runs file tasks one at a time on its own thread: AddTask queues under the mutex and wakes run(),
 * which takes the first task as current, executes it without the lock and then records any
 * failure. Tasks touching the staged root go through StagedTree and descriptor-relative copying,
 * the rest through Util's path operations. The byte counter and the stop-current flag are atomics;
 * the queue, current task, root and failures sit behind the mutex.
 */
#include "runtime/files/CFileCopy.h"

#include "runtime/files/FileOps.h"
#include "runtime/files/Log.h"
#include "runtime/files/StagedTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it leaves scope.
struct FdHolder
{
    int fd = -1;
    ~FdHolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The relative path's folder: "a/b/c" gives "a/b", and "c" gives an empty path, the staged root
// itself.
QString parentOf(const QString& relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

QByteArray nameOf(const QString& path)
{
    return QFile::encodeName(path.section(QLatin1Char('/'), -1));
}

// O_DIRECTORY makes the open fail with -1 when the path is no folder; O_CLOEXEC keeps the
// descriptor from programs the process starts.
int openFolder(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A source below the staged root is sized by StagedTree; any other by QFileInfo, with a missing
// source counting 0 bytes.
qint64 sourceSize(const QString& source, const QString& stagedRoot)
{
    if (!stagedRoot.isEmpty()) {
        const StagedTree tree(stagedRoot);
        QString relative;
        if (tree.RelativeOf(source, &relative))
            return tree.SizeOf(relative);
    }
    const QFileInfo info(source);
    // A link to a folder may lead anywhere: its tree is not walked.
    if (info.isDir())
        return info.isSymLink() ? 0 : Util::FolderSize(source);
    return info.exists() ? info.size() : 0;
}

QString describe(const CopyTask& task)
{
    switch (task.kind) {
    case CopyTask::Copy:
        return QStringLiteral("copy ") + task.source;
    case CopyTask::Delete:
        return QStringLiteral("delete ") + task.source;
    case CopyTask::Rename:
        return QStringLiteral("rename ") + task.source;
    case CopyTask::MakeFolder:
        return QStringLiteral("make folder ") + task.source;
    }
    return task.source;
}

} // namespace

CFileCopy::CFileCopy(QObject* parent) : QThread(parent)
{
    start(QThread::InheritPriority);
}

CFileCopy::~CFileCopy()
{
    Stop();
    wait();
}

void CFileCopy::AddTask(const QString& source, const QString& target, int kind)
{
    QMutexLocker lock(&mutex);
    tasks.append(CopyTask{kind, source, target});
    condition.wakeOne();
}

void CFileCopy::RemoveTask(const QString& source)
{
    QMutexLocker lock(&mutex);
    // Only the first match goes; the current task is held in m_current, not in the list, so it is
    // never found here.
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (tasks.at(i).source == source) {
            tasks.removeAt(i);
            return;
        }
    }
}

void CFileCopy::ClearTasks()
{
    QMutexLocker lock(&mutex);
    tasks.clear();
}

qint64 CFileCopy::RemainingBytes()
{
    QStringList sources;
    qint64 copied = 0;
    QString root;
    {
        QMutexLocker lock(&mutex);
        root = m_stagedRoot;
        if (m_current)
            sources.append(m_current->source);
        for (const CopyTask& task : std::as_const(tasks))
            sources.append(task.source);
        copied = m_copied.Value();
    }
    // The trees are walked outside the lock, so the worker never waits for it.
    qint64 total = 0;
    for (const QString& source : std::as_const(sources))
        total += sourceSize(source, root);
    // Example: a current 100-byte source with 40 bytes copied and one queued 50-byte source give
    // 150 - 40 = 110.
    return total - copied;
}

void CFileCopy::Stop()
{
    QMutexLocker lock(&mutex);
    stop = true;
    condition.wakeAll();
}

void CFileCopy::StopCurrent()
{
    // Atomic so the running copy can read it without the mutex; a call between tasks is cleared
    // when run() takes the next task.
    m_stopCurrent.store(true);
}

void CFileCopy::SetStagedRoot(const QString& root)
{
    QMutexLocker lock(&mutex);
    m_stagedRoot = root.isEmpty() ? QString() : QDir::cleanPath(root);
}

bool CFileCopy::HasFailures() const
{
    QMutexLocker lock(&mutex);
    return !m_failures.isEmpty();
}

QStringList CFileCopy::Failures() const
{
    QMutexLocker lock(&mutex);
    return m_failures;
}

void CFileCopy::ResetFailures()
{
    QMutexLocker lock(&mutex);
    m_failures.clear();
}

void CFileCopy::KeepFailures(qsizetype count)
{
    QMutexLocker lock(&mutex);
    // A negative count, or one not below the size, leaves the list as it is.
    if (count >= 0 && count < m_failures.size())
        m_failures.resize(count);
}

void CFileCopy::run()
{
    for (;;) {
        CopyTask task;
        {
            QMutexLocker lock(&mutex);
            // The loop absorbs wakeups that find neither work nor stop; stop is checked first, so
            // queued tasks are left behind.
            while (tasks.isEmpty() && !stop)
                condition.wait(&mutex);
            if (stop)
                return;
            task = tasks.takeFirst();
            // Taking the task and setting m_current under one lock means RemainingBytes sees it
            // either queued or current, never missing.
            m_current = task;
            m_stopCurrent.store(false);
            // Reset together with taking the task, so RemainingBytes never pairs
            // the new task with the last task's count.
            m_copied.Reset();
        }
        const bool ok = execute(task);
        QMutexLocker lock(&mutex);
        m_current.reset();
        // The finished task's bytes leave with it, so that a task queued next is
        // never offset by them: RemainingBytes() is exactly the work still to do.
        m_copied.Reset();
        // A task that failed after StopCurrent() was asked for is not counted as a failure.
        if (!ok && !m_stopCurrent.load()) {
            m_failures.append(describe(task));
            Util::WriteLog(QStringLiteral("Task failed: ") + describe(task));
        }
        if (stop)
            return;
    }
}

bool CFileCopy::execute(const CopyTask& task)
{
    QString root;
    {
        QMutexLocker lock(&mutex);
        // Read once per task; a root set meanwhile applies from the next task.
        root = m_stagedRoot;
    }
    if (!root.isEmpty()) {
        const StagedTree tree(root);
        QString relative;
        // Either side below the root sends the task the staged way, for example a copy from the
        // stage to a path the user chose.
        if (tree.RelativeOf(task.source, &relative) ||
            (!task.target.isEmpty() && tree.RelativeOf(task.target, &relative)))
            return executeStaged(task, root);
    }
    const QFileInfo source(task.source);
    switch (task.kind) {
    case CopyTask::Copy:
        // A missing source goes to CopyFile, which fails without creating anything.
        if (source.isDir())
            return Util::CopyFolderInto(task.source, task.target, &m_copied);
        return Util::CopyFile(task.source, task.target, &m_copied);
    case CopyTask::Delete:
        // Nothing to delete is what a delete task wants.
        if (!source.exists() && !source.isSymLink())
            return true;
        if (source.isDir() && !source.isSymLink())
            Util::RemoveTree(task.source, true);
        else
            QFile::remove(task.source);
        // RemoveTree reports nothing, so success is judged by the path, link included, being gone
        // afterwards.
        return !QFileInfo(task.source).exists() && !QFileInfo(task.source).isSymLink();
    case CopyTask::Rename:
        if (source.isDir() && !source.isSymLink())
            return QDir().rename(task.source, task.target);
        return QFile::rename(task.source, task.target);
    case CopyTask::MakeFolder:
        // Its parent must be there already; a folder that is there is what is wanted.
        if (source.isDir() && !source.isSymLink())
            return true;
        return QDir().mkdir(task.source);
    }
    // A kind outside the four enumerators counts as done.
    return true;
}

bool CFileCopy::executeStaged(const CopyTask& task, const QString& root)
{
    const StagedTree tree(root);
    QString source;
    QString target;
    const bool stagedSource = tree.RelativeOf(task.source, &source);
    const bool stagedTarget = !task.target.isEmpty() && tree.RelativeOf(task.target, &target);
    switch (task.kind) {
    case CopyTask::Delete:
        // Delete, rename and make folder only act inside the staged tree: a source outside it, or
        // a rename target outside it, fails.
        return stagedSource && tree.Remove(source);
    case CopyTask::Rename:
        return stagedSource && stagedTarget && tree.Rename(source, target);
    case CopyTask::MakeFolder:
        return stagedSource && tree.MakeFolder(source);
    case CopyTask::Copy:
        break;
    }
    // The side outside the staging folder is a path the user chose, taken as it is.
    FdHolder from;
    QByteArray name;
    if (stagedSource) {
        // An empty relative path is the root itself, which has no parent folder to open.
        if (source.isEmpty())
            return false;
        from.fd = tree.OpenFolder(parentOf(source));
        name = nameOf(source);
    } else {
        // canonicalFilePath resolves links and is empty for a missing source, which fails the
        // task.
        const QString chosen = QFileInfo(task.source).canonicalFilePath();
        if (chosen.isEmpty())
            return false;
        from.fd = openFolder(QFileInfo(chosen).path());
        name = nameOf(chosen);
    }
    if (from.fd < 0)
        return false;
    // A folder goes under its own name into target; a file becomes target.
    const bool folder =
        stagedSource ? tree.KindOf(source) == StagedTree::Folder : QFileInfo(task.source).isDir();
    FdHolder to;
    QByteArray toName;
    if (folder) {
        to.fd = stagedTarget ? tree.OpenFolder(target) : openFolder(task.target);
        // The folder keeps its own name: copying ".../boot" into "/mnt/x" creates "/mnt/x/boot".
        toName = nameOf(QDir::cleanPath(task.source));
    } else {
        if (stagedTarget && target.isEmpty())
            return false;
        to.fd = stagedTarget ? tree.OpenFolder(parentOf(target))
                             : openFolder(QFileInfo(task.target).path());
        toName = nameOf(task.target);
    }
    if (to.fd < 0)
        return false;
    // Both descriptors stay open until CopyAt returns, then FdHolder closes them; m_stopCurrent is
    // handed over so StopCurrent() can end the copy.
    return StagedTree::CopyAt(from.fd, name, to.fd, toName, &m_copied, &m_stopCurrent);
}
