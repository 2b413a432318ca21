#include "pages/edit/EditSave.h"

#include "pages/shared/MkisofsOutcome.h"
#include "pages/shared/MkisofsProgress.h"
#include "pages/shared/OutputTarget.h"
#include "runtime/files/Log.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/DebugCategories.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/CProgressDialog.h"
#include "widgets/Messages.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

// Enough of the tool's own words to tell why it failed.
constexpr int kToolLinesKept = 200;

} // namespace

EditSave::EditSave(CProgressDialog& progress, QObject* parent)
    : QObject(parent), m_progress(progress)
{
}

EditSave::~EditSave()
{
    if (m_runner) {
        m_runner->terminate();
        m_runner->wait();
        QFile::remove(m_partPath);
    }
}

void EditSave::Start(const QStringList& planArguments, const QString& stagingRoot,
                     const QString& output)
{
    m_progress.SetText(QStringLiteral("Saving ISO file..."));
    m_progress.SetRange(0, MkisofsProgress::kRange);
    m_progress.SetValue(0);
    m_outputPath = output;
    QString error;
    m_partPath = OutputTarget::NewPartFile(output, &error);
    if (m_partPath.isEmpty()) {
        m_progress.hide();
        emit sigended(false);
        ShowMessage(error);
        return;
    }
    m_toolLines.clear();
    m_runner = std::make_unique<CRunCommandThread>();
    m_runner->SetCommand(ToolPaths::Resolve(ToolPaths::Mkisofs),
                         planArguments +
                             QStringList{QStringLiteral("-o"), m_partPath, stagingRoot});
    connect(m_runner.get(), &CRunCommandThread::standoutputline, this, &EditSave::OnCreateOutput);
    connect(m_runner.get(), &CRunCommandThread::sigfinished, this, &EditSave::OnCreateFinished);
    m_runner->Start(QThread::InheritPriority);
}

void EditSave::OnCreateOutput(QString line)
{
    if (sender() && sender() != m_runner.get())
        return;
    if (const std::optional<int> value = MkisofsProgress::Parse(line))
        m_progress.SetValue(*value);
    else if (!line.trimmed().isEmpty() && m_toolLines.size() < kToolLinesKept)
        m_toolLines << line;
    qCDebug(lcToolOutput) << "CPage4::OnCreateOutput" << line;
}

void EditSave::OnCreateFinished()
{
    if (!m_runner || (sender() && sender() != m_runner.get()))
        return;
    const RunOutcome outcome = m_runner->Outcome();
    m_retired.Add(std::move(m_runner));
    m_progress.hide();
    const QFileInfo part(m_partPath);
    const QString folder = QFileInfo(m_outputPath).absolutePath();
    const MkisofsOutcome::Cause cause =
        MkisofsOutcome::CauseOf(outcome, m_toolLines, part.exists() ? part.size() : -1);
    if (cause != MkisofsOutcome::NoCause) {
        QFile::remove(m_partPath);
        Util::WriteLog(
            QStringLiteral("CPage4: genisoimage failed, exit code %1").arg(outcome.exitCode));
        emit sigended(false);
        ShowMessage(MkisofsOutcome::Message(cause, folder, outcome.exitCode));
        return;
    }
    QString problem;
    if (!OutputTarget::Commit(m_partPath, m_outputPath, &problem)) {
        emit sigended(false);
        ShowMessage(problem);
        return;
    }
    Util::WriteLog(QStringLiteral("Save ISO file successfully :") + m_outputPath);
    emit sigended(true);
    ShowFolderMessage(QStringLiteral("Save ISO file successfully!"), folder);
}

void EditSave::Stop()
{
    if (!m_runner)
        return;
    m_runner->terminate();
    m_runner->wait();
    m_retired.Add(std::move(m_runner));
    QFile::remove(m_partPath);
}
