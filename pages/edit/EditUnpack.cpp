#include "pages/edit/EditUnpack.h"

#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/FileOps.h"
#include "runtime/files/Log.h"
#include "runtime/files/StagingArea.h"
#include "runtime/image/RockRidgeNames.h"
#include "runtime/image/RockRidgeStaging.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/ToolPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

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

QStringList EditUnpack::Arguments(const QString& imagePath, const QString& stagingRoot)
{
    return {QStringLiteral("x"),
            QStringLiteral("-y"),
            QStringLiteral("-bb3"),
            QStringLiteral("-bsp2"),
            QStringLiteral("-o") + stagingRoot + QLatin1Char('/'),
            imagePath,
            QStringLiteral("-x!") + kBootEntry};
}

void EditUnpack::Start(const QString& imagePath, const Iso9660Reader::Volume& volume,
                       const QHash<QString, QString>& rockRidgeNames)
{
    m_imagePath = imagePath;
    m_volume = volume;
    m_rockRidgeNames = rockRidgeNames;
    m_succeeded = false;
    m_failure.clear();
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

void EditUnpack::OnClearStep()
{
    if (!m_clearing || QFileInfo::exists(m_barrier))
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
    m_runner = std::make_unique<CRunCommandThread>();
    const int run = m_run;
    // One queued event per batch of 7-Zip's lines (one per unpacked file).
    connect(m_runner.get(), &CRunCommandThread::standoutputlines, this,
            [this, run](const QStringList& lines) {
                for (const QString& line : lines) {
                    if (run != m_run)
                        return;
                    emit standoutputline(line);
                }
            });
    connect(m_runner.get(), &CRunCommandThread::sigfinished, this, [this, run]() {
        if (run == m_run)
            OnToolFinished();
    });
    m_runner->SetCommand(ToolPaths::Resolve(ToolPaths::SevenZip),
                         Arguments(m_imagePath, m_staging.Path()));
    m_runner->Start(QThread::InheritPriority);
}

void EditUnpack::OnToolFinished()
{
    if (!m_runner)
        return;
    const RunOutcome end = m_runner->Outcome();
    m_retired.Add(std::move(m_runner));
    // 7-Zip's boot pseudo entries never belong to the staged tree.
    Util::RemoveTree(m_staging.PathOf(kBootEntry), true);
    if (end.Succeeded()) {
        const QStringList problems = RockRidgeNames::Rename(m_rockRidgeNames, m_staging.Path()) +
                                     RockRidgeStaging::Apply(m_volume, m_staging.Path());
        for (const QString& problem : problems)
            Util::WriteLog(QStringLiteral("Rock Ridge ") + problem);
        Finish(true, QString());
        return;
    }
    Finish(false, end.kind == RunOutcome::FailedToStart
                      ? QStringLiteral("The image could not be unpacked: 7-Zip could not be "
                                       "started.")
                      : QStringLiteral("The image could not be unpacked completely, so it "
                                       "cannot be edited: %1 is damaged or the disk is full.")
                            .arg(QFileInfo(m_imagePath).fileName()));
}

void EditUnpack::Finish(bool succeeded, const QString& failure)
{
    m_succeeded = succeeded;
    m_failure = failure;
    if (!succeeded)
        Util::WriteLog(failure);
    emit sigfinished();
}
