#include "runtime/disc/DiscBurnJob.h"

#include "runtime/disc/BurnCommand.h"
#include "runtime/disc/BurnProgress.h"
#include "runtime/tools/ToolPaths.h"

namespace {

constexpr int kPercent = 100;

} // namespace

DiscBurnJob::DiscBurnJob(const QString& address, const QString& image, QObject* parent)
    : Job(parent), m_address(address), m_image(image)
{
}

QString DiscBurnJob::SuccessText()
{
    return QStringLiteral("Burning disc successfully.");
}

void DiscBurnJob::Run()
{
    // The burn cannot be stopped, and its progress is counted in percent of kPercent.
    SetStep(QStringLiteral("Burning the disc..."));
    SetProgress(0, kPercent);
    SetCanStop(false);
    // Reset on each Run, so that no cause from an earlier burn carries over.
    m_errors = DiscToolErrors(DiscToolErrors::Burn);
    Tool tool;
    tool.program = ToolPaths::Resolve(ToolPaths::Cdrecord);
    tool.arguments = BurnCommand::DiscBurnArguments(m_address, m_image);
    RunTool(
        tool, [this](const QString& text) { TakeLine(text); },
        [this](const RunOutcome& end) {
            // Empty only when the outcome succeeded; otherwise the first recognised error line, or
            // the exit code, shapes the message.
            const QString failure = m_errors.FailureText(end);
            if (failure.isEmpty())
                Succeed(SuccessText());
            else
                Fail(failure);
        });
}

void DiscBurnJob::TakeLine(const QString& text)
{
    emit line(text);
    m_errors.Feed(text);
    // Lines that are no track line give -1 and leave the progress as it was.
    const int percent = BurnProgress::Percent(text);
    if (percent >= 0)
        SetProgress(percent, kPercent);
}
