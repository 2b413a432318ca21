/*
 * Runs the resolved cdrecord program with the given arguments, hands each output line on through
 * the line signal, and ends the job as succeeded or failed with an empty text.
 */
#include "runtime/disc/DriveCommandJob.h"

#include "runtime/tools/ToolPaths.h"

DriveCommandJob::DriveCommandJob(const QStringList& arguments, QObject* parent)
    : Job(parent), m_arguments(arguments)
{
}

void DriveCommandJob::Run()
{
    Tool tool;
    tool.program = ToolPaths::Resolve(ToolPaths::Cdrecord);
    tool.arguments = m_arguments;
    RunTool(
        tool, [this](const QString& text) { emit line(text); },
        [this](const RunOutcome& end) {
            if (end.Succeeded())
                Succeed(QString());
            else
                Fail(QString());
        });
}
